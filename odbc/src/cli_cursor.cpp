/*
 * Runs SQL for one cursor through the call table of the registered profile, from finding a
 * connection to reading a row's columns and writing them back. Opening stores a CliConnection in
 * connection_; preparing fills params_ and columns_; setters write into a row-wise buffer whose
 * addresses the driver holds; execution reads that buffer and also fetches the first row, so
 * getters work at once and fetch moves to the next. Counters, pooled connections and the current
 * database are shared between cursors through the instance's CliSession. Closing without release
 * keeps the connection for the next statement. The last section works on the caller's own buffers
 * and answers raw ODBC codes instead of product codes.
 */
#include "vyr/odbc/cli_cursor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::odbc {

namespace {

using vyr::common::CursorRole;

// The direction numbers as they stand in the third place of a parameter triple; prepareBound takes
// a number other than these two as input.
constexpr int32_t kParamInputOutput = int32_t(vyr::common::ParamDirection::kInputOutput);
constexpr int32_t kParamOutput = int32_t(vyr::common::ParamDirection::kOutput);

// The smallest buffer for a long value, both for array rows sent and for columns read, and the
// step by which a read buffer grows when the driver does not tell the total.
constexpr size_t kLongPieceBytes = 60000;
// A timestamp's column size is 20 plus its fraction digits: 19 characters of date and time, the
// point, and 7 digits make 27.
constexpr int32_t kTimestampColumnSize = 27;
constexpr int16_t kTimestampDigits = 7;
// 38 characters and the terminator.
constexpr size_t kGuidSlot = 39;

// Dates between the face's form and ODBC's.
SQL_TIMESTAMP_STRUCT to_timestamp(const vyr::common::CursorTime& t) {
  // Zeroed first, then filled field by field: years count from 1900 and months from 0 on the
  // face's side, so 124 and 2 become 2024 and March.
  SQL_TIMESTAMP_STRUCT d{};
  d.year = SQLSMALLINT(t.tm_year + 1900);
  d.month = SQLUSMALLINT(t.tm_mon + 1);
  d.day = SQLUSMALLINT(t.tm_mday);
  d.hour = SQLUSMALLINT(t.tm_hour);
  d.minute = SQLUSMALLINT(t.tm_min);
  d.second = SQLUSMALLINT(t.tm_sec);
  // Milliseconds to ODBC's billionths of a second: 250 becomes 250,000,000.
  d.fraction = SQLUINTEGER(t.msec) * 1000000u;
  return d;
}

vyr::common::CursorTime from_timestamp(const SQL_TIMESTAMP_STRUCT& d) {
  vyr::common::CursorTime t;
  t.tm_year = d.year - 1900;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  t.tm_hour = d.hour;
  t.tm_min = d.minute;
  t.tm_sec = d.second;
  // What is finer than a millisecond is dropped, not rounded: 123,999,999 gives 123.
  t.msec = int32_t(d.fraction / 1000000u);
  // The day of the week and of the year, from the date's day number.
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int y = d.year;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // Days before the month, plus the day, minus one as the count starts at 0, plus the leap day
  // from March on. 1 March 2024 gives 59 + 1 - 1 + 1 = 60. A month outside 1 to 12 adds nothing,
  // which keeps the table index in range.
  t.tm_yday = (d.month >= 1 && d.month <= 12 ? kDaysBefore[d.month - 1] : 0) + d.day - 1 + (leap && d.month > 2 ? 1 : 0);
  // Full years before this one, with their leap days. For 1 March 2024: 2023 * 365 + 505 - 20 + 5
  // + 60 = 738,945 days.
  const int64_t yp = y - 1;
  const int64_t days = yp * 365 + yp / 4 - yp / 100 + yp / 400 + t.tm_yday;  // from 0001-01-01, a Monday
  // Day 0 is a Monday and Sunday counts as 0, hence the added one: 738,946 % 7 is 5, a Friday.
  t.tm_wday = int32_t((days + 1) % 7);
  return t;
}

// Integer attributes are passed in the pointer argument as a value; the driver does not follow it.
SQLPOINTER attr_number(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(v); }
// commit() looks at the same profile flag, so that it does not commit a connection that already
// commits by itself.
SQLPOINTER autonomous_autocommit(const CliProfile& profile) {
  return attr_number(profile.autonomous_autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
}
// Up to the next multiple of 8: 0 stays 0, 5 becomes 8, 16 stays 16. It keeps the indicators
// behind the values aligned.
size_t round_up8(size_t n) { return (n + 7) & ~size_t(7); }

// Compares the first six characters in upper case. Text that starts with a blank or a comment
// answers false; that costs a description with no columns, which the callers accept.
bool starts_with_dml(std::u16string_view sql) {
  std::u16string head;
  for (size_t i = 0; i < sql.size() && i < 6; ++i) head += vyr::core::ascii_upper(sql[i]);
  return head == u"INSERT" || head == u"DELETE" || head == u"UPDATE";
}

// The signed 64-bit value of a double, when it has one.
bool double_to_int64(double v, int64_t* out) {
  // The upper bound is excluded because 2 to the power 63 is one more than the largest int64_t,
  // while the lower bound is itself a valid value. Converting a double outside this range would be
  // undefined behaviour.
  if (!std::isfinite(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

// The DBMS's own types of the profile, as the describers' switches name them.
constexpr SQLSMALLINT kDbmsXml = -32001;
// Together with the line above and those below, internal numbers for the case labels of the two
// describing switches.
constexpr SQLSMALLINT kDbmsUdt = -32002;
constexpr SQLSMALLINT kDbmsTime2 = -32003;
constexpr SQLSMALLINT kDbmsBlob = -32004;
constexpr SQLSMALLINT kDbmsClob = -32005;
constexpr SQLSMALLINT kDbmsDbclob = -32006;

// The type numbers of the profile are known only at run time and cannot be case labels, so they
// are translated to the constants above. A zero in the profile means no such type and is not
// compared. Types that match nothing pass through unchanged.
SQLSMALLINT dbms_type(const CliProfile& profile, SQLSMALLINT type) {
  if (profile.xml_type && type == profile.xml_type) return kDbmsXml;
  if (profile.udt_type && type == profile.udt_type) return kDbmsUdt;
  if (profile.time2_type && type == profile.time2_type) return kDbmsTime2;
  if (profile.blob_type && type == profile.blob_type) return kDbmsBlob;
  if (profile.clob_type && type == profile.clob_type) return kDbmsClob;
  if (profile.dbclob_type && type == profile.dbclob_type) return kDbmsDbclob;
  return type;
}

// Stops at zero, so a release without a matching count does not make the session's counters
// negative.
void count_down(int32_t* n) {
  if (*n > 0) --*n;
}

// A static inside the function is initialised at its first use, so a profile registered during
// static initialisation finds it ready whatever the order of the object files.
const CliProfile*& registered_profile() {
  static const CliProfile* profile = nullptr;
  return profile;
}

}  // namespace

const CliProfile* cli_profile() { return registered_profile(); }

// Stores the address, not a copy: the profile must live as long as cursors are used. A second
// registration replaces the first.
CliProfileRegistration::CliProfileRegistration(const CliProfile& profile) { registered_profile() = &profile; }

// Reads the first diagnostic record into narrow SQLSTATE, native code and message. The outputs are
// emptied before the call, so false leaves blanks and not old text.
bool cli_diagnostic_record(SQLSMALLINT handle_type, SQLHANDLE handle, char sqlstate[6], int32_t* native,
                           VYRWCHAR* message, size_t capacity) {
  SQLWCHAR state[6] = {};
  SQLINTEGER code = 0;
  SQLSMALLINT length = 0;
  std::memset(sqlstate, 0, 6);
  *native = 0;
  if (capacity) message[0] = 0;
  // Capacity counts characters and is capped at what a SQLSMALLINT can say.
  SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, 1, state, &code, reinterpret_cast<SQLWCHAR*>(message),
                                SQLSMALLINT(std::min<size_t>(capacity, INT16_MAX)), &length);
  // A message longer than the buffer arrives cut, with SQL_SUCCESS_WITH_INFO: still the
  // diagnostic.
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return false;
  if (capacity) message[capacity - 1] = 0;
  // Copies at most five characters; the sixth byte stays the terminator from the memset. SQLSTATEs
  // are plain ASCII, so the narrowing cast loses nothing.
  for (int i = 0; i < 5 && state[i]; ++i) sqlstate[i] = static_cast<char>(state[i]);
  *native = code;
  return true;
}

// Turns a handle's diagnostic into a product code and fills the record. Without a diagnostic the
// code is the general I/O error and the rest of the record stays cleared.
int cli_read_error(SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC connection,
                   const vyr::common::SqlstateMap* map, vyr::common::CursorError* record) {
  record->clear();
  VYRWCHAR message[1024] = {};
  char state[6] = {};
  int32_t native = 0;
  if (!cli_diagnostic_record(handle_type, handle, state, &native, message, std::size(message))) {
    record->code = QO_DB_IO_ERROR;
    return record->code;
  }
  std::memcpy(record->sqlstate, state, sizeof state);
  record->native = native;
  record->message = message;
  // The map decides first. Only when it yields the general I/O error is the connection asked
  // whether it is dead, so a specific code is not replaced by "connection lost". The diagnostic is
  // already copied by then, since asking discards it.
  int code = vyr::common::db_map_sqlstate(map, state, native);
  if (code == QO_DB_IO_ERROR && connection) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
        dead == SQL_CD_TRUE)
      code = QO_DB_CONNECTION_LOST;
  }
  record->code = code;
  return code;
}

// ODBC wants the version set before a connection is allocated from the environment. When setting
// it fails, its return code is the answer and the allocated environment is still the caller's to
// free.
SQLRETURN cli_allocate_environment(SQLHENV* environment) {
  SQLRETURN r = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, environment);
  if (!SQL_SUCCEEDED(r)) {
    *environment = SQL_NULL_HENV;
    return r;
  }
  return SQLSetEnvAttr(*environment, SQL_ATTR_ODBC_VERSION, attr_number(SQL_OV_ODBC3), 0);
}

SQLRETURN cli_allocate_connection(SQLHENV environment, SQLHDBC* connection) {
  SQLRETURN r = SQLAllocHandle(SQL_HANDLE_DBC, environment, connection);
  if (!SQL_SUCCEEDED(r)) *connection = SQL_NULL_HDBC;
  return r;
}

// For integer attributes; text goes through cli_set_connect_text, which passes a pointer and
// SQL_NTS instead.
SQLRETURN cli_set_connect_attr(SQLHDBC connection, SQLINTEGER attribute, SQLULEN value) {
  return SQLSetConnectAttrW(connection, attribute, attr_number(value), SQL_IS_UINTEGER);
}

SQLRETURN cli_set_connect_text(SQLHDBC connection, SQLINTEGER attribute, const VYRWCHAR* value) {
  return SQLSetConnectAttrW(connection, attribute, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(value)),
                            SQL_NTS);
}

SQLRETURN cli_driver_connect(SQLHDBC connection, std::u16string_view connect_string) {
  // A copy, because the call takes a writable pointer and because the text can then be wiped here
  // without touching the caller's. Its length is passed, so no terminator is needed.
  std::u16string text(connect_string);
  SQLWCHAR out[1024];
  SQLSMALLINT out_length = 0;
  SQLRETURN rc = SQLDriverConnectW(connection, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                   static_cast<SQLSMALLINT>(text.size()), out, 1024, &out_length,
                                   SQL_DRIVER_NOPROMPT);
  std::memset(out, 0, sizeof out);
  std::fill(text.begin(), text.end(), u'\0');
  return rc;
}

SQLRETURN cli_end_transaction(SQLHDBC connection, bool commit) {
  return SQLEndTran(SQL_HANDLE_DBC, connection, commit ? SQL_COMMIT : SQL_ROLLBACK);
}

// Disconnecting comes first, as a handle that is still connected cannot be freed. `connected` must
// be false for a handle that was allocated but did not connect.
void cli_free_connection(SQLHDBC* connection, bool connected) {
  if (!*connection) return;
  if (connected) SQLDisconnect(*connection);
  SQLFreeHandle(SQL_HANDLE_DBC, *connection);
  *connection = SQL_NULL_HDBC;
}

void cli_free_statement(SQLHSTMT* statement) {
  if (*statement) SQLFreeHandle(SQL_HANDLE_STMT, *statement);
  *statement = SQL_NULL_HSTMT;
}

void cli_free_environment(SQLHENV* environment) {
  if (*environment) SQLFreeHandle(SQL_HANDLE_ENV, *environment);
  *environment = SQL_NULL_HENV;
}

// A null handle finds nothing, although entries whose connection could not be opened hold a null
// handle themselves.
CliConnection* cli_pool_find(CliSession* session, SQLHDBC connection) {
  for (CliConnection* e = session ? session->pool : nullptr; e; e = e->next)
    if (connection && e->connection == connection) return e;
  return nullptr;
}

// Unlinks an entry before freeing it, and frees its statement before disconnecting. A cursor still
// using a pooled entry would be left with a deleted pointer, so cursors have to be closed first.
// The primary and autonomous connections are not touched.
void cli_pool_free(CliSession* session) {
  while (CliConnection* e = session->pool) {
    session->pool = e->next;
    if (e->statement) SQLFreeHandle(SQL_HANDLE_STMT, e->statement);
    if (e->connection) {
      SQLDisconnect(e->connection);
      SQLFreeHandle(SQL_HANDLE_DBC, e->connection);
    }
    delete e;
  }
  if (session->trace_connection) {
    SQLDisconnect(session->trace_connection);
    SQLFreeHandle(SQL_HANDLE_DBC, session->trace_connection);
    session->trace_connection = SQL_NULL_HDBC;
  }
  session->open_default_cursors = 0;
}

// ---- opening, connections and closing ------------------------------------------------

CliCursor::CliCursor() = default;

// Releasing uses the session and the profile, so the instance must outlive a cursor that still
// holds a connection.
CliCursor::~CliCursor() { closeStatement(true); }

// The close comes before the pointers are cleared, because releasing the connection still needs
// the instance.
int CliCursor::reset() {
  closeStatement(true);
  instance_ = nullptr;
  stream_ = nullptr;
  updatable_ = false;
  return 0;
}

// Brings the cursor back to where a new statement can be prepared: result, parameters, columns and
// array size are gone. With `release` the connection is given back as well; without it the
// statement handle and connection stay. The code returned comes from the release, and is 0
// otherwise.
int CliCursor::closeStatement(bool release) {
  closeResult();
  params_.clear();
  param_buffer_.clear();
  row_buffers_.clear();
  param_row_size_ = 0;
  array_size_ = 1;
  current_param_row_ = -1;
  return_value_ = has_output_ = has_data_at_exec_ = params_described_ = row_set_ = false;
  describe_when_ = 0;
  columns_.clear();
  current_row_ = 0;
  rowset_ = 1;
  rows_fetched_ = 0;
  described_ = false;
  int rc = 0;
  // The driver still holds addresses inside the buffers just cleared; they are dropped before
  // anything can execute with them.
  if (connection_ && connection_->statement) cli_->free_stmt(connection_->statement, SQL_RESET_PARAMS);
  if (release) {
    rc = releaseConnection();
    state_ = 0;
    updatable_handle_ = handle_prepared_ = false;
  } else {
    // Bit 1 of state_ says a statement handle is open, 2 that it is prepared, 4 that it was
    // executed. Keeping the handle keeps bit 1 alone.
    state_ &= 1;
  }
  return rc;
}

// The session of the instance through the library's profile.
bool CliCursor::attach(DB_INSTANCE* inst) {
  // The call table and the session both come from the profile, so without a registered profile or
  // without an instance the answer is false and cli_ keeps its old value. Callers stop at false
  // before they make a driver call.
  instance_ = inst;
  profile_ = cli_profile();
  if (profile_ && inst) cli_ = &profile_->calls(inst);
  session_ = inst && profile_ ? profile_->session(inst) : nullptr;
  return session_ != nullptr;
}

// The way from a driver failure to a product code: the profile reads the diagnostic, reports it as
// `report` asks, and fills error_ for the caller.
int CliCursor::diagnose(SQLSMALLINT type, SQLHANDLE handle, SQLHDBC failed, int report) {
  return profile_->diagnose(instance_, stream_, type, handle, failed, report, &error_);
}

// Names the connection that may have been lost: the cursor's own, or the primary while the cursor
// has none. The return code is not looked at, since the diagnostic on the handle says more.
int CliCursor::failed(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN) {
  SQLHDBC connection = connection_ ? connection_->connection : session_->primary;
  return diagnose(type, handle, connection, kReportAlways | kReportToStream);
}

int CliCursor::open(DB_INSTANCE* inst, DB_STREAM* stream, int32_t kind) { return openKind(inst, stream, kind); }

// Stops at the first attribute refused; those before it stay set on the handle.
int CliCursor::setAttributes(SQLHSTMT st, std::span<const CliStatementAttr> attributes) {
  for (const CliStatementAttr& a : attributes) {
    SQLRETURN r = cli_->set_stmt_attr(st, a.attribute, attr_number(a.value), SQL_IS_UINTEGER);
    if (!SQL_SUCCEEDED(r)) return r;
  }
  return SQL_SUCCESS;
}

