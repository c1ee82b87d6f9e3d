// Transactions over Oracle, which has no autocommit in OCI's default mode: the engine's
// internal transactions (update, definition, definition-write) each end with their own
// commit or rollback, except inside a user transaction, which takes all of them in until
// the client ends it; an autocommit interval commits inside it every so many operations.
// State is per session: the session in effect's.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The state of the session in effect: the proxy session's while one is, else the own.
OraTransState* db_trans_state(DB_INSTANCE* inst);
// Commit and rollback on the session in effect, then the end-of-transaction reset: the
// OCI status.
int32_t db_commit(DB_INSTANCE* inst);
int32_t db_rollback(DB_INSTANCE* inst);
// The end-of-transaction reset.
int32_t db_trans_end_reset(DB_INSTANCE* inst);
int32_t db_trans_in_user_trans(DB_INSTANCE* inst);
// 1 when an automatic commit is due now (the caller commits), counting one operation.
int32_t db_trans_autocommit_due(DB_INSTANCE* inst);
// DB_trans_auto_commit_control counting two operations.
int32_t db_trans_auto_commit_control2(DB_INSTANCE* inst);

}  // namespace vyr::ora
