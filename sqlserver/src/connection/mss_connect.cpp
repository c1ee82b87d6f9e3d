/*
 * Takes an instance from a data source, login and password to a working primary connection, and
 * later replaces connections that drop. db_connect allocates the environment, leaves the connect
 * string in the instance and runs db_connection_open for one driver after another until one
 * connects; a failover swap or a password change makes it call itself. db_reconnect reuses the
 * stored string for whichever connection the lost record names and, for the primary one, then runs
 * db_session_restore. Failures pass through connection_failed into the instance's error block,
 * from which db_connect picks its answer.
 */
#include "connection/mss_connect.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "connection/mss_connect_string.h"
#include "connection/mss_driver_attrs.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_errors.h"
#include "connection/mss_exec.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

const DriverChoice kSqlServerDrivers[4] = {
    {u"SQL Server Native Client 11.0", 6},
    {u"ODBC Driver 11 for SQL Server", 6},
    {u"SQL Server Native Client 10.0", 5},
    {u"SQL Server Native Client", 3},
};

namespace {

constexpr SQLULEN kDefaultPacketSize = 8192;
constexpr int kReconnectAttempts = 3;
// Waits of db_reconnect: one of 2 s before the first attempt and 10 s after each failed one, so
// three failures wait 2 + 3 * 10 = 32 s on top of the attempts themselves.
constexpr int32_t kFirstWaitMs = 2000;
constexpr int32_t kRetryWaitMs = 10000;
constexpr int32_t kLoginFailed = 18456;
// Positions in kSqlServerDrivers, by which db_connect picks attempts out of its errors vector; a
// change in the order of that table must be made here too.
constexpr size_t kNativeClient11 = 0, kOdbcDriver11 = 1, kNativeClient10 = 2;


// Overwrites the characters in place and keeps the length; null is accepted. The volatile pointer
// keeps the compiler from dropping writes to memory that is about to be freed.
void wipe(std::u16string* s) {
  if (!s) return;
  volatile char16_t* p = s->data();
  for (size_t i = 0; i < s->size(); ++i) p[i] = 0;
}

// Can be called twice or before any string exists, as the pointer is null afterwards and both wipe
// and delete accept null.
void free_connection_string(DB_INSTANCE* inst) {
  wipe(inst->connection_string);
  delete inst->connection_string;
  inst->connection_string = nullptr;
}

void free_connection(SQLHDBC* h, bool connected) { vyr::odbc::cli_free_connection(h, connected); }

// Must run before the failing handle is freed, since the diagnostics are read from it. The block
// goes to the instance and, when there is one, to the stream; last_sqlstate is handed over as
// well, and db_connect tests it after a failed attempt.
int connection_failed(DB_INSTANCE* inst, DB_STREAM* stream, SQLHDBC h, SQLHANDLE diag_handle, SQLSMALLINT type) {
  DB_ODBC_ERROR block;
  int rc = db_odbc_get_error(inst, type, diag_handle, h, &block, inst->last_sqlstate);
  db_instance_set_dbms_error(inst, block);
  if (stream) db_stream_copy_instance_xerr(inst, stream);
  return rc;
}

// The kernel's thread id, which goes into the APP part of the connect string next to the process
// id.
int thread_number() { return static_cast<int>(syscall(SYS_gettid)); }

}  // namespace