// Gives back the old connection and finds one for the role. Five roles get a connection apart from
// the primary, the others a new statement on the primary. On failure connection_ may already be
// set; the next closeStatement(true) cleans up what was built so far.
int CliCursor::openKind(DB_INSTANCE* inst, DB_STREAM* stream, int32_t kind) {
  closeStatement(true);
  stream_ = stream;
  if (!attach(inst) || !session_->primary) return QO_DB_CONNECTION_LOST;
  // The profile may replace the role before the choice below is made.
  kind = profile_->adjust_role(inst, stream, kind);
  int rc = 0;
  if (kind == kCursorDefault || kind == kCursorOwnTrans || kind == kCursorAutocommit || kind == kCursorAutonomous ||
      kind == kCursorTrace) {
    // Model 1 opens a fresh connection per cursor; the other model shares the session's autonomous
    // and trace connections and takes the rest from the pool.
    rc = session_->isolation_model == 1 ? openOwnConnection(kind) : openPooled(kind);
    if (rc == 0 && kind == kCursorDefault) profile_->trace_own_connection(inst);
  } else {
    // Zero-initialised, so own_connection is 0: releaseConnection then frees the statement and the
    // entry but leaves the primary connected.
    auto* entry = new (std::nothrow) CliConnection{};
    if (!entry) return QO_OUT_OF_MEMORY;
    entry->connection = session_->primary;
    entry->kind = kind;
    // Stored before the allocation, so that a failure below still leaves the entry where the next
    // close finds and deletes it.
    connection_ = entry;
    SQLRETURN r = cli_->alloc_handle(SQL_HANDLE_STMT, session_->primary, &entry->statement);
    if (!SQL_SUCCEEDED(r)) {
      MUB_print_vyrerr(profile_->log(inst), VYR_LOG_ERROR, "db_open_cursor ODBC Open Error (%d).\n", int(r));
      entry->statement = SQL_NULL_HSTMT;
      return failed(SQL_HANDLE_DBC, session_->primary, r);
    }
    // The statement attributes of the role, as the profile gives them.
    SQLHSTMT st = entry->statement;
    r = SQLRETURN(setAttributes(st, profile_->statement_attributes(kind)));
    if (!SQL_SUCCEEDED(r)) {
      MUB_print_vyrerr(profile_->log(inst), VYR_LOG_ERROR, "db_cursor_set_properties Open Error.\n");
      rc = diagnose(SQL_HANDLE_STMT, st, session_->primary, kReportDbms);
    }
  }
  // The open bit is set only on success; with an error the role's attributes may be incomplete.
  if (rc == 0) state_ |= 1;
  return rc;
}

// Depth and stamp are written after the profile reports success, so a failed switch is not
// recorded as done.
int CliCursor::applyIdentity(CliConnection* entry) {
  if (int rc = profile_->apply_identity(instance_, entry->connection)) return rc;
  entry->proxy_depth = profile_->impersonation_depth(instance_);
  entry->session_stamp = profile_->identity_stamp(instance_);
  return 0;
}

// The connection set up for the kind: the identity and, but for the autonomous
// connection, the transaction, isolation and database the instance has now.
int CliCursor::setUpConnection(CliConnection* entry, int32_t kind) {
  DB_INSTANCE* inst = instance_;
  // The stamp tells whether the instance's identity changed since this connection was set up. If
  // so, the impersonations are undone one at a time, as many as proxy_depth counts, before the
  // present ones are applied; applying on top would nest them.
  if (entry->session_stamp != profile_->identity_stamp(inst)) {
    for (int32_t i = 0; i < entry->proxy_depth; ++i)
      if (int rc = profile_->revert_identity(inst, entry->connection)) return rc;
    entry->proxy_depth = 0;
    if (int rc = applyIdentity(entry)) return rc;
  }
  SQLHDBC h = entry->connection;
  SQLRETURN r = SQL_SUCCESS;
  // These connections commit each statement by themselves, so there is no transaction or isolation
  // level to prepare.
  if (kind == kCursorAutocommit) {
    r = cli_->set_connect_attr(h, SQL_ATTR_AUTOCOMMIT, attr_number(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  } else if (kind != kCursorAutonomous) {
    // The order is required: the commit ends a transaction left from an earlier use, because the
    // isolation level cannot be changed inside an open one. Then autocommit goes off and the level
    // is set. A current_level other than 1 or 2 leaves the driver's level alone.
    r = cli_->end_tran(SQL_HANDLE_DBC, h, SQL_COMMIT);
    if (SQL_SUCCEEDED(r)) r = cli_->set_connect_attr(h, SQL_ATTR_AUTOCOMMIT, attr_number(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    if (SQL_SUCCEEDED(r) && (session_->current_level == 1 || session_->current_level == 2)) {
      SQLULEN level = session_->current_level == 1 ? SQL_TXN_READ_COMMITTED : SQL_TXN_READ_UNCOMMITTED;
      r = cli_->set_connect_attr(h, SQL_ATTR_TXN_ISOLATION, attr_number(level), SQL_IS_UINTEGER);
    }
  }
  if (!SQL_SUCCEEDED(r)) {
    MUB_print_vyrerr(profile_->log(inst), VYR_LOG_DIAG, "m_open_default_cursor Error (%d)\n", int(r));
    return failed(SQL_HANDLE_DBC, h, r);
  }
  return 0;
}

// Last step of opening a connection apart from the primary: gives it a statement and brings it to
// the session's database.
int CliCursor::allocateStatement(CliConnection* entry) {
  DB_INSTANCE* inst = instance_;
  SQLRETURN r = cli_->alloc_handle(SQL_HANDLE_STMT, entry->connection, &entry->statement);
  if (!SQL_SUCCEEDED(r)) {
    entry->statement = SQL_NULL_HSTMT;
    MUB_print_vyrerr(profile_->log(inst), VYR_LOG_DIAG, "m_open_default_cursor Error (%d)\n", int(r));
    return failed(SQL_HANDLE_DBC, entry->connection, r);
  }
  // Marks the entry for releaseConnection, which commits such a connection instead of just
  // dropping the statement.
  entry->own_connection = 1;
  // A reused connection may still be in the database of its last use, so the names are compared
  // and the switch is sent only when they differ. An autonomous connection keeps the database
  // chosen when it was opened.
  if (entry->kind != kCursorAutonomous && vyr::core::wstr(entry->database) != vyr::core::wstr(session_->current_database)) {
    if (int rc = profile_->execute_on(inst, entry->connection, profile_->use_database_text(session_->current_database)))
      return rc;
    // Recorded after the switch succeeded, so a failed one is tried again at the next use.
    vyr::core::wcopy(entry->database, kCliNameLen, session_->current_database);
  }
  return 0;
}

// Connections of the model that shares them. The autonomous and the trace connection exist once
// per session and are opened at first use; for the other roles a free pool entry is taken or a new
// one added.
int CliCursor::openPooled(int32_t kind) {
  DB_INSTANCE* inst = instance_;
  const VYRWCHAR* admin = profile_->autonomous_database(inst);
  if (!admin) admin = u"";
  CliConnection* entry = nullptr;
  if (kind == kCursorAutonomous || kind == kCursorTrace) {
    // The handle lives in the session while the entry is this cursor's, so several cursors can
    // have entries on the same connection.
    SQLHDBC* slot = kind == kCursorAutonomous ? &session_->autonomous : &session_->trace_connection;
    bool opened = false;
    if (!*slot) {
      int rc = profile_->open_connection(inst, stream_, slot);
      // A failed open may leave an allocated handle behind; freeing it and clearing the slot lets
      // the next cursor try again.
      if (rc != 0) {
        if (*slot) cli_->free_handle(SQL_HANDLE_DBC, *slot);
        *slot = SQL_NULL_HDBC;
        return rc;
      }
      opened = true;
    }
    entry = new (std::nothrow) CliConnection{};
    if (!entry) return QO_OUT_OF_MEMORY;
    entry->connection = *slot;
    entry->kind = kind;
    entry->session_stamp = profile_->identity_stamp(inst);
    entry->proxy_depth = profile_->impersonation_depth(inst);
    connection_ = entry;
    if (kind == kCursorAutonomous) {
      // Autocommit and the database are set once, by the cursor that opened the connection; later
      // cursors find them in place.
      if (opened) {
        session_->autonomous_number = ++session_->connection_counter;
        if (!SQL_SUCCEEDED(cli_->set_connect_attr(*slot, SQL_ATTR_AUTOCOMMIT, autonomous_autocommit(*profile_), SQL_IS_UINTEGER)))
          return failed(SQL_HANDLE_DBC, *slot, SQL_ERROR);
        if (admin[0] && vyr::core::wstr(admin) != vyr::core::wstr(session_->current_database))
          if (int rc = switchDatabase(inst, *slot, admin)) return rc;
      }
      entry->number = session_->autonomous_number;
      // When the profile names no database of its own for it, the connection counts as being in
      // the session's current one.
      vyr::core::wcopy(entry->database, kCliNameLen, admin[0] ? admin : session_->current_database);
    } else {
      vyr::core::wcopy(entry->database, kCliNameLen, session_->current_database);
    }
    if (opened) {
      // Nothing has been impersonated on a connection just opened, so the depth copied above is
      // put back to 0 before the identity is applied.
      entry->proxy_depth = 0;
      if (int rc = applyIdentity(entry)) return rc;
    }
  } else {
    // The first free entry will do, whatever role it had before: setUpConnection and
    // allocateStatement adjust identity, transaction and database.
    for (CliConnection* e = session_->pool; e; e = e->next)
      if (e->free) {
        entry = e;
        break;
      }
    if (!entry) {
      entry = new (std::nothrow) CliConnection{};
      if (!entry) return QO_OUT_OF_MEMORY;
      // The new entry goes to the head of the chain and stays in the pool after this cursor,
      // marked free.
      entry->number = ++session_->connection_counter;
      entry->next = session_->pool;
      session_->pool = entry;
    }
    entry->free = 0;
    entry->kind = kind;
    connection_ = entry;
    // Null for a new entry, and for one whose earlier open failed: such an entry stays in the pool
    // and is simply tried again.
    if (!entry->connection) {
      int rc = profile_->open_connection(inst, stream_, &entry->connection);
      if (rc != 0) {
        if (entry->connection) cli_->free_handle(SQL_HANDLE_DBC, entry->connection);
        entry->connection = SQL_NULL_HDBC;
        // The entry is made available again and taken off the cursor, so that a later close does
        // not commit or count a connection that was not opened.
        entry->free = 1;
        connection_ = nullptr;
        return rc;
      }
      entry->proxy_depth = 0;
      if (int rc2 = applyIdentity(entry)) return rc2;
      vyr::core::wcopy(entry->database, kCliNameLen, session_->current_database);
    }
  }
  // Counted before the remaining steps; releaseConnection counts a pooled entry down even if one
  // of them fails.
  ++session_->open_default_cursors;
  if (int rc = setUpConnection(entry, kind)) return rc;
  return allocateStatement(entry);
}

// Model 1: a new connection for this cursor, numbered, given the identity, placed in its database,
// and disconnected again when the cursor lets go of it.
int CliCursor::openOwnConnection(int32_t kind) {
  DB_INSTANCE* inst = instance_;
  const VYRWCHAR* admin = profile_->autonomous_database(inst);
  if (!admin) admin = u"";
  auto* entry = new (std::nothrow) CliConnection{};
  if (!entry) return QO_OUT_OF_MEMORY;
  entry->kind = kind;
  connection_ = entry;
  if (int rc = profile_->open_connection(inst, stream_, &entry->connection)) {
    if (entry->connection) cli_->free_handle(SQL_HANDLE_DBC, entry->connection);
    entry->connection = SQL_NULL_HDBC;
    MUB_print_vyrerr(profile_->log(inst), VYR_LOG_DIAG, "m_open_default_cursor Error (%d)\n", rc);
    return rc;
  }
  // Set as soon as the connection is open, before the steps that can fail, so that a half-prepared
  // one is still disconnected and counted down on release.
  entry->own_connection = 1;
  ++session_->open_default_cursors;
  entry->number = ++session_->connection_counter;
  if (int rc = applyIdentity(entry)) return rc;
  vyr::core::wcopy(entry->database, kCliNameLen, session_->current_database);
  // An autonomous connection gets the profile's autocommit choice and, when the profile names one,
  // a database of its own. Its new name is recorded so that later steps know where it is.
  if (kind == kCursorAutonomous) {
    if (!SQL_SUCCEEDED(cli_->set_connect_attr(entry->connection, SQL_ATTR_AUTOCOMMIT, autonomous_autocommit(*profile_),
                                          SQL_IS_UINTEGER)))
      return failed(SQL_HANDLE_DBC, entry->connection, SQL_ERROR);
    if (admin[0] && vyr::core::wstr(admin) != vyr::core::wstr(session_->current_database)) {
      if (int rc = switchDatabase(inst, entry->connection, admin)) return rc;
      vyr::core::wcopy(entry->database, kCliNameLen, admin);
    }
  }
  if (int rc = setUpConnection(entry, kind)) return rc;
  return allocateStatement(entry);
}

// Gives the connection back: the primary's statement is freed; model 2's pooled
// connection is committed and marked free; model 1's own connection is committed and
// disconnected. A failed commit is reported, and every handle is released all the same.
int CliCursor::releaseConnection() {
  CliConnection* entry = connection_;
  if (!entry) return 0;
  // Cleared at the start, so nothing that runs during the release can reach the entry through the
  // cursor or release it a second time.
  connection_ = nullptr;
  DB_INSTANCE* inst = instance_;
  if (entry->statement) {
    // The trace is told before the handle is freed, since a freed handle's value may be given out
    // again for another statement.
    profile_->trace_forget(inst, entry->statement);
    cli_->free_handle(SQL_HANDLE_STMT, entry->statement);
  }
  entry->statement = SQL_NULL_HSTMT;
  // A pooled entry stays in the instance's pool: it is committed and marked free below,
  // never freed here.
  bool pooled = false;
  // Looked for by entry, not by connection handle. An entry that failed before allocateStatement
  // has own_connection 0 but may sit in the pool, so the flag alone cannot decide.
  for (CliConnection* e = session_->pool; e && !pooled; e = e->next) pooled = e == entry;
  if (!entry->own_connection && !pooled) {
    delete entry;
    return 0;
  }
  int rc = 0;
  if (entry->connection) {
    // Closing commits what is pending on a connection apart from the primary. Work that must not
    // stay has to be undone with rollback() before the cursor is closed.
    SQLRETURN r = cli_->end_tran(SQL_HANDLE_DBC, entry->connection, SQL_COMMIT);
    if (!SQL_SUCCEEDED(r)) {
      rc = diagnose(SQL_HANDLE_DBC, entry->connection, entry->connection, kReportAlways);
    } else {
      ++session_->cursor_commit_count;
    }
  }
  count_down(&session_->open_default_cursors);
  if (pooled) {
    // Keeps its connection, identity stamp and database name, which the next user compares with
    // the session's.
    entry->free = 1;
  } else if (entry->kind == kCursorAutonomous && entry->connection == session_->autonomous) {
    delete entry;  // the autonomous and trace connections stay open
  } else if (entry->kind == kCursorTrace && entry->connection == session_->trace_connection) {
    delete entry;
  } else {
    if (entry->connection) {
      cli_->disconnect(entry->connection);
      cli_->free_handle(SQL_HANDLE_DBC, entry->connection);
    }
    delete entry;
    // Numbers go back only for connections really closed here; pooled and shared ones keep theirs.
    count_down(&session_->connection_counter);
  }
  return rc;
}

// Changes the database on a given connection or, with a null handle, on this cursor's statement.
// It records no names; that is left to the callers, who know whose database changed.
int CliCursor::switchDatabase(DB_INSTANCE* inst, SQLHDBC connection, const VYRWCHAR* database) {
  if (!profile_ && !attach(inst)) return QO_INVALID_POINTER;
  // The profile may settle the switch itself: a negative answer is an error, a positive one means
  // nothing is left to send and becomes 0. Zero goes on to the SQL text below.
  if (int rc = profile_->database_switch(inst, database)) return rc < 0 ? rc : 0;
  if (connection) return profile_->execute_on(inst, connection, profile_->use_database_text(database));
  if (!statement()) return 0;
  const std::u16string text = profile_->use_database_text(database);
  SQLRETURN r = cli_->exec_direct(statement(), reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.data())),
                               static_cast<SQLINTEGER>(text.size()));
  if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, statement(), r);
  // Closes whatever result the switch left, so the handle is free for the next statement.
  cli_->free_stmt(statement(), SQL_CLOSE);
  return 0;
}

int CliCursor::useDatabase(const VYRWCHAR* database) {
  if (!instance_ || !connection_) return QO_INVALID_POINTER;
  if (int rc = switchDatabase(instance_, SQL_NULL_HDBC, database)) return rc;
  // On the primary the whole session moves: the other connections compare their name with
  // current_database when they are next opened and follow. On a connection of the cursor's own
  // only its entry changes.
  if (!connection_->own_connection) {
    vyr::core::wcopy(session_->current_database, kCliNameLen, database);
    profile_->database_changed(instance_);
  }
  vyr::core::wcopy(connection_->database, kCliNameLen, database);
  return 0;
}

// A cursor on the primary commits the instance's transaction through the profile, not just its own
// work. On a connection that commits by itself there is nothing to do, and no call is made.
int CliCursor::commit() {
  if (!connection_) return 0;
  if (!connection_->own_connection) return profile_->commit_primary(instance_);
  if (connection_->kind == kCursorAutocommit ||
      (connection_->kind == kCursorAutonomous && profile_->autonomous_autocommit))
    return 0;
  SQLRETURN r = cli_->end_tran(SQL_HANDLE_DBC, connection_->connection, SQL_COMMIT);
  return SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_DBC, connection_->connection, r);
}

