// The shape-first spatial predicate of the light builds: only the function names, the
// shape argument and the closing differ between DBMSs.
#include "vyr/light/light_spatial_filter.h"

#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/names.h"

namespace vyr::light {

namespace {

// The longest column name the server reads.
constexpr size_t kColumnMax = 259;

}  // namespace

int db_shape_first_filter_text(const ShapeFirstFilter& filter, const VYRWCHAR* column, int32_t storage_kind,
                               int32_t method, const VYRWCHAR* matrix, std::u16string* out) {
  out->clear();
  if (storage_kind != filter.storage_kind) return QO_INVALID_PARAM_VALUE;
  if (method < 0 || method > 8) return QO_INVALID_PARAM_VALUE;
  const char16_t* call = filter.functions[method];
  if (method == 1 || !call) return QO_OPERATION_NOT_AVAILABLE;
  // The column goes into the text as the client wrote it, so it must be a name.
  if (!column || MUB_wstrlen(column) > kColumnMax) return QO_NAME_TOO_LONG;
  if (int rc = light_check_sql_name(column)) return rc;
  if (method == 8 && !light_de9im_matrix_ok(matrix)) return QO_INVALID_PARAM_VALUE;
  *out = call;
  *out += filter.shape_argument;
  *out += column;
  if (method == 8) {
    *out += u", '";
    *out += matrix;
    *out += u"'";
  }
  *out += filter.closing;
  return 0;
}

int db_shape_first_filter_answer(DB_INSTANCE* inst, const ShapeFirstFilter& filter, const VYRWCHAR* column,
                                 int32_t storage_kind, int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  if (!inst || !sql) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  sql[0] = 0;
  std::u16string text;
  int rc = db_shape_first_filter_text(filter, column, storage_kind, method, matrix, &text);
  if (rc == 0 && text.size() >= DB_TEXT_OUT_LEN) rc = QO_NAME_TOO_LONG;
  if (rc == 0) MUB_wstrcpy(sql, text.c_str());
  return rc;
}

}  // namespace vyr::light
