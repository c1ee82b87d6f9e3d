// The catalogue services DB2 answers from what the instance knows: the admin database
// and user, and those it has nothing to do for (one schema per database, no
// optimiser-statistics step of its own for the system tables).
#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::db2;

extern "C" {

int DB_instance_get_admin_database(DB_INSTANCE* inst, VYRWCHAR* database) {
  if (!inst || !database) return QO_INVALID_POINTER;
  vyr::core::wcopy(database, kDatabaseLen, vyr::core::wstr(inst->database));
  return 0;
}

int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst || !user) return QO_INVALID_POINTER;
  vyr::core::wcopy(user, kUserLen, kAdminSchema);
  return 0;
}

int DB_check_user_schema(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_set_schema_name(DB_INSTANCE* inst, const VYRWCHAR*) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_update_system_table_stats(DB_INSTANCE* inst, const VYRWCHAR*) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