int CliCursor::rollback() {
  if (!connection_) return 0;
  // As with commit(), this undoes the instance's whole transaction when the cursor is on the
  // primary.
  if (!connection_->own_connection) return profile_->rollback_primary(instance_);
  SQLRETURN r = cli_->end_tran(SQL_HANDLE_DBC, connection_->connection, SQL_ROLLBACK);
  return SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_DBC, connection_->connection, r);
}

int CliCursor::executeImmediate(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql) {
  // A cursor that is already open keeps its connection and role; only a closed one is opened on
  // the primary.
  if (!connection_)
    if (int rc = openKind(inst, stream, kCursorPrimary)) return rc;
  stream_ = stream;
  return executeImmediate(inst, sql);
}

// Executes without preparing, so no parameters and no columns are described. SQL_NO_DATA, an
// UPDATE or DELETE that matched nothing, is a success and is remembered in no_data_.
int CliCursor::executeImmediate(DB_INSTANCE* inst, std::u16string_view sql) {
  no_data_ = false;
  if (!statement() || !attach(inst)) return QO_INVALID_POINTER;
  if (int rc = profile_->trace_before_execute(inst, statement(), sql)) return rc;
  // The view may point at constant text, while the call takes a writable pointer; with the length
  // passed, a terminator is not needed.
  const std::u16string text(sql);
  SQLRETURN r = cli_->exec_direct(statement(), reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.data())),
                               static_cast<SQLINTEGER>(text.size()));
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) return failed(SQL_HANDLE_STMT, statement(), r);
  no_data_ = r == SQL_NO_DATA;
  traceDirect(sql);
  return 0;
}

// Runs on a connection the caller keeps. The entry's own_connection stays 0, so closing frees the
// statement and leaves the connection open and uncommitted.
int CliCursor::executeOnConnection(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql) {
  closeStatement(true);
  stream_ = nullptr;
  if (!attach(inst)) return QO_DB_CONNECTION_LOST;
  auto* entry = new (std::nothrow) CliConnection{};
  if (!entry) return QO_OUT_OF_MEMORY;
  entry->connection = connection;
  connection_ = entry;
  SQLRETURN r = cli_->alloc_handle(SQL_HANDLE_STMT, connection, &entry->statement);
  if (!SQL_SUCCEEDED(r)) {
    entry->statement = SQL_NULL_HSTMT;
    MUB_print_vyrerr(profile_->log(inst), VYR_LOG_ERROR, "ExecDirect ODBC Open Error (%d).\n", int(r));
    return failed(SQL_HANDLE_DBC, connection, r);
  }
  state_ |= 1;
  // With connection_ already set, prepare stays on it and the role named here is not used.
  if (int rc = prepare(inst, nullptr, sql, kCursorPrimary)) return rc;
  return execute();
}

int cli_execute_direct_on_connection(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql) {
  return cli_execute_direct_on_connection(inst, nullptr, connection, sql);
}

// Works without a cursor: a temporary statement that is freed on success and on failure alike,
// after the diagnostic has been read from it. Finding no row counts as success. With a stream the
// failure is reported to it too.
int cli_execute_direct_on_connection(DB_INSTANCE* inst, DB_STREAM* stream, SQLHDBC connection,
                                     std::u16string_view sql) {
  const CliProfile* profile = cli_profile();
  const int report = stream ? kReportAlways | kReportToStream : kReportAlways;
  if (!profile) return QO_DB_CONNECTION_LOST;
  const CliCalls& cli = profile->calls(inst);
  vyr::common::CursorError record;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLRETURN r = cli.alloc_handle(SQL_HANDLE_STMT, connection, &st);
  if (!SQL_SUCCEEDED(r))
    return profile->diagnose(inst, stream, SQL_HANDLE_DBC, connection, connection, report, &record);
  const std::u16string text(sql);
  r = cli.exec_direct(st, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.data())),
                     static_cast<SQLINTEGER>(text.size()));
  int rc = 0;
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
    rc = profile->diagnose(inst, stream, SQL_HANDLE_STMT, st, connection, report, &record);
  } else {
    profile->trace_direct(inst, sql, 0);
  }
  cli.free_handle(SQL_HANDLE_STMT, st);
  return rc;
}

// Zero means no limit in ODBC. The limit belongs to the statement handle: without one nothing is
// set or remembered, and a handle from renewStatement starts without it.
int CliCursor::setQueryTimeout(int32_t seconds) {
  if (!statement()) return 0;
  SQLRETURN r = cli_->set_stmt_attr(statement(), SQL_ATTR_QUERY_TIMEOUT, attr_number(SQLULEN(seconds)), SQL_IS_UINTEGER);
  return SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_STMT, statement(), r);
}

// Answers an ODBC code, not a product code. It steps over the remaining results until the driver
// says there are none or fails, because output parameters are certain to be filled only after the
// last result.
int CliCursor::flushResults() {
  if (!statement()) return SQL_NO_DATA;
  SQLRETURN r;
  do {
    r = cli_->more_results(statement());
  } while (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO);
  result_open_ = false;
  return r;
}

int CliCursor::closeResult() {
  // Closes just an open result; the statement stays prepared and can be executed again.
  if (result_open_ && statement()) cli_->free_stmt(statement(), SQL_CLOSE);
  result_open_ = false;
  return 0;
}

// ---- preparing -------------------------------------------------------------------------

int CliCursor::prepare(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int32_t kind) {
  // An open cursor stays on its connection whatever `kind` says; the role counts only when a
  // connection must be found first.
  if (!connection_) {
    if (int rc = openKind(inst, stream, kind)) return rc;
  } else {
    closeStatement(false);
  }
  if (!attach(inst)) return QO_DB_CONNECTION_LOST;
  stream_ = stream;
  // Before the prepare, since the attributes of an updatable cursor have to be on the handle when
  // the statement is prepared.
  if (int rc = applyUpdatable()) return rc;
  const std::u16string text(sql);
  SQLRETURN r = cli_->prepare(statement(), reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.data())),
                            static_cast<SQLINTEGER>(text.size()));
  if (!SQL_SUCCEEDED(r)) {
    // Only a DBMS error or a syntax error becomes the extended error: callers probe
    // with a prepare (a missing table, say).
    return diagnose(SQL_HANDLE_STMT, statement(), connection_->connection, kReportDbmsOrSyntax | kReportToStream);
  }
  // Tells a later applyUpdatable that this handle has been prepared and must be replaced before it
  // can take those attributes.
  handle_prepared_ = true;
  if (int rc = profile_->trace_record(inst, sql, statement(), connection_->kind)) return rc;
  described_ = true;
  // Columns are read now so that the caller can ask for them before executing. A statement that
  // yields none answers QO_NOTHING_TO_DESCRIBE, which is no error here. Parameters wait until the
  // first setter asks for them.
  if (!starts_with_dml(sql)) {
    int rc = describeSelect();
    if (rc != 0 && rc != QO_NOTHING_TO_DESCRIBE) return rc;
  }
  state_ |= 2;
  return 0;
}

int CliCursor::prepareOnPrimary(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql) {
  return prepare(inst, stream, sql, kCursorPrimary);
}

int CliCursor::prepareAndExecute(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int32_t kind) {
  if (int rc = prepare(inst, stream, sql, kind)) return rc;
  return execute();
}

int CliCursor::prepareAndExecuteRowset(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int32_t kind,
                                      int32_t rowset) {
  if (int rc = prepare(inst, stream, sql, kind)) return rc;
  return executeRowset(rowset);
}

int CliCursor::prepareAndExecuteDefault(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql) {
  return prepareAndExecute(inst, stream, sql, kCursorDefault);
}

// The pairs are client type and size, for input markers only; columns are described at once.
int CliCursor::prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                                const int32_t* pairs) {
  return prepareBound(inst, stream, sql, count, pairs, 2, false, kCursorOwnTrans, 2);
}

int CliCursor::openAndPrepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                                       int16_t count, const int32_t* pairs, int32_t kind) {
  return prepareBound(inst, stream, sql, count, pairs, 2, false, kind, 2);
}

// With result_set false nothing is described, and execution then fetches no row. With true the
// columns are read after the first execution.
int CliCursor::prepareParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                            const int32_t* pairs, bool result_set) {
  return prepareBound(inst, stream, sql, count, pairs, 2, false, kCursorOwnTrans, result_set ? 1 : 0);
}

int CliCursor::prepareParamsKind(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                                const int32_t* pairs, bool result_set, int32_t kind) {
  return prepareBound(inst, stream, sql, count, pairs, 2, false, kind, result_set ? 1 : 0);
}

// As prepareParams, but marker 1 of the SQL is the returned integer, so the caller's first pair
// belongs to the second marker.
int CliCursor::prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                          const int32_t* pairs, bool result_set) {
  return prepareBound(inst, stream, sql, count, pairs, 2, true, kCursorOwnTrans, result_set ? 1 : 0);
}

// The third number of a triple is the direction. Nothing is described, so this is for calls whose
// outcome is in their parameters.
int CliCursor::prepareCallWithDirections(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                                        int16_t count, const int32_t* triples, int32_t kind) {
  return prepareBound(inst, stream, sql, count, triples, 3, false, kind, 0);
}

int CliCursor::prepareCallReturningWithDirections(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                                                  int16_t count, const int32_t* triples, int32_t kind) {
  return prepareBound(inst, stream, sql, count, triples, 3, true, kind, 0);
}

// The face's markers as (client type, size, direction) triples.
namespace {
// The order type, size, direction is the one prepareBound reads at a width of 3.
std::vector<int32_t> param_triples(std::span<const vyr::common::CursorParam> params) {
  std::vector<int32_t> triples;
  triples.reserve(params.size() * 3);
  for (const vyr::common::CursorParam& p : params) {
    triples.push_back(p.type);
    triples.push_back(p.size);
    triples.push_back(int32_t(p.direction));
  }
  return triples;
}
}  // namespace

int CliCursor::prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                                 std::span<const vyr::common::CursorParam> params, vyr::common::CursorRole role) {
  // prepareBound counts markers in 16 bits; a larger number would wrap around in the cast below.
  if (params.size() > size_t(INT16_MAX)) return QO_INVALID_PARAM_VALUE;
  const std::vector<int32_t> triples = param_triples(params);
  return prepareBound(inst, stream, sql, int16_t(params.size()), triples.data(), 3, false, int32_t(role), 2);
}

int CliCursor::prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                           std::span<const vyr::common::CursorParam> params, bool returns_value,
                           vyr::common::CursorRole role) {
  if (params.size() > size_t(INT16_MAX)) return QO_INVALID_PARAM_VALUE;
  const std::vector<int32_t> triples = param_triples(params);
  // Described at the first execution, as a procedure's result columns may not be known before it
  // has run.
  return prepareBound(inst, stream, sql, int16_t(params.size()), triples.data(), 3, returns_value, int32_t(role), 1);
}

// Prepares with parameters the caller describes. `spec` holds `width` numbers per marker: type and
// size, and the direction when width is 3. describe_when says when the columns are read: 2 right
// after the prepare, 1 after the first execution, 0 not at all.
int CliCursor::prepareBound(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                           const int32_t* spec, int width, bool return_value, int32_t kind, int describe_when) {
  // First, because it clears params_ and the array size, which the lines below build anew.
  closeStatement(false);
  stream_ = stream;
  if (!connection_)
    if (int rc = openKind(inst, stream, kind)) return rc;
  if (!attach(inst)) return QO_DB_CONNECTION_LOST;
  if (int rc = applyUpdatable()) return rc;
  return_value_ = return_value;
  // The returned value takes place 0 in params_. param() shifts the caller's numbers by one for
  // it, so callers keep counting their own markers from 1.
  if (return_value) {
    ParamDesc p;
    defineParameter(&p, DB_CT_INTEGER, 0);
    p.direction = SQL_PARAM_OUTPUT;
    has_output_ = true;
    params_.push_back(p);
  }
  for (int16_t i = 0; i < count; ++i) {
    ParamDesc p;
    if (int rc = defineParameter(&p, spec[i * width], spec[i * width + 1])) return rc;
    if (width == 3) {
      const int32_t direction = spec[i * width + 2];
      // A direction that is neither output nor input-output counts as input. has_output_ makes
      // executeEx run through the results before the values are read.
      p.direction = direction == kParamOutput        ? SQL_PARAM_OUTPUT
                    : direction == kParamInputOutput ? SQL_PARAM_INPUT_OUTPUT
                                                     : SQL_PARAM_INPUT;
      if (p.direction != SQL_PARAM_INPUT) has_output_ = true;
    }
    params_.push_back(p);
  }
  // Stops param() from asking the driver for types the caller has already given.
  params_described_ = true;
  // The layout must precede the binding, which hands the driver addresses inside the buffer
  // allocated here.
  if (int rc = layoutParameters()) return rc;
  if (int rc = bindParameters()) return rc;
  const std::u16string text(sql);
  SQLRETURN r = cli_->prepare(statement(), reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.data())),
                            static_cast<SQLINTEGER>(text.size()));
  if (!SQL_SUCCEEDED(r)) {
    return diagnose(SQL_HANDLE_STMT, statement(), connection_->connection, kReportDbmsOrSyntax | kReportToStream);
  }
  handle_prepared_ = true;
  if (int rc = profile_->trace_record(inst, sql, statement(), connection_->kind)) return rc;
  if (describe_when == 2) {
    described_ = true;
    if (!starts_with_dml(sql)) {
      int rc = describeSelect();
      if (rc != 0 && rc != QO_NOTHING_TO_DESCRIBE) return rc;
    }
    state_ |= 2;
  } else if (describe_when == 1) {
    describe_when_ = 1;
  } else {
    described_ = true;
  }
  return 0;
}

// ---- parameters ------------------------------------------------------------------------

int CliCursor::defineParameter(ParamDesc* p, int32_t client_type, int32_t size) {
  // At least 1, as text of length 0 is no valid column size.
  const SQLULEN text_size = size > 0 ? SQLULEN(size) : 1;
  switch (client_type) {
    case DB_CT_SMALLINT: *p = {SQL_SMALLINT, SQL_C_SSHORT, 2}; p->slot = 2; break;
    // The braces hold SQL type, C type and column size, for dates also the fraction digits; the
    // slot is the bytes kept per row.
    case DB_CT_INTEGER: *p = {SQL_INTEGER, SQL_C_SLONG, 4}; p->slot = 4; break;
    case DB_CT_FLOAT: *p = {SQL_REAL, SQL_C_FLOAT, 4}; p->slot = 4; break;
    case DB_CT_DOUBLE: *p = {SQL_DOUBLE, SQL_C_DOUBLE, 8}; p->slot = 8; break;
    case DB_CT_STRING:
    // One byte more than the size, for the terminator setString writes.
    case DB_CT_UUID: *p = {SQL_VARCHAR, SQL_C_CHAR, text_size}; p->slot = text_size + 1; break;
    case DB_CT_BLOB:
    case DB_CT_SHAPE: *p = {SQL_VARBINARY, SQL_C_BINARY, 0}; p->long_value = true; break;
    case DB_CT_DATE:
      *p = {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, kTimestampColumnSize, kTimestampDigits};
      p->slot = 16;
      break;
    case DB_CT_XML: *p = {profile_->xml_type ? profile_->xml_type : SQLSMALLINT(SQL_LONGVARBINARY), SQL_C_BINARY, 0}; p->long_value = true; break;
    case DB_CT_INT64: *p = {SQL_BIGINT, SQL_C_SBIGINT, 8}; p->slot = 8; break;
    case DB_CT_CLOB: *p = {SQL_LONGVARCHAR, SQL_C_BINARY, 1}; p->long_value = true; break;
    case DB_CT_NSTRING:
      *p = {SQL_WVARCHAR, SQL_C_WCHAR, text_size};
      // Twice the room the size asks for, with terminator: 10 characters get 44 bytes where 10
      // units and a null take 22.
      p->slot = text_size * 4 + 4;
      // Without a size, under a profile that wants it so, the value is bound with its real length
      // by setWString.
      p->unsized = size <= 0 && profile_->texts_unsized;
      break;
    case DB_CT_NCLOB: *p = {SQL_WLONGVARCHAR, SQL_C_BINARY, 1}; p->long_value = true; break;
    default: return QO_INVALID_PARAM_VALUE;
  }
  p->direction = SQL_PARAM_INPUT;
  return 0;
}

