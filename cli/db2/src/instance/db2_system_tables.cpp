// The installation's system tables on DB2: the release read (or written for a new
// schema) and gated, then every table tested and the missing ones made, in the engine's
// order (common's driver with DB2's tests and creators). Each creator leaves its DDL in
// the unit of work: DB2's DDL is transactional, the installer commits it, and a failed
// run rolls it back here.
#include <cstring>

#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/release_plan.h"
#include "vyr/common/system_tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// The releases an installation of this library carries forward.
constexpr int32_t kAcceptLow = 93001;
constexpr int32_t kAcceptHigh = 109999;

vyr::common::SystemTablesPlan db2_plan() {
  vyr::common::SystemTablesPlan plan = vyr::cli::library_release_plan(kAcceptLow, kAcceptHigh);
  // The Spatial Extender keeps the coordinate systems; DB2 keeps no instances list.
  plan.coordinate_systems_table = false;
  plan.instances_table = false;
  return plan;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_instance_system_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = DB_trans_def_start(inst)) {
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message,
                     x.text);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR starting default transaction. (%d).\n", rc);
    return rc;
  }
  const int rc = vyr::common::db_system_tables_create(inst, st, vyr::db2::db2_plan());
  if (rc == 0) {
    inst->has_system_tables = 1;
    return 0;
  }
  // A failed run leaves the schema as it found it: DB2 takes its DDL back with the unit
  // of work, and the failure's error stays.
  const DB_XERR kept = inst->common.xerr;
  (void)vyr::db2::db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

}  // extern "C"
