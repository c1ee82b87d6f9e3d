// The ODBC environment and connections of an instance: the connect with its driver
// order, failover swap and password change, further connections with the same settings,
// the reconnection of a lost one, and the primary connection's transactions.
#pragma once

#include "connection/mss_instance.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

// The driver names tried in order, and their levels; a configured name follows.
struct DriverChoice {
  const char16_t* name;
  int32_t level;
};
extern const DriverChoice kSqlServerDrivers[4];
// The environment variable naming a further driver to try last.
constexpr const char* kDriverNameVariable = "VYRSQLSERVERODBCDRIVER";

// When no driver connects: the Native Client 10.0 attempt's DBMS code when it has one,
// else the Native Client 11.0 attempt's, else -493; *message gets the matching message.
int32_t db_connect_failure_code(const DB_XERR& native_client_11, const DB_XERR& native_client_10,
                                const VYRWCHAR** message);

// Opens one connection with the instance's connect string into *slot (the handle stays
// for the caller to free on failure).
int db_connection_open(DB_INSTANCE* inst, DB_STREAM* stream, SQLHDBC* slot, const VYRWCHAR* old_password,
                       bool primary);
// Connects the primary connection (the session set-up follows in the open); the block
// gets the result (0, a product code or the native code of the failed login).
void db_connect(DB_ODBC_ERROR* result, const VYRWCHAR* data_source, const VYRWCHAR* database, const VYRWCHAR* user,
                const VYRWCHAR* password, DB_INSTANCE* inst);
// Replaces the connection named in the lost-connection record and sets its session up
// again.
int db_reconnect(DB_INSTANCE* inst);
// Runs `work` (naming the operation in the instance for the reconnect's message) and,
// while it loses the connection, reconnects and runs it again: three calls at most.
template <typename Work>
int db_with_reconnect(DB_INSTANCE* inst, const char* operation, Work work) {
  for (int attempt = 1;; ++attempt) {
    inst->reconnect_location = operation;
    const int rc = work();
    if (rc != QO_DB_CONNECTION_LOST || attempt == 3) return rc;
    if (int again = db_reconnect(inst)) return again;
  }
}
// Disconnects and frees every connection and the environment.
void db_disconnect_all(DB_INSTANCE* inst);
// The session of the primary connection after a connect or reconnect: database, NOCOUNT,
// proxy identities.
int db_session_restore(DB_INSTANCE* inst);
// The impersonation of a proxy user, the name as a string literal.
std::u16string db_execute_as_text(const std::u16string& user);
// Every impersonation in force on the primary connection, in order, on another one.
int db_proxy_apply_identity(DB_INSTANCE* inst, SQLHDBC connection);
// Undoes one impersonation on a connection.
int db_proxy_revert(DB_INSTANCE* inst, SQLHDBC connection);

// Transactions of the primary connection.
int db_trans_start(DB_INSTANCE* inst);
int db_trans_start_at_level(DB_INSTANCE* inst);
int db_trans_commit(DB_INSTANCE* inst);
int db_trans_rollback(DB_INSTANCE* inst);
int db_trans_commit_or_restart(DB_INSTANCE* inst);
// Clears the keep-transaction flag, then rolls back.
int db_trans_rollback_work(DB_INSTANCE* inst);
// 1 inside a user transaction.
int db_trans_in_user_transaction(const DB_INSTANCE* inst);
// Counts one operation; 1 (the count starting again) when the AUTOCOMMIT interval is
// reached, 0 otherwise and without an interval.
int db_trans_autocommit_due(DB_INSTANCE* inst);
// The AUTOCOMMIT rule counting the given operations inside a user transaction: nothing
// until the interval is reached; then, and always outside one, the unit of work ends
// (staying in a transaction at level 2 or inside an update or definition transaction).
int db_trans_auto_commit(DB_INSTANCE* inst, int32_t operations);
// The rule for a call that stands for two operations.
int db_trans_auto_commit_two_ops(DB_INSTANCE* inst);
int db_set_autocommit(DB_INSTANCE* inst, bool on);
// SQL_ATTR_TXN_ISOLATION of the primary connection for level 1, 2 or 3 (SNAPSHOT).
int db_set_isolation_attribute(DB_INSTANCE* inst, int32_t level);
// 2 for isolation setting 2, else 1: the model, current model and levels.
void db_apply_isolation_model(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
