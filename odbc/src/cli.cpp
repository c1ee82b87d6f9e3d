// The statement wrapper of the light builds and the connection-level calls.
#include <cstring>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/backend.h"
#include "vyr/odbc/cli.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

// Tag that the exits below hand to light_exit together with the function name and the line number.
constexpr const char* kFamily = "dbcli_io";

// A reinterpretation, not a conversion: it holds as long as VYRWCHAR has the width of SQLWCHAR.
// The const overload drops const because the ODBC prototypes take writable pointers even for input
// text.
SQLWCHAR* sqlw(VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(s); }
SQLWCHAR* sqlw(const VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(const_cast<VYRWCHAR*>(s)); }

// Chooses the default indicator in bind_param: these types get the one that says
// "null-terminated", other types the plain zero one.
bool is_char_sql_type(SQLSMALLINT t) { return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WVARCHAR; }

// The static empty map lets the function return a reference even without a connection or without
// rules of the back-end's own.
const LightSqlstateMap& map_of(DB_INSTANCE* instance) {
  static const LightSqlstateMap kNoOwnRules{nullptr, 0};
  LIGHT_CONNECTION* c = light_connection(instance);
  return c && c->sqlstate_map ? *c->sqlstate_map : kNoOwnRules;
}

// A driver may report a session the server ended as a general error; the connection's
// own "dead" attribute tells a lost connection from a failed statement.
// A client without that attribute tells it by SQLSTATE alone.
int lost_or(const LIGHT_CLI_CALLS& cli, SQLHDBC hdbc, int code) {
  // Only the general I/O code is questioned; a more specific code from the map stands as it is.
  if (code != QO_DB_IO_ERROR || !hdbc || !cli.get_connect_attr) return code;
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (db_cli_ok(cli.get_connect_attr(hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
      dead == SQL_CD_TRUE)
    return QO_DB_CONNECTION_LOST;
  return code;
}

const LIGHT_CLI_CALLS& cli_of(const DB_CLI_STMT* s) { return light_cli(s->instance); }

// The order matters: db_cli_error fills the SQLSTATE and native code in the statement, and
// db_cli_get_error_code maps what it finds there.
int capture_and_map(DB_CLI_STMT* s) {
  db_cli_error(s);
  return lost_or(cli_of(s), s->hdbc, db_cli_get_error_code(s));
}

// Back to the state before the first bind, so the next parameter and column are number 1 again.
// The text indicator returns to SQL_NTS, not 0, because zero would announce an empty string.
void clear_counters(DB_CLI_STMT* s) {
  s->char_param_indicator = SQL_NTS;
  s->param_count = 0;
  s->column_count = 0;
  s->rows_fetched = 0;
  s->column_indicator = 0;
  s->param_indicator = 0;
}

// The marker number comes from the order of the calls: param_count is raised first, so the first
// call after a reset binds marker 1. A failed bind has used up its number too.
int bind_param(DB_CLI_STMT* s, SQLSMALLINT io, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size,
               SQLPOINTER buffer, SQLLEN length, SQLLEN* indicator) {
  // For wide buffers both numbers are doubled, two bytes per UTF-16 unit: a length of 41 goes to
  // the driver as 82.
  if (c_type == SQL_C_WCHAR) {
    size *= 2;
    length *= 2;
  }
  // The default indicators live in the statement itself and the driver reads them at execution, so
  // the DB_CLI_STMT must not move between binding and executing.
  if (!indicator) indicator = is_char_sql_type(sql_type) ? &s->char_param_indicator : &s->param_indicator;
  SQLUSMALLINT n = static_cast<SQLUSMALLINT>(++s->param_count);
  SQLRETURN rc = cli_of(s).bind_parameter(s->hstmt, n, io, c_type, sql_type, size, 0, buffer, length, indicator);
  return db_cli_ok(rc) ? 0 : capture_and_map(s);
}

// The extended error gets the general I/O code whatever the SQLSTATE maps to; the mapped product
// code travels separately, as a function's return value.
void copy_state(DB_XERR* x, int32_t native, const VYRWCHAR* message, const VYRWCHAR* sqlstate) {
  db_xerr_set(x, QO_DB_IO_ERROR, native, message, sqlstate);
}

}  // namespace

LIGHT_CONNECTION* light_connection(DB_INSTANCE* instance) {
  if (!instance) return nullptr;
  // Every light back-end's root is a LightBackend.
  return static_cast<vyr::light::LightBackend&>(vyr::common::backend()).light_connection(instance);
}

const LIGHT_CLI_CALLS& light_cli(DB_INSTANCE* instance) { return light_cli(light_connection(instance)); }

// Overwrites the structure without looking at it, so a statement handle still in it would be lost:
// free it first. Until db_cli_allocate succeeds, handle_type makes diagnostics come from the
// connection.
void db_cli_init(DB_INSTANCE* instance, DB_CLI_STMT* s) {
  std::memset(s, 0, sizeof *s);
  s->handle_type = SQL_HANDLE_DBC;
  LIGHT_CONNECTION* c = light_connection(instance);
  s->hdbc = c ? c->hdbc : SQL_NULL_HDBC;
  s->char_param_indicator = SQL_NTS;
  s->log = instance ? common_state(instance)->log : nullptr;
  s->instance = instance;
}

// Does nothing when a handle is there, so preparing again reuses it. After a failed allocation
// handle_type is still the connection's, and that is where ODBC leaves the diagnostic.
int db_cli_allocate(DB_CLI_STMT* s) {
  if (s->hstmt) return 0;
  SQLRETURN rc = cli_of(s).alloc_handle(SQL_HANDLE_STMT, s->hdbc, &s->hstmt);
  if (!db_cli_ok(rc)) {
    s->hstmt = SQL_NULL_HSTMT;
    return capture_and_map(s);
  }
  s->handle_type = SQL_HANDLE_STMT;
  return 0;
}

int db_cli_prepare_stmt(DB_CLI_STMT* s, const VYRWCHAR* sql) {
  LIGHT_CONNECTION* c = light_connection(s->instance);
  if (c && s->log && (c->sql_trace || c->exit_trace_always))
    MUB_print_vyrerr(s->log, VYR_LOG_DIAG, "INFO    db_cli_prepare_stmt { .\\dbcli_io[%d] }\n\n{ %U }\n\n",
                     __LINE__, sql);
  int rc = db_cli_allocate(s);
  if (rc != 0) return rc;
  // The length is given as SQL_NTS, so the text must end with a null character.
  if (!db_cli_ok(cli_of(s).prepare(s->hstmt, sqlw(sql), SQL_NTS))) return capture_and_map(s);
  s->prepared = 1;
  return 0;
}

int db_cli_bind_by_pos(DB_CLI_STMT* s, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size,
                       SQLPOINTER buffer, SQLLEN length, SQLLEN* indicator) {
  return bind_param(s, SQL_PARAM_INPUT, c_type, sql_type, size, buffer, length, indicator);
}

int db_cli_bind_output_by_pos(DB_CLI_STMT* s, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size,
                              SQLPOINTER buffer, SQLLEN length, SQLLEN* indicator) {
  return bind_param(s, SQL_PARAM_OUTPUT, c_type, sql_type, size, buffer, length, indicator);
}

// Columns are numbered by call order like parameters. db_cli_fetch sets the count back to 0, so
// definitions made after a fetch start at column 1 again.
int db_cli_define_by_pos(DB_CLI_STMT* s, SQLSMALLINT c_type, SQLPOINTER buffer, SQLLEN length,
                         SQLLEN* indicator) {
  if (c_type == SQL_C_WCHAR) length *= 2;
  if (!indicator) indicator = &s->column_indicator;
  SQLUSMALLINT n = static_cast<SQLUSMALLINT>(++s->column_count);
  return db_cli_ok(cli_of(s).bind_col(s->hstmt, n, c_type, buffer, length, indicator)) ? 0 : capture_and_map(s);
}

// Above 1 the driver fetches blocks and writes the row count into rows_fetched through the
// registered pointer. For exactly 1 no pointer is registered here, so the count is set by hand
// after a successful execution.
int db_cli_execute_stmt(DB_CLI_STMT* s, uint64_t array_size) {
  if (array_size > 1) {
    if (!db_cli_ok(cli_of(s).set_stmt_attr(s->hstmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                           reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(array_size)), 0)))
      return capture_and_map(s);
    if (!db_cli_ok(cli_of(s).set_stmt_attr(s->hstmt, SQL_ATTR_ROWS_FETCHED_PTR, &s->rows_fetched, 0)))
      return capture_and_map(s);
  }
  SQLRETURN rc = cli_of(s).execute(s->hstmt);
  // A searched UPDATE or DELETE that matched no row: not an error; the caller decides.
  if (rc == SQL_NO_DATA) return QO_NO_MORE_ROWS;
  if (!db_cli_ok(rc)) return capture_and_map(s);
  if (array_size == 1) s->rows_fetched = 1;
  return 0;
}