// The row-wise layout: per parameter its value slot (a multiple of 8 bytes), the 8-byte
// indicator and 8 spare bytes; a long one a pointer, indicator, length and capacity.
int CliCursor::layoutParameters() {
  // An INTEGER followed by a BLOB: value at 0, indicator at 8, next parameter at 24; the long one
  // has its pointer at 24, indicator at 32, length at 40, capacity at 48. The row is 56 bytes, so
  // row 1 starts at 56.
  size_t offset = 0;
  has_data_at_exec_ = false;
  for (ParamDesc& p : params_) {
    p.value_offset = offset;
    if (p.long_value) {
      p.indicator_offset = offset + 8;
      p.length_offset = offset + 16;
      p.capacity_offset = offset + 24;
      offset += 32;
      has_data_at_exec_ = true;
    } else {
      p.indicator_offset = offset + round_up8(p.slot);
      offset = p.indicator_offset + 16;
    }
  }
  param_row_size_ = offset;
  try {
    // The vectors may move here, so addresses given to the driver earlier are void and
    // bindParameters has to follow. Values and set marks are emptied with them.
    param_buffer_.assign(param_row_size_ * array_size_, 0);
    row_buffers_.assign(params_.size() * array_size_, {});
    set_.assign(params_.size() * array_size_, 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

unsigned char* CliCursor::paramSlot(const ParamDesc& p, int32_t row) {
  return param_buffer_.data() + size_t(row) * param_row_size_ + p.value_offset;
}

// Alignment holds because offsets and row size are multiples of 8.
SQLLEN* CliCursor::paramIndicator(const ParamDesc& p, int32_t row) {
  return reinterpret_cast<SQLLEN*>(param_buffer_.data() + size_t(row) * param_row_size_ + p.indicator_offset);
}

// Binds parameter i, counted from 0, to its slot in row 0. For arrays the driver reaches the later
// rows by adding the row size, so one binding serves the whole array.
int CliCursor::bindParameter(size_t i) {
  ParamDesc& p = params_[i];
  const auto number = static_cast<SQLUSMALLINT>(i + 1);
  SQLRETURN r;
  if (p.long_value && array_size_ > 1) {
    // Sent at execution; the token is the row-0 pointer slot, which the driver hands
    // back moved by the row.
    r = cli_->bind_parameter(statement(), number, p.direction, p.c_type, p.sql_type, p.column_size, 0, paramSlot(p, 0), 0,
                         paramIndicator(p, 0));
  } else if (p.long_value) {
    // A binding to hold the place: setBlob and setNClob bind the marker again to the real data
    // once it is known.
    r = cli_->bind_parameter(statement(), number, p.direction, p.c_type, p.sql_type,
                         p.sql_type == SQL_VARBINARY ? 0 : 1, 0, paramSlot(p, 0), 1, paramIndicator(p, 0));
  } else {
    const bool is_number = p.sql_type == SQL_SMALLINT || p.sql_type == SQL_INTEGER || p.sql_type == SQL_REAL ||
                           p.sql_type == SQL_DOUBLE || p.sql_type == SQL_BIGINT;
    // Some drivers want size and capacity 0 for numbers, or for text without a size. Otherwise the
    // capacity is the slot rounded up to 8 bytes, the distance from value to indicator.
    const bool unsized = (is_number && profile_->numbers_unsized) || p.unsized;
    r = cli_->bind_parameter(statement(), number, p.direction, p.c_type, p.sql_type,
                             unsized ? 0 : p.column_size, p.digits, paramSlot(p, 0),
                             unsized ? 0 : SQLLEN(p.indicator_offset - p.value_offset), paramIndicator(p, 0));
  }
  return SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_STMT, statement(), r);
}

int CliCursor::bindParameters() {
  for (size_t i = 0; i < params_.size(); ++i)
    if (int rc = bindParameter(i)) return rc;
  return 0;
}

// Parameters of a statement prepared without types, as the driver describes them.
int CliCursor::describeParameters() {
  // Runs at the first setter of a statement prepared without types. The driver's answer chooses a
  // form that the setters can fill, not the exact type: character columns are bound wide, decimals
  // as the smallest number that holds them.
  SQLSMALLINT count = 0;
  SQLRETURN r = cli_->num_params(statement(), &count);
  if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, statement(), r);
  params_.clear();
  for (SQLSMALLINT n = 1; n <= count; ++n) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    r = cli_->describe_param(statement(), SQLUSMALLINT(n), &type, &size, &digits, &nullable);
    if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, statement(), r);
    ParamDesc p;
    p.nullable = nullable;
    // Sets column size and slot to the same number; text, timestamps and GUIDs correct the column
    // size afterwards.
    auto fixed = [&](SQLSMALLINT sql, SQLSMALLINT c, size_t slot) {
      p.sql_type = sql;
      p.c_type = c;
      p.column_size = slot;
      p.slot = slot;
    };
    switch (dbms_type(*profile_, type)) {
      case SQL_CHAR:
      case SQL_VARCHAR:
        // Up to 4000 characters have a slot in the row; a larger or unknown size is treated as
        // long text, whose buffer is bound when the value is set.
        if (size >= 1 && size <= 4000) {
          fixed(SQL_WVARCHAR, SQL_C_WCHAR, size * 4 + 4);
          p.column_size = size;
        } else {
          p.sql_type = SQL_WLONGVARCHAR;
          p.c_type = SQL_C_WCHAR;
          p.long_value = true;
        }
        break;
      case SQL_NUMERIC:
      case SQL_DECIMAL:
        // By digits without a fraction: four fit 16 bits (9999), nine fit 32 bits (999,999,999)
        // and eighteen fit 64 bits. With a fraction, up to six digits go as float and more as
        // double.
        if (digits == 0 && size <= 4) fixed(SQL_SMALLINT, SQL_C_SSHORT, 2);
        else if (digits == 0 && size <= 9) fixed(SQL_INTEGER, SQL_C_SLONG, 4);
        else if (digits == 0 && size <= 18) fixed(SQL_BIGINT, SQL_C_SBIGINT, 8);
        else if (digits < 0 || size > 6) fixed(SQL_DOUBLE, SQL_C_DOUBLE, 8);
        else fixed(SQL_REAL, SQL_C_FLOAT, 4);
        break;
      case SQL_INTEGER: fixed(SQL_INTEGER, SQL_C_SLONG, 4); break;
      case SQL_SMALLINT:
      case SQL_BIT:
      case SQL_TINYINT: fixed(SQL_SMALLINT, SQL_C_SSHORT, 2); break;
      case SQL_REAL: fixed(SQL_REAL, SQL_C_FLOAT, 4); break;
      case SQL_FLOAT:
      case SQL_DOUBLE: fixed(SQL_DOUBLE, SQL_C_DOUBLE, 8); break;
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIMESTAMP:
      case kDbmsTime2:
        fixed(SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 16);
        p.column_size = kTimestampColumnSize;
        p.digits = digits;
        break;
      case kDbmsXml:
      case kDbmsUdt:
      case kDbmsBlob:
      case SQL_BINARY:
      case SQL_VARBINARY:
      case SQL_LONGVARBINARY:
        // The driver's own number is kept, not the internal one the switch ran on, because it goes
        // back to the driver when binding.
        p.sql_type = type;
        p.c_type = SQL_C_BINARY;
        p.long_value = true;
        break;
      case SQL_GUID:
        fixed(SQL_VARCHAR, SQL_C_CHAR, kGuidSlot);
        p.column_size = 38;
        break;
      case SQL_LONGVARCHAR:
      case SQL_WLONGVARCHAR:
      case kDbmsClob:
      case kDbmsDbclob:
        p.sql_type = type;
        p.c_type = SQL_C_WCHAR;
        p.long_value = true;
        break;
      case SQL_WCHAR:
      case SQL_WVARCHAR:
        if (size > 0) {
          fixed(SQL_WVARCHAR, SQL_C_WCHAR, size * 4 + 4);
          p.column_size = size;
        } else {
          p.sql_type = SQL_WLONGVARCHAR;
          p.c_type = SQL_C_WCHAR;
          p.long_value = true;
        }
        break;
      case SQL_BIGINT: fixed(SQL_BIGINT, SQL_C_SBIGINT, 8); break;
      default:
        MUB_print_vyrerr(profile_->log(instance_), VYR_LOG_ERROR,
                         "S_allocate_input_bindings::Error binding DBMS type = %d\n", int(type));
        // An incomplete list is dropped and params_described_ stays false, so no setter can write
        // through it.
        params_.clear();
        return QO_INVALID_DATA_TYPE;
    }
    params_.push_back(p);
  }
  params_described_ = true;
  if (int rc = layoutParameters()) return rc;
  return bindParameters();
}

// Finds the parameter for a caller's number, describing the statement first when needed. Null
// comes with the reason in *rc.
CliCursor::ParamDesc* CliCursor::param(int index, int* rc) {
  *rc = 0;
  if (!statement()) {
    *rc = QO_INVALID_POINTER;
    return nullptr;
  }
  if (!params_described_ && (*rc = describeParameters()) != 0) return nullptr;
  // The index is tested separately below because with a returned value a 0 would lead to place 0,
  // the return slot, instead of wrapping to a huge number.
  const size_t at = size_t(index) - 1 + (return_value_ ? 1 : 0);
  if (index < 1 || at >= params_.size()) {
    *rc = QO_INVALID_PARAM_VALUE;
    return nullptr;
  }
  return &params_[at];
}

