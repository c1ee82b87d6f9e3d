// DB2 for z/OS makes no multiversioned view: the registration is left as it is. A table
// archived in place keeps its edit view, made again as on DB2 (its rename drops it).
#include <new>

#include "versioning/db2_archive_view.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_registered_table_create_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration) {
  if (!registration) return QO_INVALID_POINTER;
  // Not offered: answered before anything else is asked of the call.
  if ((registration->object_flags & DB_REG_MULTIVERSION) || !(registration->object_flags & DB_REG_ARCHIVING))
    return QO_OPERATION_NOT_AVAILABLE;
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::db2::db_archive_view_remake(inst, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
