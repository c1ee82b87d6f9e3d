// The view layers of a base layer.
#include <string>

#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/tables.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

extern "C" {

// The caller frees the array, also after a failure; none leaves it null.
int DB_view_layer_get_ids(DB_INSTANCE* inst, int32_t base_layer_id, int32_t* count, int32_t** ids) {
  if (!inst || !count || !ids) return QO_INVALID_POINTER;
  vyr::ora::OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT layer_id from " + vyr::ora::db_make_layer_table_name(inst) +
                         u" WHERE base_layer_id = :base_layer_id");
  if (rc == 0) rc = c.setInt(1, 0, base_layer_id);
  if (rc == 0) rc = c.execute();
  int32_t room = 0;
  if (vyr::common::db_fetch_ids_into_array(c, &rc, ids, count, &room)) return QO_OUT_OF_MEMORY;
  if (rc == QO_NO_MORE_ROWS) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_get_view_layer_ids OCI Execute/Fetch error (%d).\n", rc);
  return QO_DB_IO_ERROR;
}

}  // extern "C"