// Zero and negative numbers change nothing. Preparing sets the size back to 1, so it is called
// after the prepare and before the rows are filled: values already set are erased.
int CliCursor::setArraySize(int32_t rows) {
  if (rows <= 0) return 0;
  array_size_ = uint32_t(rows);
  // No parameters known yet: the size is remembered, and layoutParameters uses it when the driver
  // has described them.
  if (param_buffer_.empty() && params_.empty()) return 0;
  try {
    param_buffer_.assign(param_row_size_ * array_size_, 0);
    row_buffers_.assign(params_.size() * array_size_, {});
    set_.assign(params_.size() * array_size_, 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // The buffer may have moved, so the driver needs the new addresses.
  return bindParameters();
}

// Advances to the next parameter row; a full array (or a single row) is executed first.
// Setters write row 0 while no row is current.
int CliCursor::nextParamRow() {
  // With an array of 3, two calls move to rows 1 and 2 and the third executes all three rows.
  // executeEx then clears the current row, so the next setter begins at row 0 again.
  const int32_t row = current_param_row_ < 0 ? 0 : current_param_row_;
  if (array_size_ <= 1 || row + 1 >= int32_t(array_size_)) {
    current_param_row_ = row;
    int rc = executeEx(1, nullptr);
    // A statement that changed nothing, or a query without rows, is no failure while filling rows.
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }
  current_param_row_ = row + 1;
  return 0;
}

// Start of a setter: finds the parameter or returns from the calling function, chooses the row,
// and marks the marker as set. It declares p's name, param_rc and row, so it can stand once in a
// scope. The mark is made before the value is checked.
#define CLI_PARAM_OR_RETURN(p, index)  \
  int param_rc = 0;                    \
  ParamDesc* p = param(index, &param_rc); \
  if (!p) return param_rc;             \
  row_set_ = true;                     \
  const int32_t row = current_param_row_ < 0 ? 0 : current_param_row_; \
  markSet(*p, row)

// Copies two bytes with no conversion, so the parameter must have been declared with this type;
// setInt and setInt64 work the same way with their widths. An indicator of 0 means "not null" for
// fixed types.
int CliCursor::setShort(int index, int null, int16_t value) {
  CLI_PARAM_OR_RETURN(p, index);
  if (!null) std::memcpy(paramSlot(*p, row), &value, sizeof value);
  *paramIndicator(*p, row) = null ? SQL_NULL_DATA : 0;
  return 0;
}

int CliCursor::setInt(int index, int null, int32_t value) {
  CLI_PARAM_OR_RETURN(p, index);
  if (!null) std::memcpy(paramSlot(*p, row), &value, sizeof value);
  *paramIndicator(*p, row) = null ? SQL_NULL_DATA : 0;
  return 0;
}

// The bits are kept: 4294967295 is stored as -1, and getUInt turns an INTEGER column's -1 back.
int CliCursor::setUInt(int index, int null, uint32_t value) {
  return setInt(index, null, static_cast<int32_t>(value));
}

int CliCursor::setInt64(int index, int null, int64_t value) {
  CLI_PARAM_OR_RETURN(p, index);
  if (!null) std::memcpy(paramSlot(*p, row), &value, sizeof value);
  *paramIndicator(*p, row) = null ? SQL_NULL_DATA : 0;
  return 0;
}

int CliCursor::setUInt64(int index, int null, uint64_t value) {
  return setInt64(index, null, static_cast<int64_t>(value));
}

int CliCursor::setFloat(int index, int null, float value) {
  CLI_PARAM_OR_RETURN(p, index);
  if (!null) {
    // A parameter described as double has an 8-byte slot; writing the 4 bytes of a float there
    // would be read as another number.
    if (p->sql_type == SQL_DOUBLE) {
      const double wide = value;
      std::memcpy(paramSlot(*p, row), &wide, sizeof wide);
    } else {
      std::memcpy(paramSlot(*p, row), &value, sizeof value);
    }
  }
  *paramIndicator(*p, row) = null ? SQL_NULL_DATA : 0;
  return 0;
}

int CliCursor::setDouble(int index, int null, double value) {
  CLI_PARAM_OR_RETURN(p, index);
  // NaN has no SQL value and is stored as NULL.
  if (null || std::isnan(value)) {
    *paramIndicator(*p, row) = SQL_NULL_DATA;
    return 0;
  }
  // A BIGINT slot takes the whole part, so 2.9 becomes 2. Infinity and numbers beyond 64 bits are
  // refused.
  if (p->sql_type == SQL_BIGINT) {
    int64_t whole = 0;
    if (!double_to_int64(value, &whole)) return QO_INVALID_PARAM_VALUE;
    std::memcpy(paramSlot(*p, row), &whole, sizeof whole);
  } else {
    std::memcpy(paramSlot(*p, row), &value, sizeof value);
  }
  *paramIndicator(*p, row) = 0;
  return 0;
}

int CliCursor::setString(int index, int null, const char* value) {
  CLI_PARAM_OR_RETURN(p, index);
  if (null || !value) {
    *paramIndicator(*p, row) = SQL_NULL_DATA;
    return 0;
  }
  if (p->c_type == SQL_C_WCHAR && !p->long_value) {
    // A parameter the driver described as text is bound wide.
    const std::u16string wide = vyr::core::widen(value);
    // The recursion ends there: setWString copies or binds the wide form before the local string
    // goes out of scope.
    return setWString(index, 0, wide.c_str());
  }
  // A value longer than its marker is refused, never cut: a cut value is stored wrong
  // or compares equal to a row it does not name.
  const size_t n = std::strlen(value);
  // Compared in bytes of the narrow text. The slot has one byte more than this limit, for the
  // terminator.
  if (n > size_t(p->column_size)) return QO_NAME_TOO_LONG;
  auto* out = reinterpret_cast<char*>(paramSlot(*p, row));
  std::memcpy(out, value, n);
  out[n] = 0;
  *paramIndicator(*p, row) = SQL_NTS;
  return 0;
}

// Wide text goes one of four ways: bound from a copy of its own when it does not fit its marker,
// sent as long text, made narrow for a VARCHAR marker, or copied into the slot.
int CliCursor::setWString(int index, int null, const VYRWCHAR* value) {
  CLI_PARAM_OR_RETURN(p, index);
  const size_t i = size_t(p - params_.data());
  // Limited to single rows, since an array shares one binding among its rows and cannot bind one
  // of them elsewhere.
  if (p->sql_type == SQL_WVARCHAR && array_size_ <= 1 && (profile_->text_fits_value || p->unsized)) {
    const size_t units = null || !value ? 0 : vyr::core::wlen(value);
    if (!null && value && (units > size_t(p->column_size) || p->unsized)) {
      // A buffer per marker, as the driver reads it at execution, after this call has returned.
      // Growing the outer vector moves the inner ones without moving their contents, so addresses
      // bound for other markers stay valid.
      if (face_values_.size() < size_t(index)) face_values_.resize(size_t(index));
      std::vector<unsigned char>& copy = face_values_[size_t(index) - 1];
      copy.assign(reinterpret_cast<const unsigned char*>(value),
                  reinterpret_cast<const unsigned char*>(value + units + 1));
      SQLLEN* indicator = paramIndicator(*p, 0);
      *indicator = SQL_NTS;
      // Remembers that the driver points outside the row buffer, so that a later value that fits
      // binds the slot again; otherwise the driver would send the old copy.
      p->own_copy = true;
      SQLRETURN r = cli_->bind_parameter(statement(), SQLUSMALLINT(i + 1), p->direction, SQL_C_WCHAR, SQL_WVARCHAR,
                                         p->unsized ? 0 : SQLULEN(units), 0, copy.data(), SQLLEN(copy.size()),
                                         indicator);
      return SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_STMT, statement(), r);
    }
    if (p->own_copy && !p->unsized) {
      // Back to its slot.
      p->own_copy = false;
      if (int rc = bindParameter(i)) return rc;
    }
  }
  if (null || !value) {
    *paramIndicator(*p, row) = SQL_NULL_DATA;
    return 0;
  }
  if (p->sql_type == SQL_WLONGVARCHAR)
    return setNClob(index, 0, static_cast<int32_t>(vyr::core::wlen(value) * 2), value);
  if (p->sql_type == SQL_VARCHAR) {
    // The length is checked after the conversion, because the limit applies to the narrow bytes.
    const std::string narrow = vyr::core::narrow(value);
    if (narrow.size() > size_t(p->column_size)) return QO_NAME_TOO_LONG;
    auto* out = reinterpret_cast<char*>(paramSlot(*p, row));
    const size_t n = narrow.size();
    std::memcpy(out, narrow.data(), n);
    out[n] = 0;
  } else {
    const size_t n = vyr::core::wlen(value);
    // Counted in UTF-16 units, so a character outside the basic plane counts twice.
    if (n > size_t(p->column_size)) return QO_NAME_TOO_LONG;
    auto* out = reinterpret_cast<VYRWCHAR*>(paramSlot(*p, row));
    std::memcpy(out, value, n * sizeof(VYRWCHAR));
    out[n] = 0;
  }
  *paramIndicator(*p, row) = SQL_NTS;
  return 0;
}

int CliCursor::setDate(int index, int null, const vyr::common::CursorTime* value) {
  // The cast picks the overload for ODBC's form; a plain nullptr would fit both.
  if (null || !value) return setDate(index, 1, static_cast<const SQL_TIMESTAMP_STRUCT*>(nullptr));
  const SQL_TIMESTAMP_STRUCT d = to_timestamp(*value);
  return setDate(index, 0, &d);
}

// Keeps a copy, so the caller's bytes may go after the call; the pointer form below binds the
// caller's memory instead.
int CliCursor::setBlob(int index, int null, std::span<const unsigned char> value) {
  if (value.size() > size_t(INT32_MAX)) return QO_INVALID_PARAM_VALUE;
  // The single-row form binds the caller's bytes (a long text's made narrow in place):
  // the face's go through a copy per marker, kept until the next value.
  if (index < 1) return QO_INVALID_PARAM_VALUE;
  if (face_values_.size() < size_t(index)) face_values_.resize(size_t(index));
  std::vector<unsigned char>& copy = face_values_[size_t(index) - 1];
  copy.assign(value.begin(), value.end());
  copy.push_back(0);  // an empty value is still a value, not NULL
  // The size passed leaves out the added byte; it is there only so that the pointer of an empty
  // value is not null.
  return setBlob(index, null, int32_t(value.size()), null ? nullptr : copy.data());
}

int CliCursor::setNClob(int index, int null, std::u16string_view value) {
  // Half the 32-bit range, because the length is passed on in bytes, two for each unit.
  if (value.size() > size_t(INT32_MAX / 2)) return QO_INVALID_PARAM_VALUE;
  if (index < 1) return QO_INVALID_PARAM_VALUE;
  if (face_values_.size() < size_t(index)) face_values_.resize(size_t(index));
  std::vector<unsigned char>& copy = face_values_[size_t(index) - 1];
  copy.assign(reinterpret_cast<const unsigned char*>(value.data()),
              reinterpret_cast<const unsigned char*>(value.data() + value.size()));
  // Room for a wide terminator; the length handed on does not include it.
  copy.resize(copy.size() + 2, 0);
  return setNClob(index, null, int32_t(value.size() * 2), null ? nullptr : reinterpret_cast<const VYRWCHAR*>(copy.data()));
}

int CliCursor::setDate(int index, int null, const SQL_TIMESTAMP_STRUCT* value) {
  CLI_PARAM_OR_RETURN(p, index);
  if (null || !value) {
    *paramIndicator(*p, row) = SQL_NULL_DATA;
    return 0;
  }
  // The profile knows the range of the DBMS's date type and the digits of this parameter; a date
  // outside is refused before the driver sees it.
  if (!profile_->date_in_range(*value, p->digits)) return QO_DATE_OUT_OF_RANGE;
  std::memcpy(paramSlot(*p, row), value, sizeof *value);
  *paramIndicator(*p, row) = 0;
  return 0;
}

// A single row binds the caller's memory, which must stay unchanged until execution. A row of an
// array is copied into a buffer of its own, since the one binding covers all rows and the bytes
// are asked for during execution.
int CliCursor::setBlob(int index, int null, int32_t size, void* data) {
  CLI_PARAM_OR_RETURN(p, index);
  if (!p->long_value) return QO_INVALID_PARAM_VALUE;
  if (null || !data) size = 0;
  if (size < 0) return QO_INVALID_PARAM_VALUE;
  // Long text goes to the DBMS narrow: the wide value becomes narrow text of at most
  // half its bytes.
  std::string narrow;
  if (!null && data && p->sql_type == SQL_LONGVARCHAR) {
    // The size is in bytes of wide text, so half of it is the number of characters: 10 bytes are 5
    // characters and give at most 5 narrow bytes.
    narrow = vyr::core::narrow(std::u16string_view(static_cast<const VYRWCHAR*>(data), size_t(size) / 2));
    if (narrow.size() > size_t(size) / 2) narrow.resize(size_t(size) / 2);
    size = static_cast<int32_t>(narrow.size());
  }
  const size_t at = size_t(row) * params_.size() + size_t(p - params_.data());
  if (array_size_ <= 1) {
    // Written over the wide text in place, so the caller's buffer is changed by the call.
    if (!narrow.empty()) std::memcpy(data, narrow.data(), narrow.size());
    // These types are bound with column size 0, the others with the size of the value; a NULL is
    // bound with 1.
    const bool sized_zero = (profile_->xml_type && p->sql_type == profile_->xml_type) ||
                            (profile_->udt_type && p->sql_type == profile_->udt_type) || p->sql_type == SQL_VARBINARY;
    SQLLEN* indicator = paramIndicator(*p, 0);
    *indicator = null || !data ? SQL_NULL_DATA : size;
    const SQLULEN column_size = null || !data ? 1 : sized_zero ? 0 : SQLULEN(size);
    SQLRETURN r = cli_->bind_parameter(statement(), SQLUSMALLINT(p - params_.data() + 1), p->direction, p->c_type,
                                   p->sql_type, column_size, 0, data, size, indicator);
    return SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_STMT, statement(), r);
  }
  // An array row: its own buffer, sent at execution.
  std::vector<unsigned char>& buffer = row_buffers_[at];
  SQLLEN* indicator = paramIndicator(*p, row);
  if (null || !data) {
    *indicator = SQL_NULL_DATA;
    return 0;
  }
  try {
    // At least 60,000 bytes, so the next batch can usually reuse the buffer without allocating.
    const size_t need = std::max(size_t(size), kLongPieceBytes);
    if (buffer.size() < need) buffer.assign(need, 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  std::memcpy(buffer.data(), narrow.empty() ? data : narrow.data(), size_t(size));
  unsigned char* slot = paramSlot(*p, row);
  void* pointer = buffer.data();
  std::memcpy(slot, &pointer, sizeof pointer);
  // Pointer, length and capacity go to the places layoutParameters keeps for them, at 0, 16 and 24
  // from the slot; sendLongValues reads the length back from there.
  const int64_t length = size, capacity = static_cast<int64_t>(buffer.size());
  std::memcpy(slot + 16, &length, sizeof length);
  std::memcpy(slot + 24, &capacity, sizeof capacity);
  *indicator = SQL_LEN_DATA_AT_EXEC(size);
  return 0;
}

int CliCursor::setNClob(int index, int null, int32_t bytes, const VYRWCHAR* data) {
  // Wide long text has no buffer per row, so it is refused for arrays before the marker is
  // touched.
  if (array_size_ > 1) return QO_ARRAY_LONG_TEXT;
  CLI_PARAM_OR_RETURN(p, index);
  (void)row;
  SQLLEN* indicator = paramIndicator(*p, 0);
  *indicator = null || !data ? SQL_NULL_DATA : bytes;
  // `bytes` is twice the number of units. The memory is bound, not copied, and is read at
  // execution; the overload for views makes a copy first.
  const SQLULEN column_size = null || !data ? 1 : SQLULEN(bytes);
  SQLRETURN r = cli_->bind_parameter(statement(), SQLUSMALLINT(p - params_.data() + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                 SQL_WLONGVARCHAR, column_size, 0, const_cast<VYRWCHAR*>(data), bytes, indicator);
  return SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_STMT, statement(), r);
}

// Place 0 is the returned value. It is filled when executeEx has run through the results.
int CliCursor::getReturnValue(int32_t* value) {
  if (!return_value_ || params_.empty()) return QO_INVALID_PARAM_VALUE;
  std::memcpy(value, paramSlot(params_[0], 0), sizeof *value);
  return 0;
}

// After an execution no row is current, so row 0 is read. On NULL the slot's old bytes are still
// copied; `null` tells whether they count.
int CliCursor::getParamInt(int index, int32_t* value, bool* null) {
  CLI_PARAM_OR_RETURN(p, index);
  std::memcpy(value, paramSlot(*p, row), sizeof *value);
  if (null) *null = *paramIndicator(*p, row) == SQL_NULL_DATA;
  return 0;
}

int CliCursor::getParamInt64(int index, int* ind, int64_t* value) {
  int param_rc = 0;
  const ParamDesc* p = param(index, &param_rc);
  if (!p) return param_rc;
  // An input marker holds what the caller set and not an answer, so reading it here is refused. On
  // NULL *value is left alone.
  if (p->direction == SQL_PARAM_INPUT) return QO_INVALID_PARAM_VALUE;
  bool is_null = false;
  int64_t v = 0;
  const int rc = getParamInt64(index, &v, &is_null);
  if (rc != 0) return rc;
  if (ind) *ind = is_null ? vyr::common::kCursorNull : 0;
  if (!is_null) *value = v;
  return 0;
}

int CliCursor::getParamWString(int index, int* ind, VYRWCHAR* value, size_t capacity) {
  int param_rc = 0;
  ParamDesc* p = param(index, &param_rc);
  if (!p) return param_rc;
  if (p->direction == SQL_PARAM_INPUT) return QO_INVALID_PARAM_VALUE;
  const int32_t row = current_param_row_ < 0 ? 0 : current_param_row_;
  if (ind) *ind = *paramIndicator(*p, row) == SQL_NULL_DATA ? vyr::common::kCursorNull : 0;
  return getParamWString(index, value, capacity);
}

int CliCursor::getParamInt64(int index, int64_t* value, bool* null) {
  CLI_PARAM_OR_RETURN(p, index);
  std::memcpy(value, paramSlot(*p, row), sizeof *value);
  if (null) *null = *paramIndicator(*p, row) == SQL_NULL_DATA;
  return 0;
}

int CliCursor::getParamDate(int index, SQL_TIMESTAMP_STRUCT* value) {
  CLI_PARAM_OR_RETURN(p, index);
  std::memcpy(value, paramSlot(*p, row), sizeof *value);
  return 0;
}

// Reads an output text of either width into wide text, cut to the capacity. NULL and types that
// are not text leave an empty string.
int CliCursor::getParamWString(int index, VYRWCHAR* value, size_t capacity) {
  CLI_PARAM_OR_RETURN(p, index);
  if (!value || capacity == 0) return QO_INVALID_POINTER;
  value[0] = 0;
  const SQLLEN length = *paramIndicator(*p, row);
  if (length == SQL_NULL_DATA) return 0;
  if (p->c_type == SQL_C_CHAR) {
    const auto* narrow = reinterpret_cast<const char*>(paramSlot(*p, row));
    size_t n = length >= 0 ? size_t(length) : std::strlen(narrow);
    // The length a driver reports can be that of the full value even when only a part fitted, so
    // it is limited to the slot without its terminator.
    n = std::min(n, p->slot - 1);
    vyr::core::wcopy(value, capacity, vyr::core::widen(std::string_view(narrow, n)));
    return 0;
  }
  if (p->c_type != SQL_C_WCHAR) return 0;
  const auto* in = reinterpret_cast<const VYRWCHAR*>(paramSlot(*p, row));
  size_t n = length >= 0 ? size_t(length) / sizeof(VYRWCHAR) : vyr::core::wlen(in);
  // A length in bytes becomes units. With a slot of 44 bytes at most 21 units are read, and with a
  // capacity of 10 at most 9, leaving room for the terminator.
  n = std::min(std::min(n, capacity - 1), p->slot / sizeof(VYRWCHAR) - 1);
  std::memcpy(value, in, n * sizeof(VYRWCHAR));
  value[n] = 0;
  return 0;
}

// The long values of array rows: SQLParamData's token is the parameter's row-0 slot as
// bound and the processed-rows counter names the row (as psqlODBC answers, which the
// scripted driver copies); the row's buffer goes with SQLPutData.
int CliCursor::sendLongValues(const SQLULEN* processed, int32_t only_row) {
  // One turn per long value the driver asks for. The answer that is no longer SQL_NEED_DATA is the
  // result of the execution itself and goes back to executeEx.
  for (;;) {
    SQLPOINTER token = nullptr;
    SQLRETURN r = cli_->param_data(statement(), &token);
    if (r != SQL_NEED_DATA) return r;
    const auto* at = static_cast<const unsigned char*>(token);
    const unsigned char* base = param_buffer_.data();
    // A row sent alone (bound at an offset) may hand back its own row's slot.
    const size_t span = only_row >= 0 ? param_buffer_.size() : param_row_size_;
    // A token outside the buffer cannot be matched to a parameter, so the execution is given up
    // instead of reading at a wrong place.
    if (at < base || at >= base + span) return SQL_ERROR;
    // The place inside the row names the parameter. With rows of 56 bytes a token 24 bytes into
    // row 0, or 80 bytes into the buffer when rows go one by one, gives 24: the parameter whose
    // value starts there.
    const size_t within = size_t(at - base) % param_row_size_;
    // The counter includes the row being worked on: 3 means row 2. A row sent alone is known from
    // the caller.
    const size_t row = only_row >= 0 ? size_t(only_row) : *processed > 0 ? size_t(*processed) - 1 : 0;
    if (row >= array_size_) return SQL_ERROR;
    size_t i = 0;
    while (i < params_.size() && params_[i].value_offset != within) ++i;
    if (i == params_.size()) return SQL_ERROR;
    int64_t length = 0;
    // The length setBlob left 16 bytes behind the slot; a length of 0 sends an empty piece with no
    // pointer.
    std::memcpy(&length, base + row * param_row_size_ + within + 16, sizeof length);
    std::vector<unsigned char>& buffer = row_buffers_[row * params_.size() + i];
    r = cli_->put_data(statement(), length > 0 ? buffer.data() : nullptr, SQLLEN(length));
    if (!SQL_SUCCEEDED(r)) return r;
  }
}

// ---- executing and fetching -------------------------------------------------------------

void CliCursor::markSet(const ParamDesc& p, int32_t row) {
  // The place comes from the address, so p must be an element of params_ and not a copy.
  const size_t at = size_t(row) * params_.size() + size_t(&p - params_.data());
  if (at < set_.size()) set_[at] = 1;
}

// Under a profile that refuses them: an input marker of a row to send that was never set.
int CliCursor::refuseUnset(int32_t last_row) {
  // Checks the rows about to be sent, up to and including last_row; output markers need no value.
  // The error is written by hand because the driver has not been called and has no diagnostic.
  if (!profile_ || !profile_->refuse_unset_markers) return 0;
  for (int32_t row = 0; row <= last_row; ++row)
    for (size_t i = 0; i < params_.size(); ++i) {
      if (params_[i].direction == SQL_PARAM_OUTPUT) continue;
      const size_t at = size_t(row) * params_.size() + i;
      if (at < set_.size() && !set_[at]) {
        error_.clear();
        error_.code = QO_INVALID_PARAM_VALUE;
        error_.message = u"a marker is not set";
        return QO_INVALID_PARAM_VALUE;
      }
    }
  return 0;
}

// Sends the parameter rows filled so far, then for a query binds the columns and fetches the first
// row or block. `rows`, when given, receives the affected count. QO_NO_MORE_ROWS means the query
// has no row at all.
int CliCursor::executeEx(int32_t rowset, int32_t* rows) {
  no_data_ = false;
  if (!statement()) return 0;
  if (rows) *rows = 0;
  SQLHSTMT st = statement();
  if (int rc = profile_->trace_before_execute(instance_, st, {})) return rc;
  if (!params_.empty()) {
    if (current_param_row_ < 0) {
      // An array whose rows were all sent has nothing left to send.
      if (array_size_ > 1 && columns_.empty() && !row_set_ && describe_when_ == 0) return 0;
      current_param_row_ = 0;
    }
    // Must come before the driver is called. Clearing the current row lets the caller fill the row
    // again from the start.
    if (int rc = refuseUnset(current_param_row_)) {
      current_param_row_ = -1;
      return rc;
    }
    // ODBC refuses to execute a statement whose earlier result is still open.
    if (((state_ & 4) && current_param_row_ == 0) || array_size_ > 1) closeResult();
  } else if (state_ & 4) {
    closeResult();
  }
  // The driver writes here through a pointer, so the attribute is set back to null on the ways
  // out; otherwise a later execution would write into a dead stack frame.
  SQLULEN processed = 0;
  // A driver whose array execution is undone whole by a failing row gets the rows one
  // at a time, each bound at its offset in the buffer: the rows before the failing one stay.
  const bool row_by_row = array_size_ > 1 && profile_->array_row_by_row;
  SQLULEN offset = 0;
  int64_t counted = 0;
  // The array size belongs to the handle and survives the execution. Without this a single row
  // would be sent as an array of the old size.
  if (array_size_ <= 1 && paramset_left_) {
    cli_->set_stmt_attr(st, SQL_ATTR_PARAMSET_SIZE, attr_number(1), SQL_IS_UINTEGER);
    cli_->set_stmt_attr(st, SQL_ATTR_PARAM_BIND_TYPE, attr_number(SQL_PARAM_BIND_BY_COLUMN), SQL_IS_UINTEGER);
    paramset_left_ = false;
  }
  if (array_size_ > 1) {
    // Sends the filled rows, not the whole array: with 100 rows of room and row 6 current, 7 go.
    // Row by row, each execution sends one.
    cli_->set_stmt_attr(st, SQL_ATTR_PARAMSET_SIZE, attr_number(row_by_row ? 1 : SQLULEN(current_param_row_) + 1),
                    SQL_IS_UINTEGER);
    paramset_left_ = true;
    // A bind type other than "by column" is the length of a row; the driver finds row r at r times
    // this distance from each bound address.
    cli_->set_stmt_attr(st, SQL_ATTR_PARAM_BIND_TYPE, attr_number(param_row_size_), SQL_IS_UINTEGER);
    cli_->set_stmt_attr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, SQL_IS_POINTER);
    if (row_by_row) cli_->set_stmt_attr(st, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, SQL_IS_POINTER);
  }
  // Each row's status: a driver that goes on past a failing row (SQL Server's) answers the
  // array with SQL_SUCCESS_WITH_INFO, and only the row's status says it failed.
  std::vector<SQLUSMALLINT> statuses;
  if (array_size_ > 1 && !row_by_row) {
    try {
      // A row the driver does not reach keeps the status "unused" and is not mistaken for a failed
      // one.
      statuses.assign(size_t(current_param_row_) + 1, SQL_PARAM_UNUSED);
    } catch (...) {
      current_param_row_ = -1;
      cli_->set_stmt_attr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, SQL_IS_POINTER);
      return QO_OUT_OF_MEMORY;
    }
    cli_->set_stmt_attr(st, SQL_ATTR_PARAM_STATUS_PTR, statuses.data(), SQL_IS_POINTER);
  }
  SQLRETURN r = SQL_SUCCESS;
  for (int32_t row = 0; row <= (row_by_row ? current_param_row_ : 0); ++row) {
    // The driver reads this variable at each execution and adds it to value and indicator
    // addresses alike: row 2 of 56 bytes is found at 112.
    offset = SQLULEN(row) * param_row_size_;
    r = cli_->execute(st);
    if (r == SQL_NEED_DATA) r = sendLongValues(&processed, row_by_row ? row : -1);
    // A whole array needs one pass. Row by row, a row that matched nothing does not stop the rest,
    // a failing one does.
    if (!row_by_row || (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA)) break;
    SQLLEN count = 0;
    // Each execution reports its own row, so the counts are added up.
    if (rows && SQL_SUCCEEDED(cli_->row_count(st, &count)) && count > 0) counted += count;
  }
  // Kept because r is used again for the fetch, while the end of the function still asks whether
  // the execution found data.
  const SQLRETURN executed = r;
  no_data_ = r == SQL_NO_DATA;
  const bool row_failed = r == SQL_SUCCESS_WITH_INFO &&
                          std::find(statuses.begin(), statuses.end(), SQLUSMALLINT(SQL_PARAM_ERROR)) != statuses.end();
  // A failed array's diagnostic is read before any other call on the statement clears it.
  if (((!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) || row_failed) && array_size_ > 1) {
    current_param_row_ = -1;
    const int rc = failed(SQL_HANDLE_STMT, st, r);
    // The attributes point at local variables and are taken off the handle, after the diagnostic
    // has been read.
    if (!statuses.empty()) cli_->set_stmt_attr(st, SQL_ATTR_PARAM_STATUS_PTR, nullptr, SQL_IS_POINTER);
    cli_->set_stmt_attr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, SQL_IS_POINTER);
    if (row_by_row) cli_->set_stmt_attr(st, SQL_ATTR_PARAM_BIND_OFFSET_PTR, nullptr, SQL_IS_POINTER);
    // A row's refusal that reads as no product code is still a failure.
    return rc ? rc : QO_DB_IO_ERROR;
  }
  if (!statuses.empty()) cli_->set_stmt_attr(st, SQL_ATTR_PARAM_STATUS_PTR, nullptr, SQL_IS_POINTER);
  if (array_size_ > 1) cli_->set_stmt_attr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, SQL_IS_POINTER);
  if (row_by_row) {
    cli_->set_stmt_attr(st, SQL_ATTR_PARAM_BIND_OFFSET_PTR, nullptr, SQL_IS_POINTER);
    if (rows) *rows = static_cast<int32_t>(counted);
  }
  // The count belongs to the first result: read before the outputs' flush passes it.
  if (rows && r == SQL_SUCCESS && !row_by_row) {
    SQLLEN count = 0;
    if (SQL_SUCCEEDED(cli_->row_count(st, &count))) *rows = static_cast<int32_t>(count);
  }
  // Output values are ready after the last result, so the results are passed over; the parameters
  // can be read when this returns.
  if ((SQL_SUCCEEDED(r) || r == SQL_NO_DATA) && has_output_) flushResults();
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
    current_param_row_ = -1;
    return failed(SQL_HANDLE_STMT, st, r);
  }
  // The batch is finished: setters start at row 0, and with row_set_ false a further execution of
  // an array has nothing to send.
  current_param_row_ = -1;
  row_set_ = false;
  traceExecuted();
  if (array_size_ > 1) {
    // The array's long values go; their buffers stay for the next batch.
    for (const ParamDesc& p : params_) {
      if (!p.long_value) continue;
      for (uint32_t row = 0; row < array_size_; ++row) {
        std::memset(paramSlot(p, int32_t(row)) + 16, 0, 8);
        *paramIndicator(p, int32_t(row)) = 0;
      }
    }
  }
  // Put off by prepareBound; done once, as later executions keep the columns found now.
  if (describe_when_ == 1) {
    describe_when_ = 0;
    described_ = true;
    int rc = describeSelect();
    if (rc != 0 && rc != QO_NOTHING_TO_DESCRIBE) return rc;
  }
  state_ |= 4;
  // Nothing to fetch: the statement yields no rows, or its results were already passed over for
  // the outputs.
  if (columns_.empty() || has_output_) return 0;
  for (const ColumnBinding& c : columns_)
    if (c.def.type == DB_CT_OTHER) return QO_INVALID_DATA_TYPE;
  // A block size below 2 means single rows.
  rowset_ = rowset > 1 ? rowset : 1;
  for (const ColumnBinding& c : columns_) {
    const int32_t t = c.def.type;
    // A long column is read in pieces with SQLGetData, which works on one row, so the block is
    // given up for the whole result.
    if (t == DB_CT_BLOB || t == DB_CT_SHAPE || t == DB_CT_XML || t == DB_CT_CLOB || t == DB_CT_NCLOB) rowset_ = 1;
  }
  // Before the first fetch, as the driver fills bound columns during it.
  if (int rc = bindColumns()) return rc;
  if (executed == SQL_NO_DATA) return QO_NO_MORE_ROWS;
  result_open_ = true;
  rows_fetched_ = 0;
  // The first row is fetched here, so the caller reads it before calling fetch().
  r = fetchNext(st);
  if (r == SQL_NO_DATA) {
    closeResult();
    return QO_NO_MORE_ROWS;
  }
  if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, st, r);
  profile_->trace_fetch(instance_, rowset_ > 1 ? int32_t(rows_fetched_) : 1);
  current_row_ = 0;
  // In single-row mode nothing is bound, and the values are read now.
  if (rowset_ == 1) return readLongColumns();
  return 0;
}

