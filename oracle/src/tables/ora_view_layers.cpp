// The view layers of a base layer.
#include <cstdlib>
#include <string>

#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/tables.h"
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
  for (; rc == 0; rc = c.fetch()) {
    if (*count == room) {
      void* grown = std::realloc(*ids, size_t(room + 10) * sizeof(int32_t));
      if (!grown) return QO_OUT_OF_MEMORY;
      *ids = static_cast<int32_t*>(grown);
      room += 10;
    }
    int ind = 0;
    int32_t id = 0;
    c.getInt(1, &ind, &id);
    (*ids)[(*count)++] = id;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_get_view_layer_ids OCI Execute/Fetch error (%d).\n", rc);
  return QO_DB_IO_ERROR;
}

}  // extern "C"
