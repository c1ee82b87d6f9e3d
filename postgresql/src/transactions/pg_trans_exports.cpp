// The engine's transaction brackets that only follow another one or roll back, and the
// autocommit interval of a connection.

#include "statement/pg_trans.h"
#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// The primary connection goes first; if its rollback fails, the secondary is not tried.
int rollback_both(DB_INSTANCE* inst) {
  if (db_trans_rollback(inst) != 0) return QO_DB_IO_ERROR;
  if (db_trans_rollback_secondary(inst) != 0) return QO_DB_IO_ERROR;
  return 0;
}

}  // namespace

extern "C" {

int DB_trans_updt_commit(DB_INSTANCE* inst) { return DB_trans_updt_start(inst); }

int DB_trans_def_start(DB_INSTANCE* inst) { return DB_trans_updt_start(inst); }

int DB_trans_defwr_start(DB_INSTANCE* inst) { return DB_trans_updt_start(inst); }

int DB_trans_updt_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Inside a user transaction this reports success without undoing anything, since a rollback here
  // would also discard the user's earlier work.
  return inst->user_trans ? 0 : rollback_both(inst);
}

int DB_trans_def_rollback(DB_INSTANCE* inst) { return DB_trans_updt_rollback(inst); }

// Ends the user transaction whatever its state. The flags are reset before the rollback, so they
// are clear even if it fails.
int DB_trans_user_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->user_trans = 0;
  inst->user_trans_lost = 0;
  inst->autocommit_counter = 0;
  return rollback_both(inst);
}

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!inst || !interval) return QO_INVALID_POINTER;
  *interval = inst->autocommit_interval;
  return 0;
}

int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) {
  if (!inst) return QO_INVALID_POINTER;
  // Stored as given, without a range check; the running counter is not reset.
  inst->autocommit_interval = interval;
  return 0;
}

}  // extern "C"