// The profile says which call its driver wants for moving on; both fill a block when the row array
// size is set.
SQLRETURN CliCursor::fetchNext(SQLHSTMT st) {
  return profile_ && profile_->fetch_by_scroll ? cli_->fetch_scroll(st, SQL_FETCH_NEXT, 0) : cli_->fetch(st);
}

// Moves inside a fetched block without calling the driver as long as rows are left: a block of 10
// gives nine such moves. Then the next block or row is fetched. At the end the result is closed,
// and further calls answer QO_NO_MORE_ROWS.
int CliCursor::fetch() {
  if (!statement()) return QO_NO_MORE_ROWS;
  if (rowset_ > 1) {
    ++current_row_;
    if (current_row_ < rows_fetched_) return 0;
  }
  if (!result_open_) return QO_NO_MORE_ROWS;
  SQLRETURN r = fetchNext(statement());
  if (r == SQL_NO_DATA) {
    closeResult();
    return QO_NO_MORE_ROWS;
  }
  if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, statement(), r);
  profile_->trace_fetch(instance_, rowset_ > 1 ? int32_t(rows_fetched_) : 1);
  current_row_ = 0;
  return rowset_ == 1 ? readLongColumns() : 0;
}

// ---- result columns -----------------------------------------------------------------------

int CliCursor::describeColumn(SQLUSMALLINT n, ColumnBinding* c) {
  SQLWCHAR name[129] = {};
  SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  SQLRETURN r = cli_->describe_col(statement(), n, name, 129, &name_length, &type, &size, &digits, &nullable);
  if (!SQL_SUCCEEDED(r)) {
    MUB_print_vyrerr(profile_->log(instance_), VYR_LOG_ERROR, "db_describe_select::Error converting column %d\n",
                     int(n) - 1);
    return failed(SQL_HANDLE_STMT, statement(), r);
  }
  // The server setting INT64TYPES; an instance without settings counts as on.
  const bool int64_types = profile_->int64_types(instance_);
  DB_COLUMN_DEF& d = c->def;
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, reinterpret_cast<const VYRWCHAR*>(name));
  d.nullable = nullable == SQL_NULLABLE ? 1 : 0;
  c->sql_type = type;
  c->size = size;
  // Client type, size and fraction digits, in this order.
  auto set = [&](int32_t client, int32_t client_size, int16_t client_digits) {
    d.type = client;
    d.size = client_size;
    d.decimal_digits = client_digits;
  };
  switch (dbms_type(*profile_, type)) {
    case SQL_CHAR:
    case SQL_VARCHAR:
      // Size 0 is how a driver announces text without a limit; it is read as long text.
      if (size > 0) set(DB_CT_STRING, int32_t(size), 0);
      else set(DB_CT_CLOB, 0, 0);
      break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // As for parameters: up to 4, 9 and 18 digits without a fraction are whole numbers of
      // growing width, and more digits become a double. With a fraction, sizes below 7 are float.
      if (digits == 0 && size <= 4) set(DB_CT_SMALLINT, int32_t(size), 0);
      else if (digits == 0 && size <= 9) set(DB_CT_INTEGER, int32_t(size), 0);
      else if (digits == 0 && size <= 18) {
        set(int64_types ? DB_CT_INT64 : DB_CT_DOUBLE, int32_t(size), 0);
        // Kept even when the client sees a double: bindColumns then reads the value as a 64-bit
        // integer and getDouble converts it.
        c->sql_type = SQL_BIGINT;
      } else if (digits == 0) set(DB_CT_DOUBLE, int32_t(size), 0);
      else if (size < 7) set(DB_CT_FLOAT, int32_t(size), digits);
      else set(DB_CT_DOUBLE, int32_t(size), digits);
      break;
    case SQL_INTEGER: set(DB_CT_INTEGER, int32_t(size), 0); break;
    case SQL_SMALLINT:
    case SQL_BIT:
    case SQL_TINYINT: set(DB_CT_SMALLINT, 2, 0); break;
    // A FLOAT of size 24 has the mantissa of single precision; other sizes are taken as double.
    case SQL_FLOAT: set(size == 24 ? DB_CT_FLOAT : DB_CT_DOUBLE, 0, 0); break;
    case SQL_REAL: set(DB_CT_FLOAT, 0, 0); break;
    case SQL_DOUBLE: set(DB_CT_DOUBLE, 0, 0); break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case kDbmsTime2: set(DB_CT_DATE, 0, digits); break;
    case kDbmsXml: set(DB_CT_XML, 2147483647, 0); break;
    case kDbmsUdt: {
      // geometry and geography are shapes (extra 2 and 1); other types stay bytes.
      SQLWCHAR udt[130] = {};
      SQLSMALLINT udt_length = 0;
      std::u16string kind;
      // One character less than the array, so its last zero remains as terminator. If the name
      // cannot be had it stays empty, and the column is treated as bytes.
      if (SQL_SUCCEEDED(cli_->col_attribute(statement(), n, profile_->udt_name_attribute, udt, sizeof udt - sizeof(SQLWCHAR),
                                         &udt_length, nullptr)))
        kind = reinterpret_cast<const char16_t*>(udt);
      for (char16_t& ch : kind)
        if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch - u'A' + u'a');
      if (kind == u"geometry") {
        set(DB_CT_SHAPE, 0, 0);
        c->extra = 2;
      } else if (kind == u"geography") {
        set(DB_CT_SHAPE, 0, 0);
        c->extra = 1;
      } else {
        set(DB_CT_BLOB, int32_t(size), 0);
      }
      break;
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    case kDbmsBlob: set(DB_CT_BLOB, int32_t(size), 0); break;
    case SQL_GUID: set(DB_CT_UUID, 38, 0); break;
    case SQL_LONGVARCHAR:
    case kDbmsClob: set(DB_CT_CLOB, int32_t(size), 0); break;
    case SQL_WLONGVARCHAR:
    case kDbmsDbclob: set(DB_CT_NCLOB, int32_t(size), 0); break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      if (size > 0) set(DB_CT_NSTRING, int32_t(size), 0);
      else set(DB_CT_NCLOB, 0, 0);
      break;
    case SQL_BIGINT: set(int64_types ? DB_CT_INT64 : DB_CT_DOUBLE, int32_t(size), 0); break;
    // Not an error yet: the column can be listed, and executeEx refuses to read it.
    default: set(DB_CT_OTHER, 0, 0); break;
  }
  c->digits = digits;
  return 0;
}

// Describes the prepared statement's columns. It is complete or empty: a failure at one column
// clears the list, so no one works with half of it.
int CliCursor::describeSelect() {
  columns_.clear();
  SQLSMALLINT count = 0;
  SQLRETURN r = cli_->num_result_cols(statement(), &count);
  if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, statement(), r);
  if (count <= 0) return QO_NOTHING_TO_DESCRIBE;
  columns_.resize(size_t(count));
  for (SQLSMALLINT n = 1; n <= count; ++n)
    if (int rc = describeColumn(SQLUSMALLINT(n), &columns_[size_t(n) - 1])) {
      columns_.clear();
      return rc;
    }
  return 0;
}