int db_cli_fetch(DB_CLI_STMT* s) {
  s->column_count = 0;
  SQLRETURN rc = cli_of(s).fetch_scroll(s->hstmt, SQL_FETCH_NEXT, 0);
  if (db_cli_ok(rc)) return 0;
  if (rc == SQL_NO_DATA) return QO_NO_MORE_ROWS;
  return capture_and_map(s);
}

// The counters are cleared only when the close succeeded; `prepared` stays set, so the same
// statement can be bound and executed again.
int db_cli_close_cursor(DB_CLI_STMT* s) {
  if (!db_cli_ok(cli_of(s).free_stmt(s->hstmt, SQL_CLOSE))) return capture_and_map(s);
  clear_counters(s);
  return 0;
}

// handle_type goes back to the connection with the handle, otherwise a later db_cli_error would
// ask a freed statement for its diagnostic.
void db_cli_free(DB_CLI_STMT* s) {
  if (!s->hstmt) return;
  cli_of(s).free_handle(SQL_HANDLE_STMT, s->hstmt);
  s->hstmt = SQL_NULL_HSTMT;
  s->handle_type = SQL_HANDLE_DBC;
  clear_counters(s);
  s->prepared = 0;
}

// No driver call is made: the handle stays allocated, and only the numbering and the prepared mark
// start over.
int db_cli_reset(DB_CLI_STMT* s) {
  clear_counters(s);
  s->prepared = 0;
  return 0;
}

