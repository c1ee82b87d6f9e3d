// The client's transactions on the primary connection: a short unit of work around each
// request, a user transaction the client opens and ends, and inside it a commit after
// every AUTOCOMMIT interval of operations. The autonomous connection's bookkeeping ends
// its own transactions.
#pragma once

struct DB_INSTANCE;

namespace vyr::db2 {

// Commit and rollback of the primary connection: 0 or -51.
int db_commit_ddlsql(DB_INSTANCE* inst);
int db_rollback_ddlsql(DB_INSTANCE* inst);
// A unit of work on the primary ended as its run came out: committed on 0, else rolled
// back with the run's error kept as the extended error and its code returned.
int db_ddl_unit_end(DB_INSTANCE* inst, int rc);
// An operation that counts twice (a versioned row's update writes two rows).
int db_trans_auto_commit_control_pair(DB_INSTANCE* inst);
// 1 when the caller, counting one row, is due to commit (it commits itself).
int db_trans_autocommit_due(DB_INSTANCE* inst);
int db_trans_in_user_trans(const DB_INSTANCE* inst);

}  // namespace vyr::db2
