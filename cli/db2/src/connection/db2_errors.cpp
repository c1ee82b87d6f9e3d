/*
 * Turns DB2's CLI diagnostics into engine codes and into the extended error kept on an instance or
 * a stream. Four rule tables, for different kinds of call, pair an SQLSTATE or a native number
 * with a code, because the same state can mean different things in each. Separately, a
 * DB_CLI_ERROR record carries the driver's state, number and message into a DB_XERR, whose code is
 * QO_DB_IO_ERROR unless a stored procedure returned an engine code. Setting an extended error
 * overwrites the one before, so a stream must take its copy before the instance's next failure.
 */
#include "connection/db2_errors.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::db2 {

namespace {

using vyr::common::SqlstateMap;
using vyr::common::SqlstateRule;

// In the tables below, kAny goes with rules that name a state and leave the native number at 0,
// kOne with rules that have no state and name one native number.
constexpr bool kAny = true;
constexpr bool kOne = false;

// The states that say the connection is gone, in the order they are tested.
constexpr const char* kLostStates[] = {"08S01", "40003", "55032", "08001", "08002", "08004", "08007", "08003"};

// Holds the same eight states as kLostStates, written as rules. A state added to one must be added
// to the other, or the maps and db_sqlstate_is_connection_lost will disagree.
#define DB2_LOST_RULES                                                                            \
  {"08S01", kAny, 0, QO_DB_CONNECTION_LOST}, {"40003", kAny, 0, QO_DB_CONNECTION_LOST},           \
      {"55032", kAny, 0, QO_DB_CONNECTION_LOST}, {"08001", kAny, 0, QO_DB_CONNECTION_LOST},       \
      {"08002", kAny, 0, QO_DB_CONNECTION_LOST}, {"08004", kAny, 0, QO_DB_CONNECTION_LOST},       \
      {"08007", kAny, 0, QO_DB_CONNECTION_LOST}, {"08003", kAny, 0, QO_DB_CONNECTION_LOST}
// With neither a state nor a number this rule covers whatever is left, so it has to close each
// table.
#define DB2_ELSE_RULE {nullptr, kAny, 0, QO_DB_IO_ERROR}

// 08001 stands here as QO_INVALID_USER and again among the lost states, so the order of the rows
// matters. 01504 is of the warning class and maps to QO_SUCCESS, so it does not count as a
// failure.
const SqlstateRule kExecute[] = {
    {"42S22", kAny, 0, QO_COLUMN_NOEXIST},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {"42502", kAny, 0, QO_NO_PERMISSIONS},
    {"42S21", kAny, 0, QO_ALREADY_REGISTERED},
    {"42S12", kAny, 0, QO_INDEX_NOEXIST},
    {"37000", kAny, 0, QO_INDEX_NOEXIST},
    {"42710", kAny, 0, QO_OBJECT_EXISTS},
    {"08001", kAny, 0, QO_INVALID_USER},
    {"42S11", kAny, 0, QO_INDEX_EXISTS},
    {"38613", kAny, 0, QO_GRID_SIZE_TOO_SMALL},
    {"42501", kAny, 0, QO_NO_PERMISSIONS},
    {"28000", kAny, 0, QO_INVALID_USER},
    {nullptr, kOne, -601, QO_OBJECT_EXISTS},
    {nullptr, kOne, -159, QO_TABLE_NOEXIST},
    {nullptr, kOne, -156, QO_TABLE_NOEXIST},
    {nullptr, kOne, -204, QO_TABLE_NOEXIST},
    {nullptr, kOne, -1092, QO_NO_PERMISSIONS},
    {"01504", kAny, 0, QO_SUCCESS},
    DB2_LOST_RULES,
    DB2_ELSE_RULE,
};

// Beyond the execute map this one knows constraint and grant states: 23505 becomes
// QO_OBJECT_EXISTS and 23503 QO_INTEGRITY_VIOLATION. It has no rows for the native numbers -204
// and -1092, which count here only through their state.
const SqlstateRule kDdl[] = {
    {"42S22", kAny, 0, QO_COLUMN_NOEXIST},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {"42704", kAny, 0, QO_TABLE_NOEXIST},
    {"42502", kAny, 0, QO_NO_PERMISSIONS},
    {"42S21", kAny, 0, QO_ALREADY_REGISTERED},
    {"42S12", kAny, 0, QO_INDEX_NOEXIST},
    {"37000", kAny, 0, QO_INDEX_NOEXIST},
    {"42710", kAny, 0, QO_OBJECT_EXISTS},
    {"08001", kAny, 0, QO_INVALID_USER},
    {"42S11", kAny, 0, QO_INDEX_EXISTS},
    {"23000", kAny, 0, QO_OBJECT_EXISTS},
    {"23505", kAny, 0, QO_OBJECT_EXISTS},
    {"23520", kAny, 0, QO_INTEGRITY_VIOLATION},
    {"23503", kAny, 0, QO_INTEGRITY_VIOLATION},
    {"38613", kAny, 0, QO_GRID_SIZE_TOO_SMALL},
    {"42501", kAny, 0, QO_NO_PERMISSIONS},
    {"28000", kAny, 0, QO_INVALID_USER},
    {"56092", kAny, 0, QO_GRANTEE_KIND_UNKNOWN},
    {"42504", kAny, 0, QO_GRANT_REFUSED},
    {nullptr, kOne, -601, QO_OBJECT_EXISTS},
    {nullptr, kOne, -159, QO_TABLE_NOEXIST},
    {nullptr, kOne, -156, QO_TABLE_NOEXIST},
    {"01504", kAny, 0, QO_SUCCESS},
    DB2_LOST_RULES,
    DB2_ELSE_RULE,
};

// 37000 is a syntax error here, not a missing index as in the two maps above, and 08001 has only
// its lost-connection row. There are no rows for native numbers.
const SqlstateRule kStatement[] = {
    {"42S22", kAny, 0, QO_COLUMN_NOEXIST},
    {"37000", kAny, 0, QO_SQL_SYNTAX_ERROR},
    {"42502", kAny, 0, QO_NO_PERMISSIONS},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {"42710", kAny, 0, QO_OBJECT_EXISTS},
    {"42S11", kAny, 0, QO_INDEX_EXISTS},
    {"42501", kAny, 0, QO_NO_PERMISSIONS},
    {"28000", kAny, 0, QO_INVALID_USER},
    DB2_LOST_RULES,
    DB2_ELSE_RULE,
};

// The shortest table: a state such as 42501 or 28000, which has its own code in the other maps,
// ends as QO_DB_IO_ERROR here.
const SqlstateRule kDirect[] = {
    {"42502", kAny, 0, QO_NO_PERMISSIONS},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {"42704", kAny, 0, QO_TABLE_NOEXIST},
    {"01504", kAny, 0, QO_SUCCESS},
    DB2_LOST_RULES,
    DB2_ELSE_RULE,
};

// The maps point into the tables above and take their lengths from them, so a new row needs no
// change here.
const SqlstateMap kExecuteMap{kExecute, std::size(kExecute)};
const SqlstateMap kDdlMap{kDdl, std::size(kDdl)};
const SqlstateMap kStatementMap{kStatement, std::size(kStatement)};
const SqlstateMap kDirectMap{kDirect, std::size(kDirect)};

// The rule maps compare narrow text; an SQLSTATE is five ASCII characters, so the cast loses
// nothing.
std::string narrow_state(const VYRWCHAR* state) {
  std::string out;
  for (size_t i = 0; i < 5 && state[i]; ++i) out += static_cast<char>(state[i]);
  return out;
}

// The SQLSTATE goes into the second text, which db_error_report_compose prints below the message.
// The code is fixed, so a code found through a map reaches the caller only as a return value.
void fill_xerr(DB_XERR* x, const DB_CLI_ERROR& record) {
  x->code = QO_DB_IO_ERROR;
  x->dbms_code = record.native;
  vyr::core::wcopy(x->message, DB_XERR_MSG_LEN, record.message);
  vyr::core::wcopy(x->text, DB_XERR_TEXT_LEN, record.sqlstate);
}

}  // namespace

