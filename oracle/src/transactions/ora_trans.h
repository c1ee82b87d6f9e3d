// Transactions over Oracle, which has no autocommit in OCI's default mode: the engine's
// internal transactions (update, definition, definition-write) each end with their own
// commit or rollback, except inside a user transaction, which takes all of them in until
// the client ends it; an autocommit interval commits inside it every so many operations.
// State is per session: the session in effect's.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Commit and rollback on the session in effect, then the end-of-transaction reset: the
// OCI status.
int32_t db_commit(DB_INSTANCE* inst);
int32_t db_rollback(DB_INSTANCE* inst);
// db_rollback, then the server's after-rollback notice: 0 or the rollback's OCI status
// (no notice then).
int32_t db_rollback_work(DB_INSTANCE* inst);
int32_t db_trans_in_user_trans(DB_INSTANCE* inst);
// 1 when an automatic commit is due now (the caller commits), counting one operation.
int32_t db_trans_autocommit_due(DB_INSTANCE* inst);
// DB_trans_auto_commit_control counting two operations.
int32_t db_trans_auto_commit_control2(DB_INSTANCE* inst);

// The operations of a session's transaction state, by code: what each DB_trans_ call
// does, on the proxy session in effect while there is one.
enum : int32_t {
  kTransUserStart = 1,
  kTransUpdateStart = 2,
  kTransUpdateCommit = 3,
  kTransUpdateRollback = 4,
  kTransDefStart = 5,
  kTransDefWriteStart = 6,
  kTransDefCommit = 7,
  kTransDefRollback = 8,
  kTransUserCommit = 9,
  kTransUserRollback = 10,
  kTransSetAutocommit = 11,
  kTransGetAutocommit = 12,     // the interval in *out
  kTransAutocommitControl = 13,
  kTransAutocommitDue = 14,     // 1 in *out when a commit is due
  kTransAutocommitControl2 = 15,
  kTransCommit = 16,
  kTransNothing = 17,
  kTransInUserTransaction = 18,  // 1 in *out while one is open
  kTransHoldCommits = 19,        // value as the open flag, the flag before in *out
};
// One operation on the proxy session with this connection id: 0 when there is none or
// the code is unknown; a failed commit or rollback -51 with the extended error.
int32_t db_proxy_trans_op(DB_INSTANCE* inst, int32_t proxy_id, int32_t code, int32_t value, int32_t* out);

// An operation the caller sees as one, committed once at its end: while a hold lives,
// the steps that commit on their own outside a user transaction (log files, internal
// transactions) leave their work to that one commit, as inside a user transaction.
class OraCommitHold {
 public:
  explicit OraCommitHold(DB_INSTANCE* inst);
  ~OraCommitHold() { release(); }
  // The session's own rule again, before the hold ends (a failure's clean-up, the work
  // after the one commit).
  void release();
  OraCommitHold(const OraCommitHold&) = delete;
  OraCommitHold& operator=(const OraCommitHold&) = delete;

 private:
  DB_INSTANCE* inst_;
  int32_t was_ = 0;
  bool held_ = true;
};

}  // namespace vyr::ora
