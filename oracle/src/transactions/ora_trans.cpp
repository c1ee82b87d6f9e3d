#include "transactions/ora_trans.h"

#include "statement/ora_error.h"
#include "vyr/backend_api.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/errors.h"

namespace vyr::ora {

OraTransState* db_trans_state(DB_INSTANCE* inst) {
  if (!inst) return nullptr;
  if (inst->current_proxy_id > 0)
    for (auto& p : inst->proxies)
      if (p->vyr_id == inst->current_proxy_id) return &p->trans;
  return &inst->own_trans;
}

int32_t db_trans_end_reset(DB_INSTANCE* inst) {
  if (inst) ++inst->transaction_ends;
  return 0;
}

int32_t db_commit(DB_INSTANCE* inst) {
  const sword rc = OCITransCommit(inst->own.service, inst->own.error, OCI_DEFAULT);
  db_trans_end_reset(inst);
  return rc;
}

int32_t db_rollback(DB_INSTANCE* inst) {
  const sword rc = OCITransRollback(inst->own.service, inst->own.error, OCI_DEFAULT);
  db_trans_end_reset(inst);
  return rc;
}

int32_t db_trans_in_user_trans(DB_INSTANCE* inst) {
  const OraTransState* t = db_trans_state(inst);
  return t && t->user_transaction ? 1 : 0;
}

namespace {

// A failed end: the connection's error becomes the extended error. Every session, a
// proxy one as much as the own, answers -51: a client told 0 would believe its work
// committed.
int32_t failed(DB_INSTANCE* inst) {
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

int32_t commit_now(DB_INSTANCE* inst) { return db_commit(inst) == OCI_SUCCESS ? 0 : failed(inst); }

int32_t rollback_now(DB_INSTANCE* inst) {
  if (db_rollback(inst) != OCI_SUCCESS) return failed(inst);
  // The server forgets what it kept for the transaction.
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.modified_tables_forget_hook) h.modified_tables_forget_hook(h.server_context);
  return 0;
}

int32_t internal_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (db_trans_in_user_trans(inst)) return 0;
  return commit_now(inst);
}

int32_t internal_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (db_trans_in_user_trans(inst)) return 0;
  return rollback_now(inst);
}

int32_t count_and_commit(DB_INSTANCE* inst, int32_t operations) {
  OraTransState* t = db_trans_state(inst);
  if (!t) return QO_INVALID_POINTER;
  if (!t->user_transaction) return commit_now(inst);
  if (t->autocommit <= 0) return 0;
  t->counter += operations;
  if (t->counter < t->autocommit) return 0;
  t->counter = 0;
  return commit_now(inst);
}

}  // namespace

int32_t db_trans_autocommit_due(DB_INSTANCE* inst) {
  OraTransState* t = db_trans_state(inst);
  if (!t || t->autocommit <= 0) return 0;
  if (++t->counter < t->autocommit) return 0;
  t->counter = 0;
  return 1;
}

int32_t db_trans_auto_commit_control2(DB_INSTANCE* inst) { return count_and_commit(inst, 2); }

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_trans_updt_start(DB_INSTANCE* inst) { return internal_commit(inst); }
int DB_trans_updt_commit(DB_INSTANCE* inst) { return internal_commit(inst); }
int DB_trans_updt_rollback(DB_INSTANCE* inst) { return internal_rollback(inst); }
int DB_trans_def_start(DB_INSTANCE* inst) { return internal_commit(inst); }
int DB_trans_defwr_start(DB_INSTANCE* inst) { return internal_commit(inst); }

int DB_trans_def_commit(DB_INSTANCE* inst) {
  if (inst) db_instance_clear_xerr(inst);
  return internal_commit(inst);
}

int DB_trans_def_rollback(DB_INSTANCE* inst) { return internal_rollback(inst); }

int DB_trans_def_commit_end(DB_INSTANCE*) { return QO_FUNCTION_NOT_SUPPORTED; }

// A user start commits what came before and opens the transaction whatever that
// commit answered.
int DB_trans_user_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = DB_trans_updt_start(inst);
  OraTransState* t = db_trans_state(inst);
  t->user_transaction = 1;
  t->counter = 0;
  return rc;
}

int DB_trans_user_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  OraTransState* t = db_trans_state(inst);
  t->user_transaction = 0;
  const int rc = DB_trans_updt_commit(inst);
  t->counter = 0;
  return rc;
}

int DB_trans_user_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  OraTransState* t = db_trans_state(inst);
  t->user_transaction = 0;
  const int rc = DB_trans_updt_rollback(inst);
  t->counter = 0;
  return rc;
}

int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) {
  if (!inst) return QO_INVALID_POINTER;
  db_trans_state(inst)->autocommit = interval;
  return 0;
}

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!inst || !interval) return QO_INVALID_POINTER;
  *interval = db_trans_state(inst)->autocommit;
  return 0;
}

int DB_trans_auto_commit_control(DB_INSTANCE* inst) { return count_and_commit(inst, 1); }

}  // extern "C"
