// The administration entries of the shared state's clean-ups (the shared-state folder's).
#include "shared_state/ora_sm_store.h"
#include "statement/ora_vya.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

extern "C" int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst) { return vyr::ora::db_purge_hanging_entries(inst); }

// The server's request to purge unused process entries: the rows of connections that are
// gone, the failure logged and returned.
extern "C" int DB_pinfo_purge_unused(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = vyr::ora::db_shared_state_store().shared_tables_purge_unused(inst);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Error %d in purge unused shared entries.\nDBMS error code: %d\n%U\n%U\n", rc,
                     inst->common.xerr.dbms_code, inst->common.xerr.message, inst->common.xerr.text);
  return rc;
}

// The set-up driver's clean-ups before it counts the connected clients.
extern "C" int DBS_shared_tables_purge_unused(DB_INSTANCE* inst) {
  return vyr::ora::db_shared_state_store().shared_tables_purge_unused(inst);
}

// The user's dropped objects, which an upgrade would otherwise find in the way of the
// names it makes.
extern "C" int DBS_user_purge_recyclebin(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const int32_t ora = vyr::ora::db_execute_immediate(inst, u"PURGE RECYCLEBIN", 1, vyr::ora::kExecEndsTransaction);
  return ora == 0 ? 0 : ora < 0 ? ora : QO_DB_IO_ERROR;
}
