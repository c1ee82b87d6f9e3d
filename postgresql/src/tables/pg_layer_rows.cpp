// Layer rows read for the layer exports: the ids of the view layers of a base layer.
#include <cstdlib>
#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/errors.h"

using namespace vyr::pg;

extern "C" {

// The array comes from malloc before the query runs, and its size travels with it as cap so that
// the fetch helper can enlarge both; a caller that receives the array has to free it.
VYR_EXPORT int DB_view_layer_get_ids(DB_INSTANCE* inst, int32_t base_layer_id, int32_t* count, int32_t** ids) {
  if (!inst || !count || !ids) return QO_INVALID_POINTER;
  *count = 0;
  *ids = static_cast<int32_t*>(std::malloc(10 * sizeof(int32_t)));
  if (!*ids) return QO_OUT_OF_MEMORY;
  int32_t cap = 10;
  DBCursor cur;
  PgParamDef d = {PG_CT_INTEGER, 4};
  std::u16string sql = from_utf8("SELECT layer_id from " + db_systab_name(inst, "vyr_layers") +
                                 " WHERE base_layer_id = $1 ORDER BY layer_id");
  // Each step runs only while rc is 0, so a failed prepare skips both binding and execution.
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 1, &d);
  if (rc == 0) rc = cur.setInt(1, 0, base_layer_id);
  if (rc == 0) rc = cur.execute();
  if (vyr::common::db_fetch_ids_into_array(cur, &rc, ids, count, &cap)) return QO_OUT_OF_MEMORY;
  // Running out of rows is the normal end of the read, so that code turns into 0 while other codes
  // reach the caller.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // extern "C"
