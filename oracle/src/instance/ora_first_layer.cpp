// Whether the instance has no layer yet: the first one a client makes may set up more.
#include <new>

#include "connection/ora_instance.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/errors.h"

using namespace vyr::ora;

extern "C" {

int DB_is_first_layer(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->config && inst->config->first_layer_check_off) return 0;
  try {
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT layer_id FROM  " + inst->admin_schema + u".layers where rownum=1");
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) return 1;
    return rc == 0 ? 0 : QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