// An instance with a sleep_ms hook waits through it instead of blocking the thread here; a null
// instance is accepted.
void db_sleep(DB_INSTANCE* inst, int32_t milliseconds) {
  if (inst && inst->sleep_ms) return inst->sleep_ms(inst, milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Works on codes already set to 0 for drivers that could not be loaded. With nc10 at 0 and nc11 at
// 18456 the answer is 18456 and nc11's message; with both at 0 it is QO_DB_CLIENT_TOO_OLD and
// nc10's message.
int32_t db_connect_failure_code(const DB_XERR& nc11, const DB_XERR& nc10, const VYRWCHAR** message) {
  if (nc10.dbms_code != 0) {
    *message = nc10.message;
    return nc10.dbms_code;
  }
  if (nc11.dbms_code != 0) {
    *message = nc11.message;
    return nc11.dbms_code;
  }
  *message = nc10.message;
  return QO_DB_CLIENT_TOO_OLD;
}

// Expects the environment to be allocated and connection_string to end with a driver fragment
// already. Returns 0 or the code from connection_failed.
int db_connection_open(DB_INSTANCE* inst, DB_STREAM* stream, SQLHDBC* slot, const VYRWCHAR* old_password,
                       bool primary) {
  VyrErrlog* log = inst->common.log;
  if (!SQL_SUCCEEDED(vyr::odbc::cli_allocate_connection(inst->environment, slot))) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Failed to allocate connection handle\n");
    // Without a connection handle the diagnostics can only come from the environment.
    return connection_failed(inst, stream, SQL_NULL_HDBC, inst->environment, SQL_HANDLE_ENV);
  }
  SQLHDBC h = *slot;
  // The packet size has to be set before the connect, as ODBC does not accept it on an open
  // connection. VYRPACKETSIZE, read as a decimal number, replaces the 8192.
  SQLULEN packet = kDefaultPacketSize;
  if (const char* env = std::getenv("VYRPACKETSIZE")) packet = std::strtoul(env, nullptr, 10);
  if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(h, SQL_ATTR_PACKET_SIZE, packet)))
    return connection_failed(inst, stream, h, h, SQL_HANDLE_DBC);
  if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(h, driver::kAttrPreserveCursors,
                                                     driver::kPreserveCursorsOn))) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Failed to set commit preserve on connection\n");
    return connection_failed(inst, stream, h, h, SQL_HANDLE_DBC);
  }
  // Model 2 works in transactions that are ended explicitly, so it starts with autocommit off; any
  // other model starts with it on.
  SQLULEN autocommit = inst->isolation_model == 2 ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON;
  if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(h, SQL_ATTR_AUTOCOMMIT, autocommit))) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Failed to turn off autocommit on connection\n");
    return connection_failed(inst, stream, h, h, SQL_HANDLE_DBC);
  }
  // Sent ahead of the connect because the password is changed as part of the login: the string's
  // PWD then holds the new password and this attribute the old one.
  if (old_password &&
      !SQL_SUCCEEDED(vyr::odbc::cli_set_connect_text(h, driver::kAttrOldPassword, old_password)))
    return connection_failed(inst, stream, h, h, SQL_HANDLE_DBC);
  // The completed string a driver hands back repeats the password: not kept.
  SQLRETURN rc = vyr::odbc::cli_driver_connect(h, *inst->connection_string);
  if (!SQL_SUCCEEDED(rc)) return connection_failed(inst, stream, h, h, SQL_HANDLE_DBC);
  // Further connections get their isolation level here, read committed for model 1 and read
  // uncommitted otherwise. The primary's level is left alone at this point.
  if (!primary) {
    SQLULEN level = inst->isolation_model == 1 ? SQL_TXN_READ_COMMITTED : SQL_TXN_READ_UNCOMMITTED;
    if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(h, SQL_ATTR_TXN_ISOLATION, level)))
      return connection_failed(inst, stream, h, h, SQL_HANDLE_DBC);
  }
  return 0;
}

