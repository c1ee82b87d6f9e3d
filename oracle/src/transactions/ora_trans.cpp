#include "transactions/ora_trans.h"

#include <string>

#include "statement/ora_error.h"
#include "statement/ora_trace_record.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/errors.h"

namespace vyr::ora {

int32_t db_commit(DB_INSTANCE* inst) {
  const sword rc = OCITransCommit(inst->own.service, inst->own.error, OCI_DEFAULT);
  db_trans_end_reset(inst);
  if (OraSessionTrace* t = rc == OCI_SUCCESS ? ora_trace_counting(inst) : nullptr) ++t->interval.commits;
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
    case kTransHoldCommits:
      if (out) *out = t->user_transaction;
      t->user_transaction = value;
      return 0;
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
  if (code < kTransUserStart || code > kTransHoldCommits) return 0;
  for (auto& p : inst->proxies)
    if (p->vyr_id == proxy_id) return trans_op(inst, &p->trans, code, value, out);
  return 0;
}

// Made and ended on the same session in effect.
OraCommitHold::OraCommitHold(DB_INSTANCE* inst) : inst_(inst) { op(inst, kTransHoldCommits, 1, &was_); }
void OraCommitHold::release() {
  if (!held_) return;
  held_ = false;
  op(inst_, kTransHoldCommits, was_);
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

// Tiles the session's streams still buffer belong to the work a commit ends: they go
// first, and a batch that fails leaves the transaction uncommitted. A rollback drops them.
int DB_trans_updt_start(DB_INSTANCE* inst) { return op(inst, kTransUpdateStart); }
int DB_trans_updt_commit(DB_INSTANCE* inst) {
  if (int rc = db_raster_send_session_tiles(inst)) return rc;
  return op(inst, kTransUpdateCommit);
}
int DB_trans_updt_rollback(DB_INSTANCE* inst) {
  db_raster_drop_session_tiles(inst);
  return op(inst, kTransUpdateRollback);
}
int DB_trans_def_start(DB_INSTANCE* inst) { return op(inst, kTransDefStart); }
int DB_trans_defwr_start(DB_INSTANCE* inst) { return op(inst, kTransDefWriteStart); }

int DB_trans_def_commit(DB_INSTANCE* inst) {
  if (inst) db_instance_xerr_clear(inst);
  if (int rc = db_raster_send_session_tiles(inst)) return rc;
  return op(inst, kTransDefCommit);
}

int DB_trans_def_rollback(DB_INSTANCE* inst) {
  db_raster_drop_session_tiles(inst);
  return op(inst, kTransDefRollback);
}

int DB_trans_def_commit_end(DB_INSTANCE*) { return QO_FUNCTION_NOT_SUPPORTED; }

// A user start commits what came before and opens the transaction whatever that
// commit answered.
int DB_trans_user_start(DB_INSTANCE* inst) { return op(inst, kTransUserStart); }
int DB_trans_user_commit(DB_INSTANCE* inst) {
  if (int rc = db_raster_send_session_tiles(inst)) return rc;
  return op(inst, kTransUserCommit);
}
int DB_trans_user_rollback(DB_INSTANCE* inst) {
  db_raster_drop_session_tiles(inst);
  return op(inst, kTransUserRollback);
}
int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) { return op(inst, kTransSetAutocommit, interval); }

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!interval) return QO_INVALID_POINTER;
  return op(inst, kTransGetAutocommit, 0, interval);
}

int DB_trans_auto_commit_control(DB_INSTANCE* inst) { return op(inst, kTransAutocommitControl); }

// State-tree compression sends its transactions into the configured rollback segment;
// turning the mode off drops the lineages no state refers to any more.
int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t mode) {
  if (!inst) return QO_INVALID_POINTER;
  if (!mode) {
    const std::u16string& a = inst->admin_schema;
    const std::u16string sql = u"DELETE FROM " + a + u".state_lineages l WHERE  l.lineage_name NOT IN (SELECT /*+ USE_HASH (s) */ lineage_name FROM   " +
                               a + u".states s) OR l.lineage_id NOT IN (SELECT /*+ USE_HASH (s) */ state_id FROM   " + a +
                               u".states s)";
    inst->compress_mode = 0;  // before the statement: its commit sets no segment
    db_execute_immediate(inst, sql.c_str(), 1, kExecCommit);  // a clean-up: its failure is logged only
    inst->rollback_segment.clear();
    return 0;
  }
  if (!inst->read_compress_config) return QO_TABLE_NOEXIST;
  std::u16string segment;
  if (const int32_t rc = inst->read_compress_config(inst, &segment); rc != 0) return rc;
  if (segment.empty()) return 0;
  // The name goes into the statement as it is: a plain identifier only.
  const bool plain = (segment[0] >= u'A' && segment[0] <= u'Z') || (segment[0] >= u'a' && segment[0] <= u'z');
  for (char16_t c : segment)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'$' || c == u'#') || !plain || segment.size() > 30)
      return QO_INVALID_NAME;
  inst->rollback_segment = segment;
  inst->compress_mode = 1;
  // A new transaction, then the segment for it.
  if (OCITransCommit(inst->own.service, inst->own.error, OCI_DEFAULT) != OCI_SUCCESS) {
    inst->compress_mode = 0;
    return failed(inst);
  }
  db_trans_end_reset(inst);
  // Now SET TRANSACTION is no longer the first statement: -68 shows the segment is set.
  const int32_t rc = db_trans_end_reset(inst);
  if (rc == 0 || rc == QO_TRANS_IN_PROGRESS) return 0;
  // A segment Oracle refuses would fail every later end: the mode stays off.
  inst->compress_mode = 0;
  return rc > 0 ? QO_DB_IO_ERROR : rc;  // Oracle's code is in the extended error
}

}  // extern "C"