// Unlike db_cli_reset it keeps the prepared mark; the next bind takes marker 1 and replaces what
// the driver had there.
int db_cli_reset_binds(DB_CLI_STMT* s) {
  clear_counters(s);
  return 0;
}

int db_cli_is_prepared(const DB_CLI_STMT* s) { return s->prepared; }

int db_cli_free_handle(DB_INSTANCE* instance, SQLHSTMT* handle) {
  if (handle && *handle) {
    light_cli(instance).free_handle(SQL_HANDLE_STMT, *handle);
    *handle = SQL_NULL_HSTMT;
  }
  return 0;
}

// The fields are emptied first, so that a driver with no diagnostic to give leaves blanks and not
// the error of an earlier call.
void db_cli_error(DB_CLI_STMT* s) {
  s->native_error = 0;
  s->message[0] = 0;
  s->sqlstate[0] = 0;
  SQLSMALLINT length = 0;
  SQLINTEGER native = 0;
  if (s->handle_type == SQL_HANDLE_DBC) {
    cli_of(s).get_diag_rec(SQL_HANDLE_DBC, s->hdbc, 1, sqlw(s->sqlstate), &native, sqlw(s->message),
                   DB_CLI_MESSAGE_LEN, &length);
  } else if (s->handle_type == SQL_HANDLE_STMT) {
    cli_of(s).get_diag_rec(SQL_HANDLE_STMT, s->hstmt, 1, sqlw(s->sqlstate), &native, sqlw(s->message),
                   DB_CLI_MESSAGE_LEN, &length);
  } else {
    MUB_print_vyrerr(s->log, VYR_LOG_ERROR, "db_cli_error: invalid SQL handle\n");
    return;
  }
  s->native_error = native;
  // A SQLSTATE has five characters; the terminators are set by hand, whatever the driver wrote.
  s->sqlstate[5] = 0;
  s->message[DB_CLI_MESSAGE_LEN - 1] = 0;
}