// Buffers by client type for a rowset of rowset_ rows; bound when the rowset is above 1
// (a single row is read with SQLGetData after the fetch).
int CliCursor::bindColumns() {
  // Derives the C type, element size and buffers from the client type, which overrideColumnTypes
  // or readColumnsAs may have changed since the description. That is why it runs at each
  // execution.
  SQLHSTMT st = statement();
  for (ColumnBinding& c : columns_) {
    c.long_value = false;
    switch (c.def.type) {
      case DB_CT_SMALLINT: c.c_type = SQL_C_SSHORT; c.element = 2; c.sql_type = SQL_SMALLINT; break;
      case DB_CT_INTEGER: c.c_type = SQL_C_SLONG; c.element = 4; c.sql_type = SQL_INTEGER; break;
      case DB_CT_FLOAT: c.c_type = SQL_C_FLOAT; c.element = 4; c.sql_type = SQL_REAL; break;
      case DB_CT_DOUBLE:
        c.element = 8;
        // A double that is an integer in the database is fetched as one and converted by the
        // getter.
        if (c.sql_type == SQL_BIGINT) {
          c.c_type = SQL_C_SBIGINT;
        } else {
          c.c_type = SQL_C_DOUBLE;
          c.sql_type = SQL_DOUBLE;
        }
        break;
      case DB_CT_INT64: c.c_type = SQL_C_SBIGINT; c.element = 8; c.sql_type = SQL_BIGINT; break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
        if (c.narrow && c.def.type == DB_CT_STRING) {
          c.c_type = SQL_C_CHAR;
          c.sql_type = SQL_VARCHAR;
          // Up to four bytes a character and the terminator: size 10 gives 41 bytes.
          c.element = SQLULEN(c.def.size) * 4 + 1;  // UTF-8
          break;
        }
        c.c_type = SQL_C_WCHAR;
        c.sql_type = SQL_WVARCHAR;
        // Two bytes a unit and a wide terminator: size 10 gives 22 bytes.
        c.element = SQLULEN(c.def.size) * 2 + 2;
        break;
      case DB_CT_UUID: c.c_type = SQL_C_CHAR; c.sql_type = SQL_VARCHAR; c.element = kGuidSlot; break;
      case DB_CT_DATE: c.c_type = SQL_C_TYPE_TIMESTAMP; c.sql_type = SQL_TYPE_TIMESTAMP; c.element = 16; break;
      case DB_CT_BLOB:
      case DB_CT_SHAPE: c.c_type = SQL_C_BINARY; c.long_value = true; c.element = 0; break;
      case DB_CT_XML:
      case DB_CT_CLOB:
      case DB_CT_NCLOB:
        // Binary data has no terminator, wide text a two-byte one and narrow text a single byte;
        // readLongColumns works it out from this type.
        c.c_type = c.narrow && c.def.type == DB_CT_CLOB ? SQL_C_CHAR : SQL_C_WCHAR;
        c.long_value = true;
        c.element = 0;
        break;
      case DB_CT_OTHER: return 0;
      default: return QO_INVALID_DATA_TYPE;
    }
    try {
      // One column's values lie together, a row's value `element` bytes behind that of the row
      // before; long columns get no value buffer.
      c.values.assign(c.element * size_t(rowset_), 0);
      c.indicators.assign(size_t(rowset_), 0);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  // The assignments above may have moved the buffers, so the driver must forget the old addresses
  // before the next fetch.
  cli_->free_stmt(st, SQL_UNBIND);
  if (rowset_ <= 1) {
    // The handle may still have a larger block size from an earlier execution.
    cli_->set_stmt_attr(st, SQL_ATTR_ROW_ARRAY_SIZE, attr_number(1), SQL_IS_UINTEGER);
    return 0;
  }
  SQLRETURN r = cli_->set_stmt_attr(st, SQL_ATTR_ROW_ARRAY_SIZE, attr_number(SQLULEN(rowset_)), SQL_IS_UINTEGER);
  // The driver writes this member at each fetch, so the cursor must not move in memory while a
  // result is open.
  if (SQL_SUCCEEDED(r)) r = cli_->set_stmt_attr(st, SQL_ATTR_ROWS_FETCHED_PTR, &rows_fetched_, SQL_IS_POINTER);
  if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, st, r);
  for (size_t i = 0; i < columns_.size(); ++i) {
    ColumnBinding& c = columns_[i];
    r = cli_->bind_col(st, SQLUSMALLINT(i + 1), c.c_type, c.values.data(), SQLLEN(c.element), c.indicators.data());
    if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, st, r);
  }
  return 0;
}

// After a single-row fetch: every column with SQLGetData, long ones in pieces into a
// buffer of at least 60,000 bytes that is reused from row to row.
int CliCursor::readLongColumns() {
  // Columns are read in ascending order because a driver may refuse to go back to an earlier one.
  // Fixed values land in the same buffers a block would use, so the getters need not know which
  // way was taken.
  SQLHSTMT st = statement();
  for (size_t i = 0; i < columns_.size(); ++i) {
    ColumnBinding& c = columns_[i];
    const auto n = SQLUSMALLINT(i + 1);
    if (c.def.type == DB_CT_OTHER) break;
    if (!c.long_value) {
      SQLRETURN r = cli_->get_data(st, n, c.c_type, c.values.data(), SQLLEN(c.element), c.indicators.data());
      if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, st, r);
      continue;
    }
    // The driver ends each piece with a terminator; the next piece is written over it.
    const size_t terminator = c.c_type == SQL_C_WCHAR ? 2 : c.c_type == SQL_C_CHAR ? 1 : 0;
    try {
      if (c.long_buffer.size() < kLongPieceBytes) c.long_buffer.assign(kLongPieceBytes, 0);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    // A new row: getBlobSegment starts at the beginning again, and a value set for the previous
    // row is forgotten.
    c.read_offset = 0;
    c.long_written = false;
    size_t got = 0;
    SQLLEN indicator = 0;
    SQLRETURN r = cli_->get_data(st, n, c.c_type, c.long_buffer.data(), SQLLEN(c.long_buffer.size()), &indicator);
    // The driver has no data for the column, which is kept as a value of length 0 and not as NULL.
    if (r == SQL_NO_DATA) {
      c.long_length = 0;
      continue;
    }
    if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, st, r);
    if (indicator == SQL_NULL_DATA) {
      c.long_length = SQL_NULL_DATA;
      continue;
    }
    // Wide text of 100,000 bytes: the first piece fills 59,998 of 60,000 bytes, the buffer grows
    // to 100,002, the second piece brings 40,002, and the length comes to 100,000.
    while (r == SQL_SUCCESS_WITH_INFO) {
      // More to come: the piece filled the room it had.
      const size_t room = c.long_buffer.size() - got - terminator;
      got += room;
      try {
        if (indicator != SQL_NO_TOTAL && indicator >= 0) {
          // The indicator counts what was left before this piece, so the total is the bytes before
          // it plus the indicator.
          const size_t total = got - room + size_t(indicator);
          if (c.long_buffer.size() < total + terminator) c.long_buffer.resize(total + terminator, 0);
          // Room for more than a terminator has to be left, otherwise the next call could bring
          // nothing and the loop would not end.
          if (c.long_buffer.size() - got <= terminator) c.long_buffer.resize(c.long_buffer.size() + kLongPieceBytes, 0);
        } else {
          c.long_buffer.resize(c.long_buffer.size() + kLongPieceBytes, 0);
        }
      } catch (const std::bad_alloc&) {
        return QO_OUT_OF_MEMORY;
      }
      r = cli_->get_data(st, n, c.c_type, c.long_buffer.data() + got, SQLLEN(c.long_buffer.size() - got), &indicator);
      if (r == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(r)) return failed(SQL_HANDLE_STMT, st, r);
    }
    // The last piece fits, so its indicator is its own length.
    if (r == SQL_SUCCESS) got += indicator >= 0 ? size_t(indicator) : 0;
    c.long_length = SQLLEN(got);
  }
  return 0;
}

CliCursor::ColumnBinding* CliCursor::column(int n, int* rc) {
  *rc = 0;
  // Columns count from 1. The negative and the zero case are caught before the cast to an unsigned
  // size.
  if (n < 1 || size_t(n) > columns_.size()) {
    *rc = QO_INVALID_PARAM_VALUE;
    return nullptr;
  }
  return &columns_[size_t(n) - 1];
}

bool CliCursor::columnNull(const ColumnBinding& c, int* ind) {
  // Long columns keep NULL in their length, the others in the indicator of the current row.
  const bool is_null = c.long_value ? c.long_length == SQL_NULL_DATA
                                    : c.indicators.size() > current_row_ && c.indicators[current_row_] == SQL_NULL_DATA;
  if (ind) *ind = is_null ? vyr::common::kCursorNull : 0;
  return is_null;
}

const unsigned char* CliCursor::columnValue(const ColumnBinding& c) const {
  // Row 3 of a column with 22-byte elements starts at byte 66; in single-row mode the row is 0.
  return c.values.data() + size_t(current_row_) * c.element;
}

// Start of the getters for columns that are not long. A NULL returns 0 from the calling function
// and leaves the caller's variable as it was, so `ind` has to be looked at.
#define CLI_COLUMN_OR_RETURN(c, n, ind)  \
  int column_rc = 0;                      \
  ColumnBinding* c = column(n, &column_rc); \
  if (!c) return column_rc;               \
  if (c->long_value) return QO_INVALID_DATA_TYPE; /* read with getBlobSegment */ \
  if (columnNull(*c, ind)) return 0

namespace {

// An integer column's value read with the width it was bound with: a SMALLINT column
// holds two bytes a row, whatever the caller's variable.
bool bound_integer(SQLSMALLINT c_type, const unsigned char* p, int64_t* out) {
  // Reads the value with its bound width and widens it with its sign. False means the column is
  // not bound as an integer.
  switch (c_type) {
    case SQL_C_SSHORT: {
      int16_t v = 0;
      std::memcpy(&v, p, sizeof v);
      *out = v;
      return true;
    }
    case SQL_C_SLONG: {
      int32_t v = 0;
      std::memcpy(&v, p, sizeof v);
      *out = v;
      return true;
    }
    case SQL_C_SBIGINT:
      std::memcpy(out, p, sizeof *out);
      return true;
    default:
      return false;
  }
}

// The bound integer into a variable of type T; a value T cannot hold is refused, not cut.
template <typename T>
int read_bound_integer(SQLSMALLINT c_type, const unsigned char* p, T* value) {
  int64_t v = 0;
  if (!bound_integer(c_type, p, &v)) {
    // Bound with the caller's own width (a column described as something else).
    std::memcpy(value, p, sizeof *value);
    return 0;
  }
  // Both limits in a form that also works for unsigned T: 70000 is refused for 16 bits, -1 for an
  // unsigned target. The upper one is compared unsigned, which needs the test for positive numbers
  // first.
  if (v < int64_t(std::numeric_limits<T>::min()) || (v > 0 && uint64_t(v) > uint64_t(std::numeric_limits<T>::max())))
    return QO_INVALID_DATA_TYPE;
  *value = T(v);
  return 0;
}

}  // namespace

int CliCursor::getShort(int n, int* ind, int16_t* value) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  return read_bound_integer(c->c_type, columnValue(*c), value);
}

int CliCursor::getInt(int n, int* ind, int32_t* value) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  return read_bound_integer(c->c_type, columnValue(*c), value);
}

int CliCursor::getUInt(int n, int* ind, uint32_t* value) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  // Masks kept in INTEGER columns: the bits as they are.
  if (c->c_type == SQL_C_SLONG) {
    // An INTEGER of -1 is read as 4294967295; with the range check of the other widths such a mask
    // would be refused.
    std::memcpy(value, columnValue(*c), sizeof *value);
    return 0;
  }
  return read_bound_integer(c->c_type, columnValue(*c), value);
}

int CliCursor::getInt64(int n, int* ind, int64_t* value) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  return read_bound_integer(c->c_type, columnValue(*c), value);
}

// Passes the bits of a signed 64-bit value on, the counterpart of setUInt64. On NULL *value is
// untouched.
int CliCursor::getUInt64(int n, int* ind, uint64_t* value) {
  int64_t v = 0;
  int is_null = 0;
  int rc = getInt64(n, &is_null, &v);
  if (ind) *ind = is_null;
  if (rc == 0 && !is_null) *value = static_cast<uint64_t>(v);
  return rc;
}

int CliCursor::getFloat(int n, int* ind, float* value) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  if (c->c_type == SQL_C_FLOAT) {
    std::memcpy(value, columnValue(*c), sizeof *value);
    return 0;
  }
  // Any other column (a double, an integer of its own width, a number sent as text) reads
  // as getDouble reads it: never as the first bytes of a buffer of another kind.
  double wide = 0;
  // The getter is called by number, so it tests for NULL and long values again with the same
  // outcome.
  const int rc = getDouble(n, ind, &wide);
  if (rc == 0) *value = static_cast<float>(wide);
  return rc;
}

namespace {

// A number the driver describes as text (a DECIMAL sent as characters, a computed column):
// the whole text must be the number, blanks of a CHAR column aside; anything else is refused.
int text_to_double(const std::string& text, double* value) {
  // Only blanks at both ends are skipped: "  12.50 " gives 12.5. A text of blanks alone is refused
  // and not read as 0.
  size_t from = text.find_first_not_of(' ');
  size_t to = text.find_last_not_of(' ');
  if (from == std::string::npos) return QO_INVALID_DATA_TYPE;
  // from_chars does not accept a plus sign, so it is passed over here.
  if (text[from] == '+') ++from;
  if (from > to) return QO_INVALID_DATA_TYPE;
  double v = 0;
  const std::from_chars_result r = std::from_chars(text.data() + from, text.data() + to + 1, v);
  // The conversion must end exactly at the last character: "12,5" stops at the comma and is
  // refused. The decimal point does not depend on the locale.
  if (r.ec != std::errc() || r.ptr != text.data() + to + 1) return QO_INVALID_DATA_TYPE;
  *value = v;
  return 0;
}

}  // namespace

// Converts from the form the column was bound in. The branches follow c_type and not the client
// type, since the bytes in the buffer are of that form.
int CliCursor::getDouble(int n, int* ind, double* value) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  if (c->c_type == SQL_C_CHAR)
    return text_to_double(reinterpret_cast<const char*>(columnValue(*c)), value);
  if (c->c_type == SQL_C_WCHAR)
    return text_to_double(vyr::core::narrow(reinterpret_cast<const VYRWCHAR*>(columnValue(*c))), value);
  // Whole numbers beyond 2 to the power 53 may be rounded, as a double cannot hold them all.
  if (c->c_type == SQL_C_SBIGINT) {
    int64_t whole = 0;
    std::memcpy(&whole, columnValue(*c), sizeof whole);
    *value = static_cast<double>(whole);
  } else if (c->c_type == SQL_C_FLOAT) {
    float narrow = 0;
    std::memcpy(&narrow, columnValue(*c), sizeof narrow);
    *value = narrow;
  } else if (c->c_type == SQL_C_SLONG) {
    // An integer column holds 4 bytes, never the 8 of a double.
    int32_t whole = 0;
    std::memcpy(&whole, columnValue(*c), sizeof whole);
    *value = whole;
  } else if (c->c_type == SQL_C_SSHORT) {
    int16_t whole = 0;
    std::memcpy(&whole, columnValue(*c), sizeof whole);
    *value = whole;
  } else {
    std::memcpy(value, columnValue(*c), sizeof *value);
  }
  return 0;
}

int CliCursor::getString(int n, int* ind, char* value, size_t capacity) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  if (capacity == 0) return 0;
  std::string text;
  if (c->c_type == SQL_C_WCHAR && !c->long_value)
    text = vyr::core::narrow(reinterpret_cast<const VYRWCHAR*>(columnValue(*c)));
  else
    text = reinterpret_cast<const char*>(columnValue(*c));
  // Text longer than the buffer is cut without an error; the last byte is kept for the terminator.
  const size_t copy = std::min(text.size(), capacity - 1);
  std::memcpy(value, text.data(), copy);
  value[copy] = 0;
  return 0;
}

int CliCursor::getWString(int n, int* ind, VYRWCHAR* value, size_t capacity) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  std::u16string text;
  if (c->c_type == SQL_C_CHAR) {
    text = vyr::core::widen(reinterpret_cast<const char*>(columnValue(*c)));
    // Braces are added around the identifier: 36 characters become 38. getString gives the text
    // without them.
    if (c->def.type == DB_CT_UUID) text = u"{" + text + u"}";
  } else {
    text = reinterpret_cast<const VYRWCHAR*>(columnValue(*c));
  }
  vyr::core::wcopy(value, capacity, text);
  return 0;
}

int CliCursor::getDate(int n, int* ind, vyr::common::CursorTime* value) {
  SQL_TIMESTAMP_STRUCT d{};
  int is_null = 0;
  const int rc = getDate(n, &is_null, &d);
  if (ind) *ind = is_null;
  // Converted only when there is a value; on NULL or an error the caller's date stays as it was.
  if (rc == 0 && !is_null) *value = from_timestamp(d);
  return rc;
}

int CliCursor::getDate(int n, int* ind, SQL_TIMESTAMP_STRUCT* value) {
  CLI_COLUMN_OR_RETURN(c, n, ind);
  // Only a timestamp's buffer holds a timestamp's bytes; any other is narrower or not one.
  if (c->c_type != SQL_C_TYPE_TIMESTAMP || c->element < sizeof *value) return QO_INVALID_DATA_TYPE;
  std::memcpy(value, columnValue(*c), sizeof *value);
  return 0;
}

// Hands out a long value in order, each call going on where the last one stopped. A value of 100
// bytes read by 60 gives 60, 40 and then 0, which marks the end. fetch() starts over with the new
// row's value.
int CliCursor::getBlobSegment(int n, int32_t size, int* ind, int32_t* length, unsigned char* buffer) {
  *length = 0;
  int column_rc = 0;
  ColumnBinding* c = column(n, &column_rc);
  if (!c) return column_rc;
  if (columnNull(*c, ind)) return 0;
  if (!c->long_value || size <= 0) return 0;
  const size_t total = size_t(c->long_length);
  // The test before the subtraction keeps the unsigned difference from wrapping when the end has
  // been reached.
  const size_t take = std::min(size_t(size), total > c->read_offset ? total - c->read_offset : 0);
  if (take > 0) std::memcpy(buffer, c->long_buffer.data() + c->read_offset, take);
  c->read_offset += take;
  *length = static_cast<int32_t>(take);
  return 0;
}

// ---- column definitions and positioned values -----------------------------------------------