// A result of all zeros means success, so the block is cleared first and written again only on
// failure. Both calls to itself pass the caller's user, not the extended login, so an Azure suffix
// is worked out afresh for the server then in use.
void db_connect(DB_ODBC_ERROR* result, const VYRWCHAR* data_source, const VYRWCHAR* database, const VYRWCHAR* user,
                const VYRWCHAR* password, DB_INSTANCE* inst) {
  VyrErrlog* log = inst->common.log;
  std::memset(result, 0, sizeof *result);
  std::u16string source = vyr::core::wstr(data_source);
  std::u16string login = vyr::core::wstr(user);
  DataSourceParts parts = split_data_source(source);
  std::u16string azure_server;
  // An Azure login carries its server's first label: user bob on abc.database.windows.net logs in
  // as bob@abc. An empty login stays empty, which build_connect_string turns into a trusted
  // connection.
  if (data_source_is_azure(parts.server, &azure_server)) {
    inst->azure = 1;
    if (!login.empty()) login += u"@" + azure_server;
  }
  const SQLRETURN allocated = vyr::odbc::cli_allocate_environment(&inst->environment);
  // The handle is tested before the return code: with no handle there are no diagnostics to read,
  // so the code is set directly, while a handle with a failed return can still be asked for its
  // error.
  if (!inst->environment) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Failed to allocate environment handle\n");
    result->dbms_code = QO_OUT_OF_MEMORY;
    return;
  }
  if (!SQL_SUCCEEDED(allocated)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Failed to set ODBC 3 environment\n");
    result->dbms_code = connection_failed(inst, nullptr, SQL_NULL_HDBC, inst->environment, SQL_HANDLE_ENV);
    return;
  }
  std::u16string pw_text = vyr::core::wstr(password);
  PasswordParts pw = split_password(pw_text);
  ConnectString built = build_connect_string(static_cast<int>(getpid()), thread_number(), source,
                                             vyr::core::wstr(database), login, pw_text);
  // Remembered so that db_session_restore can select the database again; without a database in the
  // string the field keeps its value.
  if (!built.database.empty()) vyr::core::wcopy(inst->current_database, MSS_NAME_LEN, built.database);
  free_connection_string(inst);
  inst->connection_string = new std::u16string(built.text);
  wipe(&built.text);
  // Length without a driver fragment. Each pass of the loop cuts the string back to it, so that
  // the fragment of the previous driver does not stay in front of the next one.
  const size_t base_length = inst->connection_string->size();

  std::vector<DriverChoice> drivers(std::begin(kSqlServerDrivers), std::end(kSqlServerDrivers));
  std::u16string configured;
  // The configured driver goes last, which keeps the fixed positions in errors valid. The entry
  // only points into configured, so that string has to outlive the loop.
  if (const char* name = std::getenv(kDriverNameVariable); name && *name) {
    configured = vyr::core::widen(name);
    drivers.push_back(DriverChoice{configured.c_str(), 6});
  }
  std::vector<DB_XERR> errors(drivers.size());
  for (DB_XERR& e : errors) vyr_xerr_clear(&e);
  // Points into pw.current, which for that reason is wiped only after the loop.
  const VYRWCHAR* old_password = pw.has_next ? pw.current.c_str() : nullptr;
  int rc = QO_DB_IO_ERROR;
  for (size_t i = 0; i < drivers.size(); ++i) {
    inst->connection_string->resize(base_length);
    *inst->connection_string += driver_fragment(drivers[i].name);
    rc = db_connection_open(inst, nullptr, &inst->primary, old_password, true);
    if (rc == 0) {
      // The fragment of this driver stays at the end of connection_string, and db_reconnect relies
      // on it to use the same driver without another search.
      inst->driver_level = drivers[i].level;
      break;
    }
    free_connection(&inst->primary, false);
    // Copied at once, as the next attempt reports into the same instance block.
    errors[i] = inst->common.xerr;
    // A driver that is not installed (the manager cannot find or load it) leaves no DBMS
    // code: when no driver connects, that is the "no driver" answer.
    if (std::strcmp(inst->last_sqlstate, "IM002") == 0 || std::strcmp(inst->last_sqlstate, "01000") == 0)
      errors[i].dbms_code = 0;
    // A lost connection ends the whole connect: no further driver is tried and no failover swap
    // follows.
    if (rc == QO_DB_CONNECTION_LOST) {
      result->dbms_code = QO_DB_CONNECTION_LOST;
      return;
    }
  }
  wipe(&pw_text);
  if (rc != 0) {
    const DB_XERR& nc11 = errors[kNativeClient11];
    const DB_XERR& nc10 = errors[kNativeClient10];
    const DB_XERR& odbc11 = errors[kOdbcDriver11];
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Failed to connect. Denali error: %d, %U\n", nc11.dbms_code, nc11.message);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "2008 error: %d, %U\n", nc10.dbms_code, nc10.message);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "ODBC Driver 11 error: %d, %U\n", odbc11.dbms_code, odbc11.message);
    // A refused login from any one driver is enough for the swap, whatever the others reported.
    bool login_failed = false;
    for (const DB_XERR& e : errors) login_failed = login_failed || e.dbms_code == kLoginFailed;
    // failover_swapped lives in the instance and is set before the call, so the nested connect
    // finds it set and cannot swap back.
    if (!parts.failover_partner.empty() && !inst->failover_swapped && login_failed) {
      vyr::odbc::cli_free_environment(&inst->environment);
      inst->environment = SQL_NULL_HENV;
      free_connection_string(inst);
      inst->failover_swapped = 1;
      // Server and partner change places: "A^ ^B" becomes "B^ ^A".
      std::u16string swapped = parts.failover_partner + u"^ ^" + parts.server;
      db_connect(result, swapped.c_str(), database, user, password, inst);
      return;
    }
    const VYRWCHAR* message = nullptr;
    result->dbms_code = db_connect_failure_code(nc11, nc10, &message);
    vyr::core::wcopy(result->message, MSS_MESSAGE_LEN, message);
    return;
  }
  if (pw.has_next) {
    // The password changed: connect once more with the new one alone.
    free_connection(&inst->primary, true);
    vyr::odbc::cli_free_environment(&inst->environment);
    inst->environment = SQL_NULL_HENV;
    free_connection_string(inst);
    inst->password_expiry_days = -1;
    // Copied out because pw is wiped before the nested call, which reads the password through this
    // pointer until it returns.
    std::u16string next = pw.next;
    wipe(&pw.current);
    wipe(&pw.next);
    db_connect(result, data_source, database, user, next.c_str(), inst);
    wipe(&next);
    return;
  }
  wipe(&pw.current);
}

