#include "transactions/ora_trans.h"

#include "statement/ora_error.h"
#include "vyr/backend_api.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/errors.h"

namespace vyr::ora {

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
int32_t rollback_now(DB_INSTANCE* inst) { return db_rollback_work(inst) == 0 ? 0 : failed(inst); }

int32_t count_and_commit(DB_INSTANCE* inst, OraTransState* t, int32_t operations) {
  if (!t->user_transaction) return commit_now(inst);
  if (t->autocommit <= 0) return 0;
  t->counter += operations;
  if (t->counter < t->autocommit) return 0;
  t->counter = 0;
  return commit_now(inst);
}

int32_t autocommit_due(OraTransState* t) {
  if (t->autocommit <= 0) return 0;
  if (++t->counter < t->autocommit) return 0;
  t->counter = 0;
  return 1;
}

// One operation on one session's state; the commits and rollbacks act on the session in
// effect.
int32_t trans_op(DB_INSTANCE* inst, OraTransState* t, int32_t code, int32_t value, int32_t* out) {
  switch (code) {
    case kTransUserStart: {
      const int32_t rc = t->user_transaction ? 0 : commit_now(inst);
      t->user_transaction = 1;
      t->counter = 0;
      return rc;
    }
    case kTransUpdateStart: case kTransUpdateCommit: case kTransDefStart: case kTransDefWriteStart:
    case kTransDefCommit:
      return t->user_transaction ? 0 : commit_now(inst);
    case kTransUpdateRollback: case kTransDefRollback:
      return t->user_transaction ? 0 : rollback_now(inst);
    case kTransUserCommit: {
      t->user_transaction = 0;
      const int32_t rc = commit_now(inst);
      t->counter = 0;
      return rc;
    }
    case kTransUserRollback: {
      t->user_transaction = 0;
      const int32_t rc = rollback_now(inst);
      t->counter = 0;
      return rc;
    }
    case kTransSetAutocommit: t->autocommit = value; return 0;
    case kTransGetAutocommit: if (out) *out = t->autocommit; return 0;
    case kTransAutocommitControl: return count_and_commit(inst, t, 1);
    case kTransAutocommitDue: if (out) *out = autocommit_due(t); return 0;
    case kTransAutocommitControl2: return count_and_commit(inst, t, 2);
    case kTransCommit: return commit_now(inst);
    case kTransNothing: return 0;
    case kTransInUserTransaction: if (out) *out = t->user_transaction ? 1 : 0; return 0;
  }
  return 0;
}

// The operation on the session in effect: a proxy session's own state while one is.
int32_t op(DB_INSTANCE* inst, int32_t code, int32_t value = 0, int32_t* out = nullptr) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->current_proxy_id > 0) return db_proxy_trans_op(inst, inst->current_proxy_id, code, value, out);
  return trans_op(inst, &inst->own_trans, code, value, out);
}

}  // namespace

int32_t db_rollback_work(DB_INSTANCE* inst) {
  const int32_t rc = db_rollback(inst);
  if (rc != OCI_SUCCESS) return rc;
  // The server forgets what it kept for the transaction.
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.modified_tables_forget_hook) h.modified_tables_forget_hook(h.server_context);
  return 0;
}

// A failed commit or rollback of a proxy session answers -51 as the own session's does,
// never 0: its client would believe the work committed.
int32_t db_proxy_trans_op(DB_INSTANCE* inst, int32_t proxy_id, int32_t code, int32_t value, int32_t* out) {
  if (!inst) return QO_INVALID_POINTER;
  if (code < kTransUserStart || code > kTransInUserTransaction) return 0;
  for (auto& p : inst->proxies)
    if (p->vyr_id == proxy_id) return trans_op(inst, &p->trans, code, value, out);
  return 0;
}

int32_t db_trans_in_user_trans(DB_INSTANCE* inst) {
  int32_t open = 0;
  op(inst, kTransInUserTransaction, 0, &open);
  return open;
}

int32_t db_trans_autocommit_due(DB_INSTANCE* inst) {
  int32_t due = 0;
  op(inst, kTransAutocommitDue, 0, &due);
  return due;
}

int32_t db_trans_auto_commit_control2(DB_INSTANCE* inst) { return op(inst, kTransAutocommitControl2); }

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_trans_updt_start(DB_INSTANCE* inst) { return op(inst, kTransUpdateStart); }
int DB_trans_updt_commit(DB_INSTANCE* inst) { return op(inst, kTransUpdateCommit); }
int DB_trans_updt_rollback(DB_INSTANCE* inst) { return op(inst, kTransUpdateRollback); }
int DB_trans_def_start(DB_INSTANCE* inst) { return op(inst, kTransDefStart); }
int DB_trans_defwr_start(DB_INSTANCE* inst) { return op(inst, kTransDefWriteStart); }

int DB_trans_def_commit(DB_INSTANCE* inst) {
  if (inst) db_instance_clear_xerr(inst);
  return op(inst, kTransDefCommit);
}

int DB_trans_def_rollback(DB_INSTANCE* inst) { return op(inst, kTransDefRollback); }

int DB_trans_def_commit_end(DB_INSTANCE*) { return QO_FUNCTION_NOT_SUPPORTED; }

// A user start commits what came before and opens the transaction whatever that
// commit answered.
int DB_trans_user_start(DB_INSTANCE* inst) { return op(inst, kTransUserStart); }
int DB_trans_user_commit(DB_INSTANCE* inst) { return op(inst, kTransUserCommit); }
int DB_trans_user_rollback(DB_INSTANCE* inst) { return op(inst, kTransUserRollback); }
int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) { return op(inst, kTransSetAutocommit, interval); }

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!interval) return QO_INVALID_POINTER;
  return op(inst, kTransGetAutocommit, 0, interval);
}

int DB_trans_auto_commit_control(DB_INSTANCE* inst) { return op(inst, kTransAutocommitControl); }

}  // extern "C"
