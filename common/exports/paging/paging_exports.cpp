// A client query paged by the text the root gives (query_paging): the capability value,
// and the query with that text after it. A back-end that cannot page answers "not available" for
// both through the root's default.
#include <string>

#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_connection_get_pagination_support(DB_INSTANCE* inst, int32_t* value) {
  if (!value) return QO_INVALID_POINTER;
  const vyr::common::QueryPaging paging = vyr::common::backend().query_paging(inst);
  *value = paging.suffix ? paging.support : 0;
  return paging.suffix ? 0 : QO_OPERATION_NOT_AVAILABLE;
}

// The caller's buffer holds DB_TEXT_OUT_LEN units: a query too long for it with the
// text is refused, never cut.
VYR_EXPORT int DB_connection_get_pagination_clause(DB_INSTANCE* inst, const VYRWCHAR* query, VYRWCHAR* out,
                                                   int32_t) {
  if (!out) return QO_INVALID_POINTER;
  out[0] = 0;
  const vyr::common::QueryPaging paging = vyr::common::backend().query_paging(inst);
  if (!paging.suffix) return QO_OPERATION_NOT_AVAILABLE;
  if (!query) return QO_INVALID_POINTER;
  const std::u16string text = vyr::core::wstr(query) + paging.suffix;
  if (text.size() >= DB_TEXT_OUT_LEN) return QO_INVALID_PARAM_VALUE;
  vyr::core::wcopy(out, DB_TEXT_OUT_LEN, text);
  return 0;
}

}  // extern "C"