// The quotes are added here, so db_sql_literal supplies only the text between them: bob gives
// EXECUTE AS USER = 'bob'.
std::u16string db_execute_as_text(const std::u16string& user) {
  return u"EXECUTE AS USER = '" + db_sql_literal(user) + u"'";
}

// Impersonations nest, each running under the one before, so the order of proxy_users has to be
// kept. The first error stops the loop and leaves the earlier ones in force; an empty list sends
// nothing.
int db_proxy_apply_identity(DB_INSTANCE* inst, SQLHDBC connection) {
  for (const std::u16string& user : inst->proxy_users)
    if (int rc = db_execute_on(inst, connection, db_execute_as_text(user), true)) return rc;
  return 0;
}

// REVERT undoes the latest impersonation only, so a connection with several needs one call for
// each.
int db_proxy_revert(DB_INSTANCE* inst, SQLHDBC connection) { return db_execute_on(inst, connection, u"REVERT", true); }

// The first failing step skips the rest and its code is returned. The database comes before the
// identities because EXECUTE AS USER names a user of the current database.
int db_session_restore(DB_INSTANCE* inst) {
  int rc = 0;
  if (inst->current_database[0]) {
    std::u16string use = u"use [";
    // A closing bracket inside the name is doubled so that it does not end the identifier: a]b
    // becomes use [a]]b].
    for (const VYRWCHAR* c = inst->current_database; *c; ++c) {
      use += *c;
      if (*c == u']') use += u']';
    }
    use += u"]";
    rc = db_execute_on(inst, inst->primary, use, true);
  }
  if (rc == 0) rc = db_execute_on(inst, inst->primary, u"SET NOCOUNT OFF", true);
  // Level 2 (model 2, or asked for in model 1) keeps the connection in a transaction.
  if (rc == 0 && inst->current_level == 2) rc = db_set_autocommit(inst, false);
  // A level asked for after the connect was set on the old connection only.
  if (rc == 0 && inst->current_level != inst->isolation_model) rc = db_set_isolation_attribute(inst, inst->current_level);
  if (rc == 0) rc = db_proxy_apply_identity(inst, inst->primary);
  return rc;
}