const SqlstateMap& db2_execute_rules() { return kExecuteMap; }
const SqlstateMap& db2_ddl_rules() { return kDdlMap; }
const SqlstateMap& db2_statement_rules() { return kStatementMap; }
const SqlstateMap& db2_direct_rules() { return kDirectMap; }

int32_t db_cli_map_sqlstate(const char* sqlstate, int32_t native) {
  return vyr::common::db_map_sqlstate(&kExecuteMap, sqlstate, native);
}

bool db_sqlstate_is_connection_lost(const char* sqlstate) {
  if (!sqlstate) return false;
  // Five characters are compared without regard to case and the length is then checked: 08s01
  // matches, 08S011 does not.
  for (const char* s : kLostStates)
    if (strncasecmp(s, sqlstate, 5) == 0 && std::strlen(sqlstate) == 5) return true;
  return false;
}

// Only a missing table gets a code of its own; a null state falls to QO_DB_IO_ERROR.
int32_t db_cli_prepare_code(const char* sqlstate) {
  return sqlstate && strcasecmp(sqlstate, "42S02") == 0 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

// An invalid handle and an absence of data come without a driver record, so a number and a text
// are made up here, 112 for the handle and 110 for the data. Other return codes go through the
// statement map, which needs the state and native number already filled in.
int32_t db_odbc_execute_stmt_code(DB_CLI_ERROR* record) {
  if (record->return_code == SQL_INVALID_HANDLE || record->return_code == SQL_NO_DATA) {
    const bool invalid = record->return_code == SQL_INVALID_HANDLE;
    record->native = invalid ? 112 : 110;
    const std::u16string text = invalid ? u"db_odbc_execute_stmt::Invalid ODBC handle (0)"
                                        : u"db_odbc_execute_stmt::No data found (0)";
    vyr::core::wcopy(record->message, kCliMessageLen, text.c_str());
    return QO_DB_IO_ERROR;
  }
  return vyr::common::db_map_sqlstate(&kStatementMap, narrow_state(record->sqlstate).c_str(), record->native);
}

// Shortens the text in place by trailing tabs, newlines and blanks; a text of nothing else becomes
// empty.
void db_wstr_trim_right(VYRWCHAR* text) {
  if (!text) return;
  size_t n = vyr::core::wlen(text);
  while (n > 0 && (text[n - 1] == 9 || text[n - 1] == 10 || text[n - 1] == 32)) --n;
  text[n] = 0;
}

// Reads the statement's diagnostics when there is a statement, otherwise those of the primary
// connection. Without either handle the caller gets a zeroed record that holds just the return
// code. The pointer returned is the caller's own record.
DB_CLI_ERROR* db_cli_get_diag_record(DB_CLI_ERROR* record, DB_INSTANCE* inst, SQLHSTMT statement,
                                     int32_t return_code) {
  std::memset(record, 0, sizeof *record);
  record->return_code = return_code;
  const SQLSMALLINT type = statement ? SQL_HANDLE_STMT : SQL_HANDLE_DBC;
  SQLHANDLE handle = statement ? statement : (inst ? inst->primary : SQL_NULL_HDBC);
  if (!handle) return record;
  char state[6] = {};
  int32_t native = 0;
  if (vyr::odbc::cli_diagnostic_record(type, handle, state, &native, record->message, kCliMessageLen)) {
    for (int i = 0; i < 5 && state[i]; ++i) record->sqlstate[i] = static_cast<VYRWCHAR>(state[i]);
    record->native = native;
  } else {
    record->message[0] = 0;
  }
  db_wstr_trim_right(record->message);
  return record;
}

void db_cli_set_instance_xerr(DB_INSTANCE* inst, const DB_CLI_ERROR& record) {
  if (!inst) return;
  VYR_ERRLOG* log = inst->common.log;
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "VYR_Database Error: %d  %U\n", record.return_code, record.sqlstate);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "ODBC Error: %U\n", record.sqlstate);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Database Error: %ld\n", static_cast<long>(record.native));
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Error Message: %U\n\n", record.message);
  fill_xerr(&inst->common.xerr, record);
}