// Reads what db_cli_error stored last, so it has a meaning only after that call.
int db_cli_get_error_code(const DB_CLI_STMT* s) {
  return light_map_sqlstate(map_of(s->instance), s->sqlstate, s->native_error);
}

void db_cli_set_instance_xerr(DB_INSTANCE* instance, const DB_CLI_STMT* s) {
  if (!instance) return;
  copy_state(&common_state(instance)->xerr, s->native_error, s->message, s->sqlstate);
}

void db_stream_set_cli_xerr(DB_STREAM* stream, const DB_CLI_STMT* s) {
  if (!stream) return;
  copy_state(&common_state(stream)->xerr, s->native_error, s->message, s->sqlstate);
}

// A null holder asks for the connection's diagnostic, a given one for the statement's.
DB_CLI_ERROR odbc_error(DB_INSTANCE* instance, SQLHSTMT* holder, SQLRETURN rc) {
  LIGHT_CONNECTION* c = light_connection(instance);
  if (holder) return odbc_handle_error(instance, SQL_HANDLE_STMT, *holder, rc);
  return odbc_handle_error(instance, SQL_HANDLE_DBC, c ? c->hdbc : SQL_NULL_HDBC, rc);
}

// Gives the diagnostic back by value, for callers that hold a bare handle and no DB_CLI_STMT. When
// the driver has none, state and message come back empty and `rc` is still filled in.
DB_CLI_ERROR odbc_handle_error(DB_INSTANCE* instance, SQLSMALLINT handle_type, SQLHANDLE handle, SQLRETURN rc) {
  DB_CLI_ERROR e;
  std::memset(&e, 0, sizeof e);
  e.rc = rc;
  VyrErrlog* log = instance ? common_state(instance)->log : nullptr;
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN d;
  d = light_cli(instance).get_diag_rec(handle_type, handle, 1, sqlw(e.sqlstate), &native, sqlw(e.message),
                                       DB_CLI_MESSAGE_LEN + 1, &length);
  e.sqlstate[5] = 0;
  e.message[DB_CLI_MESSAGE_LEN] = 0;
  if (!db_cli_ok(d)) {
    e.sqlstate[0] = 0;
    e.message[0] = 0;
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Error getting error info   : %d\n", static_cast<int>(d));
  } else {
    e.native_error = native;
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "SQLState   : %U\n", e.sqlstate);
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "NativeError: %d\n", static_cast<int>(e.native_error));
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "MessageText: %U\n", e.message);
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "odbc_error end \n");
  return e;
}

int db_cli_error_code(DB_INSTANCE* instance, const DB_CLI_ERROR& e) {
  return light_map_sqlstate(map_of(instance), e.sqlstate, e.native_error);
}

void db_stream_set_cli_xerr(DB_STREAM* stream, const DB_CLI_ERROR& e) {
  if (!stream) return;
  copy_state(&common_state(stream)->xerr, e.native_error, e.message, e.sqlstate);
}

void db_instance_set_cli_xerr(DB_INSTANCE* instance, const DB_CLI_ERROR& e) {
  if (!instance) return;
  copy_state(&common_state(instance)->xerr, e.native_error, e.message, e.sqlstate);
}

