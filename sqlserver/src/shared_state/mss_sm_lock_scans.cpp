// Lock rows read back into the manager's lock records: SQL Server's table names and
// server level handed to the shared scans.
#include <new>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/cli/shared_state/lock_scans.h"

namespace vyr::sqlserver {

namespace {

const vyr::cli::LockScanPolicy kLockScans{
    db_make_systab_name,
    db_get_server_version_level,
};

}  // namespace

int SqlServerSharedStateStore::layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                                SM_LAYER_LOCK* out, SmScanState** scan) {
  return vyr::cli::db_layer_locks_scan(kLockScans, inst, mode, filter, value, out, scan);
}

int SqlServerSharedStateStore::state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                                SM_STATE_LOCK* out, SmScanState** scan) {
  return vyr::cli::db_state_locks_scan(kLockScans, inst, mode, filter, value, out, scan);
}

int SqlServerSharedStateStore::table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                                SM_TABLE_LOCK* out, SmScanState** scan) {
  return vyr::cli::db_table_locks_scan(kLockScans, inst, mode, filter, value, out, scan);
}

int SqlServerSharedStateStore::object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example,
                                                 SM_OBJECT_LOCK* out, SmScanState** scan) {
  return vyr::cli::db_object_locks_scan(kLockScans, inst, mode, example, out, scan);
}

int SqlServerSharedStateStore::state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) {
  return vyr::cli::db_state_is_marked(kLockScans, inst, state_id, marked);
}

}  // namespace vyr::sqlserver