// Finds the slot holding the failed handle, replaces the connection in it and returns 0 once the
// new one is ready. The early returns leave the lost record as it is; past them it is cleared
// whatever the outcome.
int db_reconnect(DB_INSTANCE* inst) {
  VyrErrlog* log = inst->common.log;
  SQLHDBC failed = inst->lost.failed;
  SQLHDBC* slot = nullptr;
  bool primary = false;
  // The handle is tested for null first, since a null in the record would otherwise match a
  // primary or autonomous slot that is not open.
  if (failed && failed == inst->primary) {
    // Inside a user transaction its work is gone: the caller hears so.
    if (db_trans_in_user_transaction(inst)) return QO_DB_CONNECTION_LOST;
    slot = &inst->primary;
    primary = true;
  } else if (failed && failed == inst->autonomous) {
    slot = &inst->autonomous;
  } else if (vyr::odbc::CliConnection* entry = vyr::odbc::cli_pool_find(inst, failed)) {
    // A pooled connection: its new session has none of the old one's identity or
    // database, so the entry's stamp and database are forgotten and the next cursor on
    // it sets them up again.
    slot = &entry->connection;
    // The statement belongs to the old connection and has to go before it; the other two slots
    // have no statement to free here.
    vyr::odbc::cli_free_statement(&entry->statement);
    entry->session_stamp = kNoSessionStamp;
    entry->proxy_depth = 0;
    entry->database[0] = 0;
  } else {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "DATABASE RECONNECT: Failed to find hdbc");
    return QO_DB_CONNECTION_LOST;
  }
  free_connection(slot, true);
  db_sleep(inst, kFirstWaitMs);
  int rc = QO_DB_CONNECTION_LOST;
  int attempts = 0;
  while (attempts < kReconnectAttempts) {
    ++attempts;
    // Counts attempts on the primary connection, failed ones included.
    if (primary) ++inst->reconnect_count;
    rc = db_connection_open(inst, nullptr, slot, nullptr, primary);
    if (rc == 0) break;
    // db_connection_open leaves its handle in the slot on failure, and the next attempt allocates
    // a new one there.
    free_connection(slot, false);
    db_sleep(inst, kRetryWaitMs);
  }
  if (rc == 0 && primary) {
    // The new session starts as the login's: the database, NOCOUNT, autocommit of the
    // model and the transaction the model keeps open are set up again.
    inst->trans_active = 0;
    rc = db_session_restore(inst);
    // Comes after the restore, which has turned autocommit off for level 2 and set the isolation
    // level the new transaction is to run at.
    if (rc == 0 && inst->current_level == 2) rc = db_trans_start(inst);
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string user = vyr::core::narrow(vyr::core::wstr(inst->current_user));
  // Written after success and failure alike, and before the lost record and the location it prints
  // are cleared.
  MUB_print_vyrerr(log, VYR_LOG_ERROR,
                   "DATABASE RECONNECT vyr id: %d, time(Y/M/D H:M:S): %d/%d/%d %d:%d:%d, user: %s\n"
                   "%s location: %s, #reconnect attempts: %d, sql state: %s, dbms code: %d, dbms error: %U\n",
                   inst->connection_id, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec, user.c_str(), "", inst->reconnect_location ? inst->reconnect_location : "",
                   attempts, inst->lost.sqlstate, inst->lost.native, inst->lost.message);
  inst->reconnect_location = nullptr;
  std::memset(&inst->lost, 0, sizeof inst->lost);
  return rc;
}

// The order runs from dependents to owners: scans and cached data first, then the pooled,
// autonomous and primary connections, then the environment, which ODBC frees only once its
// connections are gone. With the string gone too, db_connection_open cannot run again until
// db_connect has built a new one.
void db_disconnect_all(DB_INSTANCE* inst) {
  if (inst->archive_differences_free) inst->archive_differences_free(inst);
  if (inst->versioning_scans_free) inst->versioning_scans_free(inst);
  if (inst->registry_scans_free) inst->registry_scans_free(inst);
  inst->extent_stats_cache.reset();  // answers of this connection's data
  vyr::odbc::cli_pool_free(inst);
  free_connection(&inst->autonomous, true);
  free_connection(&inst->primary, true);
  vyr::odbc::cli_free_environment(&inst->environment);
  inst->environment = SQL_NULL_HENV;
  free_connection_string(inst);
}

}  // namespace vyr::sqlserver
