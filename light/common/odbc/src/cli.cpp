// The statements of the light builds' streams, their diagnostics and the
// connection-level calls.
#include <cstring>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/backend.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

constexpr const char* kFamily = "dbcli_io";

SQLWCHAR* sqlw(VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(s); }
SQLWCHAR* sqlw(const VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(const_cast<VYRWCHAR*>(s)); }

const LightSqlstateMap& map_of(DB_INSTANCE* instance) {
  static const LightSqlstateMap kNoOwnRules{nullptr, 0};
  LIGHT_CONNECTION* c = light_connection(instance);
  return c && c->sqlstate_map ? *c->sqlstate_map : kNoOwnRules;
}

// A driver may report a session the server ended as a general error; the connection's
// own "dead" attribute tells a lost connection from a failed statement.
// A client without that attribute tells it by SQLSTATE alone.
int lost_or(const LIGHT_CLI_CALLS& cli, SQLHDBC hdbc, int code) {
  if (code != QO_DB_IO_ERROR || !hdbc || !cli.get_connect_attr) return code;
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (db_cli_ok(cli.get_connect_attr(hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
      dead == SQL_CD_TRUE)
    return QO_DB_CONNECTION_LOST;
  return code;
}

void copy_state(DB_XERR* x, int32_t native, const VYRWCHAR* message, const VYRWCHAR* sqlstate) {
  db_xerr_set(x, QO_DB_IO_ERROR, native, message, sqlstate);
}

// The diagnostic of a failed statement call as the instance's extended error; the code
// mapped, a connection the driver found dead said so.
int statement_failed(DB_INSTANCE* instance, SQLSMALLINT type, SQLHANDLE handle, SQLHDBC hdbc) {
  const LIGHT_CLI_CALLS& cli = light_cli(instance);
  VYRWCHAR sqlstate[6] = {}, message[DB_CLI_MESSAGE_LEN] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  cli.get_diag_rec(type, handle, 1, sqlw(sqlstate), &native, sqlw(message), DB_CLI_MESSAGE_LEN, &length);
  sqlstate[5] = 0;
  message[DB_CLI_MESSAGE_LEN - 1] = 0;
  if (instance) copy_state(&common_state(instance)->xerr, native, message, sqlstate);
  return lost_or(cli, hdbc, light_map_sqlstate(map_of(instance), sqlstate, native));
}

}  // namespace

LIGHT_CONNECTION* light_connection(DB_INSTANCE* instance) {
  if (!instance) return nullptr;
  // Every light back-end's root is a LightBackend.
  return static_cast<vyr::light::LightBackend&>(vyr::common::backend()).light_connection(instance);
}

const LIGHT_CLI_CALLS& light_cli(DB_INSTANCE* instance) { return light_cli(light_connection(instance)); }

int db_cli_prepare_cursor(DB_INSTANCE* instance, vyr::odbc::CliCursor** holder, const VYRWCHAR* sql) {
  LIGHT_CONNECTION* c = light_connection(instance);
  VyrErrlog* log = instance ? common_state(instance)->log : nullptr;
  if (c && log && (c->sql_trace || c->exit_trace_always))
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "INFO    db_cli_prepare_stmt { .\\dbcli_io[%d] }\n\n{ %U }\n\n", __LINE__, sql);
  const SQLHDBC hdbc = c ? c->hdbc : SQL_NULL_HDBC;
  auto* made = new (std::nothrow) vyr::odbc::CliCursor;
  if (!made) return QO_OUT_OF_MEMORY;
  if (!db_cli_ok(made->allocateOn(instance, hdbc))) {
    delete made;
    return statement_failed(instance, SQL_HANDLE_DBC, hdbc, hdbc);
  }
  if (!db_cli_ok(made->prepareStatementText(sql))) {
    const int code = statement_failed(instance, SQL_HANDLE_STMT, made->statement(), hdbc);
    delete made;
    return code;
  }
  db_cli_free_cursor(holder);
  *holder = made;
  return 0;
}

void db_cli_free_cursor(vyr::odbc::CliCursor** holder) {
  if (!holder || !*holder) return;
  delete *holder;
  *holder = nullptr;
}

DB_CLI_ERROR odbc_error(DB_INSTANCE* instance, SQLHSTMT* holder, SQLRETURN rc) {
  LIGHT_CONNECTION* c = light_connection(instance);
  if (holder) return odbc_handle_error(instance, SQL_HANDLE_STMT, *holder, rc);
  return odbc_handle_error(instance, SQL_HANDLE_DBC, c ? c->hdbc : SQL_NULL_HDBC, rc);
}

DB_CLI_ERROR odbc_cursor_error(DB_INSTANCE* instance, const vyr::odbc::CliCursor* cursor, SQLRETURN rc) {
  return odbc_handle_error(instance, SQL_HANDLE_STMT, cursor ? cursor->statement() : SQL_NULL_HSTMT, rc);
}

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

void db_cli_set_stream_xerr(DB_STREAM* stream, const DB_CLI_ERROR& e) {
  if (!stream) return;
  copy_state(&common_state(stream)->xerr, e.native_error, e.message, e.sqlstate);
}

void db_cli_set_instance_xerr(DB_INSTANCE* instance, const DB_CLI_ERROR& e) {
  if (!instance) return;
  copy_state(&common_state(instance)->xerr, e.native_error, e.message, e.sqlstate);
}

void light_no_row_xerr(DB_INSTANCE* instance) {
  DB_CLI_ERROR none;
  std::memset(&none, 0, sizeof none);
  db_cli_set_instance_xerr(instance, none);
}

int db_cli_connection_failure(DB_INSTANCE* instance, SQLRETURN rc) {
  DB_CLI_ERROR e = odbc_error(instance, nullptr, rc);
  db_cli_set_instance_xerr(instance, e);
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
  int rc = direct ? cursor.executeImmediate(instance, nullptr, sql) : cursor.prepare(instance, nullptr, sql);
  if (rc == 0 && !direct) rc = cursor.execute();
  // Only a change that matched nothing says "no rows"; a query's own rows are not read.
  if (rc == 0 || rc == QO_NO_MORE_ROWS) rc = cursor.touchedNoRow() ? QO_NO_MORE_ROWS : 0;
  cursor.close();
  return rc == 0 ? 0 : light_exit(instance, rc, __func__, kFamily, __LINE__);
}

namespace {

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

int db_set_autocommit(DB_INSTANCE* instance, int32_t on) {
  if (on != 0 && on != 1) return light_exit(instance, QO_INVALID_PARAM_VALUE, __func__, kFamily, __LINE__);
  LIGHT_CONNECTION* c = light_connection(instance);
  if (!c) return QO_INVALID_POINTER;
  SQLPOINTER value = reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
  SQLRETURN rc = light_cli(c).set_connect_attr(c->hdbc, SQL_ATTR_AUTOCOMMIT, value, 0);
  if (db_cli_ok(rc)) return light_exit(instance, 0, __func__, kFamily, __LINE__);
  return light_exit(instance, db_cli_connection_failure(instance, rc), __func__, kFamily, __LINE__);
}
