// Lock rows read back into the manager's lock records: SQL Server's table names and
// server level handed to the shared scans.
#include <new>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/cli/shared_state/lock_scans.h"

namespace vyr::sqlserver {

const vyr::cli::LockScanPolicy& db_lock_scan_policy() {
  static const vyr::cli::LockScanPolicy scans{
      db_make_systab_name,
      db_get_server_version_level,
  };
  return scans;
}

}  // namespace vyr::sqlserver
