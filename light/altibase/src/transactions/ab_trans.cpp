// Definition transactions are real in this build: outside a user transaction each one
// turns autocommit off and its end commits or rolls back and turns autocommit on again.
// Inside a user transaction they leave the work to the user's commit.
#include "connection/ab_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

// Autocommit on, after committing what the connection holds.
int commit_and_autocommit(DB_INSTANCE* inst) {
  int rc = db_commit_ddlsql(inst);
  return rc != 0 ? rc : db_set_autocommit(inst, 1);
}

int def_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  if (inst->trans.user_trans_active) return 0;
  return db_set_autocommit(inst, 0);
}

}  // namespace

extern "C" {

int DB_trans_def_start(DB_INSTANCE* inst) { return def_start(inst); }

int DB_trans_defwr_start(DB_INSTANCE* inst) { return def_start(inst); }

int DB_trans_def_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  if (inst->trans.user_trans_active) return 0;
  return commit_and_autocommit(inst);
}

int DB_trans_def_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  if (inst->trans.user_trans_active) return 0;
  int rc = db_rollback_ddlsql(inst);
  return rc != 0 ? rc : db_set_autocommit(inst, 1);
}

}  // extern "C"