// Leaves an extended error with native code 0 and empty texts, so the details of an earlier
// failure do not stay behind.
void light_no_row_xerr(DB_INSTANCE* instance) {
  DB_CLI_ERROR none;
  std::memset(&none, 0, sizeof none);
  db_instance_set_cli_xerr(instance, none);
}

// The diagnostic is read and stored before lost_or asks for the connection's attribute, because a
// further call on the same handle discards its diagnostics.
int db_cli_connection_failure(DB_INSTANCE* instance, SQLRETURN rc) {
  DB_CLI_ERROR e = odbc_error(instance, nullptr, rc);
  db_instance_set_cli_xerr(instance, e);
  LIGHT_CONNECTION* c = light_connection(instance);
  return lost_or(light_cli(c), c ? c->hdbc : SQL_NULL_HDBC, db_cli_error_code(instance, e));
}

int db_execute_ddlsql(DB_INSTANCE* instance, const VYRWCHAR* sql, int32_t commit_kind) {
  (void)commit_kind;
  if (!instance) return QO_INVALID_POINTER;
  vyr_xerr_clear(&common_state(instance)->xerr);
  const LIGHT_CONNECTION* c = light_connection(instance);
  const bool direct = c && c->ddl_direct;
  vyr::odbc::CliCursor cursor;
  // The profile of the connection decides: direct execution is one step, otherwise the statement
  // is prepared and executed separately.
  int rc = direct ? cursor.executeImmediate(instance, nullptr, sql) : cursor.prepare(instance, nullptr, sql);
  if (rc == 0 && !direct) rc = cursor.execute();
  // Only a change that matched nothing says "no rows"; a query's own rows are not read.
  if (rc == 0 || rc == QO_NO_MORE_ROWS) rc = cursor.touchedNoRow() ? QO_NO_MORE_ROWS : 0;
  // The cursor is closed before light_exit reports, so its statement is already gone when the code
  // is returned.
  cursor.close();
  return rc == 0 ? 0 : light_exit(instance, rc, __func__, kFamily, __LINE__);
}

namespace {

// The public caller's name is passed in because __func__ here would name this helper.
int end_transaction(DB_INSTANCE* instance, SQLSMALLINT kind, const char* name) {
  LIGHT_CONNECTION* c = light_connection(instance);
  if (!c) return QO_INVALID_POINTER;
  SQLRETURN rc = light_cli(c).end_tran(SQL_HANDLE_DBC, c->hdbc, kind);
  if (db_cli_ok(rc)) return light_exit(instance, 0, name, kFamily, __LINE__);
  return light_exit(instance, db_cli_connection_failure(instance, rc), name, kFamily, __LINE__);
}

}  // namespace

int db_commit_ddlsql(DB_INSTANCE* instance) { return end_transaction(instance, SQL_COMMIT, __func__); }

int db_rollback_ddlsql(DB_INSTANCE* instance) { return end_transaction(instance, SQL_ROLLBACK, __func__); }

// Values other than 0 and 1 are refused, not read as "on"; this check comes before the one for a
// connection.
int db_set_autocommit(DB_INSTANCE* instance, int32_t on) {
  if (on != 0 && on != 1) return light_exit(instance, QO_INVALID_PARAM_VALUE, __func__, kFamily, __LINE__);
  LIGHT_CONNECTION* c = light_connection(instance);
  if (!c) return QO_INVALID_POINTER;
  // Integer attributes travel in the pointer argument itself; it is not an address.
  SQLPOINTER value = reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
  SQLRETURN rc = light_cli(c).set_connect_attr(c->hdbc, SQL_ATTR_AUTOCOMMIT, value, 0);
  if (db_cli_ok(rc)) return light_exit(instance, 0, __func__, kFamily, __LINE__);
  return light_exit(instance, db_cli_connection_failure(instance, rc), __func__, kFamily, __LINE__);
}