// A stream without an instance has no log to write to, but its extended error is still set.
void db_cli_set_stream_xerr(DB_STREAM* stream, const DB_CLI_ERROR& record) {
  if (!stream) return;
  if (DB_INSTANCE* inst = stream->common.instance)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "VYR_ODBC_STREAM Error: %d  %U\n", record.return_code,
                     record.message);
  fill_xerr(&stream->common.xerr, record);
}

void db_instance_xerr_clear(DB_INSTANCE* inst) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
}

// The second text is emptied instead of copied, so the SQLSTATE stays with the instance and the
// stream gets the codes and the message.
void db_stream_take_instance_error(DB_INSTANCE* inst, DB_STREAM* stream) {
  if (!inst || !stream) return;
  DB_XERR& to = stream->common.xerr;
  to.code = inst->common.xerr.code;
  to.dbms_code = inst->common.xerr.dbms_code;
  vyr::core::wcopy(to.message, DB_XERR_MSG_LEN, inst->common.xerr.message);
  to.text[0] = 0;
}

// Procedures return engine codes shifted down by 20000: -20066 becomes -66, which is stored as the
// code, with a DBMS code of 0. A value outside -20998 to -20001, such as -204, is kept as the DBMS
// code under QO_DB_IO_ERROR. An out code of 0 leaves the record and the extended error untouched.
int32_t db_cli_set_proc_error(DB_INSTANCE* inst, DB_CLI_ERROR* record, int32_t out_code, const VYRWCHAR* message,
                              const VYRWCHAR* procedure) {
  if (!inst || !record) return QO_INVALID_POINTER;
  if (out_code == 0) return 0;
  DB_XERR& x = inst->common.xerr;
  x.code = QO_DB_IO_ERROR;
  const std::u16string name = procedure ? procedure : u"";
  int32_t shown = out_code;
  std::string text;
  if (out_code >= -20998 && out_code <= -20001) {
    shown = out_code + 20000;
    x.code = shown;
    text = "Wendal error " + std::to_string(shown) + " returned from ";
  } else {
    text = "Error " + std::to_string(out_code) + " returned from ";
  }
  record->native = shown;
  std::u16string wide(text.begin(), text.end());
  wide += name;
  vyr::core::wcopy(record->message, kCliMessageLen, wide.c_str());
  // An engine code is a product code, not the DBMS's: it carries no DBMS code.
  x.dbms_code = x.code == QO_DB_IO_ERROR ? out_code : 0;
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, message ? message : u"");
  vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, record->message);
  // Positive out codes are recorded and answered like the others, but not logged here.
  if (shown < 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "\nError executing stored procedure: %U\n", name.c_str());
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "\n\nmsg_code: %d\n", shown);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "\nERROR Message:\n%U\n", message ? message : u"");
  }
  return x.code;
}

// The state is widened one character at a time and stops at five or at its terminator; the zeroed
// record supplies the rest.
DB_CLI_ERROR db_cli_record(const vyr::common::CursorError& error, int32_t return_code) {
  DB_CLI_ERROR e{};
  e.return_code = return_code;
  e.native = error.native;
  for (int i = 0; i < 5 && error.sqlstate[i]; ++i) e.sqlstate[i] = static_cast<VYRWCHAR>(error.sqlstate[i]);
  vyr::core::wcopy(e.message, kCliMessageLen, error.message);
  db_wstr_trim_right(e.message);
  return e;
}

// Sends a cursor's failure through the same logging and filling as a direct CLI failure, with
// SQL_ERROR as its return code; Db2Profile::diagnose relies on it.
void db_instance_set_cursor_xerr(DB_INSTANCE* inst, const vyr::common::CursorError& error) {
  db_cli_set_instance_xerr(inst, db_cli_record(error, SQL_ERROR));
}

}  // namespace vyr::db2