int CliCursor::getColumnDefsEx(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes, int32_t** sql_types,
                              int32_t** extras) {
  *count = 0;
  *defs = nullptr;
  if (sizes) *sizes = nullptr;
  if (sql_types) *sql_types = nullptr;
  if (extras) *extras = nullptr;
  if (!described_ || columns_.empty()) return QO_NOTHING_TO_DESCRIBE;
  const size_t n = columns_.size();
  *defs = static_cast<DB_COLUMN_DEF*>(std::calloc(n, sizeof(DB_COLUMN_DEF)));
  int32_t* s = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  int32_t* t = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  int32_t* x = extras ? static_cast<int32_t*>(std::calloc(n, sizeof(int32_t))) : nullptr;
  if (!*defs || !s || !t || (extras && !x)) {
    std::free(*defs);
    std::free(s);
    std::free(t);
    std::free(x);
    *defs = nullptr;
    return QO_OUT_OF_MEMORY;
  }
  for (size_t i = 0; i < n; ++i) {
    (*defs)[i] = columns_[i].def;
    s[i] = static_cast<int32_t>(columns_[i].size);
    t[i] = columns_[i].sql_type;
    if (x) x[i] = columns_[i].extra;
  }
  *count = static_cast<int16_t>(n);
  // Arrays the caller did not ask for are freed here.
  if (sizes) *sizes = s; else std::free(s);
  if (sql_types) *sql_types = t; else std::free(t);
  if (extras) *extras = x;
  return 0;
}

// Takes the caller's type for a column unless it is one of those listed in `kept`; a definition
// with such a type leaves the column as described. It has an effect at the next execution, when
// bindColumns chooses the buffers.
int CliCursor::overrideColumnTypes(int16_t count, const DB_COLUMN_DEF* defs) {
  if (!described_ || columns_.empty()) return QO_NOTHING_TO_DESCRIBE;
  for (size_t i = 0; i < size_t(std::max<int16_t>(count, 0)) && i < columns_.size(); ++i) {
    const int32_t t = defs[i].type;
    const bool kept = t == DB_CT_SMALLINT || t == DB_CT_INTEGER || t == DB_CT_FLOAT || t == DB_CT_STRING ||
                      t == DB_CT_SHAPE || t == DB_CT_RASTER || t == DB_CT_XML || t == DB_CT_INT64 ||
                      t == DB_CT_UUID || t == DB_CT_NSTRING;
    if (!kept) columns_[i].def.type = t;
  }
  return 0;
}

// Replaces the description by the caller's types and sizes, adding columns when the driver
// described fewer. Text is then fetched narrow. As with overrideColumnTypes, it must come before
// the execution.
int CliCursor::readColumnsAs(std::span<const vyr::common::CursorParam> columns) {
  if (!described_) return QO_NOTHING_TO_DESCRIBE;
  try {
    if (columns_.size() < columns.size()) columns_.resize(columns.size());
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    columns_[i].def.type = columns[i].type;
    columns_[i].def.size = columns[i].size;
    // With 0 a double is fetched as a double, even if the driver had called the column a BIGINT.
    columns_[i].sql_type = 0;  // read as the caller's type, not as the driver's
    columns_[i].narrow = true;
  }
  return 0;
}

int CliCursor::applyUpdatable() {
  // An updatable cursor's attributes on a handle prepared before, or a plain statement on
  // a handle that took them: a new handle.
  if ((updatable_ && handle_prepared_) || (!updatable_ && updatable_handle_))
    if (int rc = renewStatement()) return rc;
  if (!updatable_) return 0;
  updatable_ = false;  // this preparation's
  SQLRETURN r = SQLRETURN(setAttributes(statement(), profile_->updatable_attributes()));
  // Set even when an attribute was refused, as some may have been taken; the next plain statement
  // then gets a fresh handle.
  updatable_handle_ = true;
  return SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_STMT, statement(), r);
}

// Replaces the handle on the same connection and gives it the role's attributes again. Parameters,
// bindings and other attributes of the old handle are lost, so it runs before anything is bound.
int CliCursor::renewStatement() {
  CliConnection* entry = connection_;
  updatable_handle_ = handle_prepared_ = false;
  if (!entry || !entry->statement) return 0;
  profile_->trace_forget(instance_, entry->statement);
  cli_->free_handle(SQL_HANDLE_STMT, entry->statement);
  entry->statement = SQL_NULL_HSTMT;
  SQLRETURN r = cli_->alloc_handle(SQL_HANDLE_STMT, entry->connection, &entry->statement);
  if (!SQL_SUCCEEDED(r)) {
    entry->statement = SQL_NULL_HSTMT;
    return failed(SQL_HANDLE_DBC, entry->connection, r);
  }
  r = SQLRETURN(setAttributes(entry->statement, profile_->statement_attributes(entry->kind)));
  return SQL_SUCCEEDED(r) ? 0 : diagnose(SQL_HANDLE_STMT, entry->statement, entry->connection, kReportDbms);
}

// Writes the current row back with a positioned update. The new values come from setColumnValue
// and setColumnLongValue, and the statement must have been prepared on an updatable cursor.
int CliCursor::updateCurrentRow() {
  if (!statement() || !result_open_) return QO_NOT_SET_UP;
  SQLHSTMT st = statement();
  // A row read column by column (a select list with a long column) has no bound buffers:
  // they are bound for the write, a long column only when it was given a new value (an
  // unbound column keeps what the row holds), and unbound again for the next read.
  const bool bind = rowset_ <= 1;
  SQLRETURN r = SQL_SUCCESS;
  for (size_t i = 0; bind && SQL_SUCCEEDED(r) && i < columns_.size(); ++i) {
    ColumnBinding& c = columns_[i];
    if (c.def.type == DB_CT_OTHER) break;
    if (!c.long_value)
      r = cli_->bind_col(st, SQLUSMALLINT(i + 1), c.c_type, c.values.data(), SQLLEN(c.element), c.indicators.data());
    else if (c.long_written)
      r = cli_->bind_col(st, SQLUSMALLINT(i + 1), c.c_type, c.long_buffer.data(), SQLLEN(c.long_buffer.size()),
                     &c.long_length);
  }
  // ODBC counts rows in the block from 1, so the first one is current_row_ 0 plus 1.
  if (SQL_SUCCEEDED(r)) r = cli_->set_pos(st, SQLSETPOSIROW(current_row_ + 1), SQL_UPDATE, SQL_LOCK_NO_CHANGE);
  const int rc = SQL_SUCCEEDED(r) ? 0 : failed(SQL_HANDLE_STMT, st, r);
  if (bind) {
    // readLongColumns fetches with SQLGetData and expects unbound columns; the marks are cleared
    // so a long value is not written again with the next row.
    cli_->free_stmt(st, SQL_UNBIND);
    for (ColumnBinding& c : columns_) c.long_written = false;
  }
  return rc;
}

// Puts a new long value into the column's buffer; the row in the database changes with
// updateCurrentRow. A NULL needs no data.
int CliCursor::setColumnLongValue(int n, int null, const void* data, int32_t bytes) {
  int rc = 0;
  ColumnBinding* c = column(n, &rc);
  if (!c) return rc;
  if (!c->long_value || !result_open_ || bytes < 0 || (!null && bytes > 0 && !data)) return QO_INVALID_PARAM_VALUE;
  // Wide text goes in whole characters.
  if (c->c_type == SQL_C_WCHAR && bytes % 2 != 0) return QO_INVALID_PARAM_VALUE;
  c->read_offset = 0;
  c->long_written = true;
  if (null) {
    c->long_length = SQL_NULL_DATA;
    return 0;
  }
  try {
    // Two bytes more, room for a terminator of either width. The old contents stay until the copy
    // below.
    if (c->long_buffer.size() < size_t(bytes) + 2) c->long_buffer.resize(size_t(bytes) + 2, 0);
  } catch (const std::bad_alloc&) {
    // The column is not marked as written, so an update leaves the database's value alone.
    c->long_written = false;
    return QO_OUT_OF_MEMORY;
  }
  if (bytes > 0) std::memcpy(c->long_buffer.data(), data, size_t(bytes));
  c->long_length = SQLLEN(bytes);
  return 0;
}

// Writes into the fetched row's buffer with the column's own form; the database changes with
// updateCurrentRow. The caller's pointer must lead to a value of the column's client type.
int CliCursor::setColumnValue(int n, int null, const void* value) {
  int rc = 0;
  ColumnBinding* c = column(n, &rc);
  if (!c) return rc;
  const int32_t t = c->def.type;
  // Long values are read in pieces, never bound: there is no buffer to write them in.
  if (c->long_value || current_row_ >= c->indicators.size()) return QO_INVALID_PARAM_VALUE;
  SQLLEN* indicator = &c->indicators[current_row_];
  if (null) {
    *indicator = SQL_NULL_DATA;
    return 0;
  }
  unsigned char* slot = c->values.data() + size_t(current_row_) * c->element;
  switch (t) {
    case DB_CT_SMALLINT: std::memcpy(slot, value, 2); break;
    case DB_CT_INTEGER:
    case DB_CT_FLOAT: std::memcpy(slot, value, 4); break;
    case DB_CT_DOUBLE:
      if (c->c_type == SQL_C_SBIGINT) {
        // A BIGINT column takes the double as a signed integer, refused when it has none.
        int64_t whole = 0;
        if (!double_to_int64(*static_cast<const double*>(value), &whole)) return QO_INVALID_PARAM_VALUE;
        std::memcpy(slot, &whole, sizeof whole);
      } else {
        std::memcpy(slot, value, 8);
      }
      break;
    case DB_CT_INT64: std::memcpy(slot, value, 8); break;
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      // The capacity is in units with the terminator: an element of 22 bytes takes 10 characters,
      // and longer text is cut.
      vyr::core::wcopy(reinterpret_cast<VYRWCHAR*>(slot), c->element / 2, static_cast<const VYRWCHAR*>(value));
      *indicator = SQL_NTS;
      return 0;
    case DB_CT_UUID: {
      const std::string narrow = vyr::core::narrow(static_cast<const VYRWCHAR*>(value));
      const size_t copy = std::min(narrow.size(), size_t(c->element) - 1);
      std::memcpy(slot, narrow.data(), copy);
      slot[copy] = 0;
      *indicator = SQL_NTS;
      return 0;
    }
    case DB_CT_DATE: {
      const auto* d = static_cast<const SQL_TIMESTAMP_STRUCT*>(value);
      if (!profile_->date_in_range(*d, c->digits)) return QO_DATE_OUT_OF_RANGE;
      std::memcpy(slot, d, sizeof *d);
      break;
    }
    default: return QO_INVALID_DATA_TYPE;
  }
  *indicator = 0;
  return 0;
}


// The trace hooks are the profile's; the cursor passes the instance and its statement.
void CliCursor::traceExecuted() { profile_->trace_executed(instance_, statement()); }

void CliCursor::traceDirect(std::u16string_view sql) {
  profile_->trace_direct(instance_, sql, connection_ ? connection_->kind : 0);
}

}  // namespace vyr::odbc

namespace vyr::odbc {

// ---- a statement over the caller's own buffers --------------------------------------------

SQLRETURN CliCursor::allocateOn(DB_INSTANCE* inst, SQLHDBC connection) {
  closeStatement(true);
  stream_ = nullptr;
  // No session, no statement: the close would have no pool to look in.
  if (!attach(inst)) return SQL_INVALID_HANDLE;
  auto* entry = new (std::nothrow) CliConnection{};
  if (!entry) return SQL_ERROR;
  entry->connection = connection;
  connection_ = entry;
  SQLRETURN r = cli_->alloc_handle(SQL_HANDLE_STMT, connection, &entry->statement);
  if (!SQL_SUCCEEDED(r)) {
    entry->statement = SQL_NULL_HSTMT;
    return r;
  }
  state_ |= 1;
  return r;
}

// Does not describe parameters or columns: params_ and columns_ stay empty, so the getters and
// setters above do not apply to this statement.
SQLRETURN CliCursor::prepareStatementText(std::u16string_view sql) {
  if (!statement()) return SQL_INVALID_HANDLE;
  const std::u16string text(sql);
  SQLRETURN r = cli_->prepare(statement(), reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str())), SQL_NTS);
  if (SQL_SUCCEEDED(r)) state_ |= 2;
  return r;
}

// The driver keeps both addresses and reads them in executeBound, so the caller's buffer and
// indicator must live until then.
SQLRETURN CliCursor::bindParameterTo(SQLUSMALLINT number, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size,
                                     SQLSMALLINT digits, SQLPOINTER buffer, SQLLEN capacity, SQLLEN* indicator,
                                     SQLSMALLINT direction) {
  if (!statement()) return SQL_INVALID_HANDLE;
  return cli_->bind_parameter(statement(), number, direction, c_type, sql_type, size, digits, buffer, capacity,
                              indicator);
}

// Filled by later fetches, so buffer and indicator must stay valid as long as rows are fetched.
SQLRETURN CliCursor::bindColumnTo(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer, SQLLEN capacity,
                                  SQLLEN* indicator) {
  if (!statement()) return SQL_INVALID_HANDLE;
  return cli_->bind_col(statement(), column, c_type, buffer, capacity, indicator);
}

// Fetches no row, unlike execute(); the caller goes on with fetchBlock or fetchRow.
SQLRETURN CliCursor::executeBound() {
  if (!statement()) return SQL_INVALID_HANDLE;
  SQLRETURN r = cli_->execute(statement());
  if (SQL_SUCCEEDED(r)) state_ |= 4;
  return r;
}

// Closes the result and keeps statement and bindings, so it can be executed again.
SQLRETURN CliCursor::endResult() {
  if (!statement()) return SQL_INVALID_HANDLE;
  return cli_->free_stmt(statement(), SQL_CLOSE);
}

// For a single row the count is written here, and only on success. For more the driver writes it
// through `fetched`, whose address stays with the handle: it must remain valid for the later
// fetches too.
SQLRETURN CliCursor::fetchBlock(int32_t rows, SQLULEN* fetched) {
  if (!statement()) return SQL_INVALID_HANDLE;
  SQLHSTMT h = statement();
  if (rows <= 1) {
    SQLRETURN r = cli_->fetch_scroll(h, SQL_FETCH_NEXT, 0);
    if (SQL_SUCCEEDED(r)) *fetched = 1;
    return r;
  }
  SQLRETURN r =
      cli_->set_stmt_attr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(rows)), 0);
  if (SQL_SUCCEEDED(r)) r = cli_->set_stmt_attr(h, SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0);
  if (SQL_SUCCEEDED(r)) r = cli_->fetch_scroll(h, SQL_FETCH_NEXT, 0);
  return r;
}

SQLRETURN CliCursor::fetchRow() { return statement() ? cli_->fetch(statement()) : SQL_INVALID_HANDLE; }

// Repeated calls for the same column continue its value; SQL_SUCCESS_WITH_INFO says more is to
// come, and SQL_NO_DATA that it is finished.
SQLRETURN CliCursor::getPiece(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer, SQLLEN capacity,
                              SQLLEN* got) {
  if (!statement()) return SQL_INVALID_HANDLE;
  return cli_->get_data(statement(), column, c_type, buffer, capacity, got);
}

SQLRETURN CliCursor::resultColumnCount(SQLSMALLINT* count) {
  return statement() ? cli_->num_result_cols(statement(), count) : SQL_INVALID_HANDLE;
}

// The answer is a result set on this statement, to be fetched like a query's and closed with
// endResult.
SQLRETURN CliCursor::typeInfo(SQLSMALLINT sql_type) {
  return statement() ? cli_->get_type_info(statement(), sql_type) : SQL_INVALID_HANDLE;
}

SQLRETURN CliCursor::cursorName(SQLWCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* length) {
  return statement() ? cli_->get_cursor_name(statement(), name, capacity, length) : SQL_INVALID_HANDLE;
}

// The value is passed on as it is: an integer attribute has to be put into the pointer by the
// caller.
SQLRETURN CliCursor::setStatementAttr(SQLINTEGER attribute, SQLPOINTER value) {
  return statement() ? cli_->set_stmt_attr(statement(), attribute, value, 0) : SQL_INVALID_HANDLE;
}

SQLRETURN CliCursor::affectedRows(SQLLEN* rows) {
  return statement() ? cli_->row_count(statement(), rows) : SQL_INVALID_HANDLE;
}

SQLRETURN CliCursor::describeResultColumn(SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT capacity,
                                          SQLSMALLINT* name_length, SQLSMALLINT* sql_type, SQLULEN* size,
                                          SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  if (!statement()) return SQL_INVALID_HANDLE;
  return cli_->describe_col(statement(), column, name, capacity, name_length, sql_type, size, digits, nullable);
}

// Text attributes arrive in `text`, with capacity and length in bytes; numeric ones arrive in
// `numeric`.
SQLRETURN CliCursor::resultColumnAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                           SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* numeric) {
  if (!statement()) return SQL_INVALID_HANDLE;
  return cli_->col_attribute(statement(), column, field, text, capacity, length, numeric);
}

// SQL_NO_DATA ends the sequence of results; otherwise the next one is open on the same handle.
SQLRETURN CliCursor::nextResult() { return statement() ? cli_->more_results(statement()) : SQL_INVALID_HANDLE; }

}  // namespace vyr::odbc
