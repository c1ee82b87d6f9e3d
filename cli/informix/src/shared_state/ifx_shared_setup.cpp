// The shared state's objects as the installation checks and makes them: the lock,
// process and change-stamp tables (the store makes the missing ones and brings older
// ones forward).
#include <string>

#include "catalog/ifx_probes.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_instance.h"
#include "shared_state/ifx_sm_store.h"
#include "shared_state/ifx_sm_tables.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::informix;

extern "C" {

int DB_instance_shared_memory_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  for (SharedTable t : kSharedTables) {
    const std::u16string name = systab(inst, db_shared_table_name(t));
    int rc = 0;
    if (t <= SharedTable::kObjectLocks) {
      rc = db_check_table_columns(inst, u"lock_time", name);
    } else if (t == SharedTable::kProcessInformation) {
      rc = db_check_table_columns(inst, u"*", name);
      // An older process table loses its old constraint here; what the drop answers
      // does not stop the check.
      if (rc == 0) {
        rc = db_process_uk_check(inst);
        if (rc == kConstraintExists) rc = 0, (void)db_process_uk_drop(inst);
      }
    } else {
      rc = db_check_table_columns(inst, u"*", name);
    }
    if (rc) return rc;
  }
  return 0;
}

// The store checks its instance itself.
int DB_instance_shared_memory_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return db_shared_state_store().shared_state_create(inst, st);
}

}  // extern "C"
