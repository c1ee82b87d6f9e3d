#include "connection/ifx_statement.h"

#include <cstring>
#include <string>

#include "connection/ifx_attrs.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

bool commits(int32_t kind) { return kind == 1 || kind == 3; }

int end_on(DB_INSTANCE* inst, SQLHDBC connection) {
  if (SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(connection, true))) return 0;
  cli_profile().diagnose(inst, nullptr, SQL_HANDLE_DBC, connection, connection, vyr::odbc::kReportAlways, nullptr);
  return QO_DB_IO_ERROR;
}

int execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, bool record_error, int32_t kind) {
  if (!inst || !connection) return QO_INVALID_POINTER;
  inst->rows_affected = 0;
  VYR_ERRLOG* log = inst->common.log;
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, connection);
  if (SQL_SUCCEEDED(r)) r = statement.prepareStatementText(sql);
  if (SQL_SUCCEEDED(r)) r = statement.executeBound();
  if (SQL_SUCCEEDED(r)) {
    SQLLEN rows = 0;
    if (SQL_SUCCEEDED(statement.affectedRows(&rows))) inst->rows_affected = rows;
    return commits(kind) ? end_on(inst, connection) : 0;
  }
  // A change that touched no row is no failure: it still commits.
  if (r == SQL_NO_DATA) {
    if (commits(kind) && end_on(inst, connection) != 0) return QO_DB_IO_ERROR;
    return kNoRowTouched;
  }
  vyr::common::CursorError record;
  const SQLSMALLINT type = statement.statement() ? SQL_HANDLE_STMT : SQL_HANDLE_DBC;
  const SQLHANDLE handle = statement.statement() ? SQLHANDLE(statement.statement()) : SQLHANDLE(connection);
  int rc = vyr::odbc::cli_read_error(type, handle, connection, &execute_rules(), &record);
  statement.close();
  if (record_error) db_cli_set_instance_xerr(inst, record);
  if (record.native == kTriggerMissing) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Warning: The trigger does not exist \n");
    return 0;
  }
  // A statement the DBMS took with a warning, or any failure the rules do not name: the
  // text goes to the log with it.
  if ((rc == 0 && std::strcmp(record.sqlstate, "01504") == 0) || rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_execute_ddlsql SQL Stmt: <%U>\n", std::u16string(sql).c_str());
  return rc;
}

// A failure of the raw statement's calls as the extended error, with the text given
// where the driver told nothing.
int record_raw(DB_INSTANCE* inst, SQLHSTMT statement, SQLHDBC connection, SQLRETURN r, const char* what,
               int32_t native) {
  vyr::common::CursorError record;
  int rc = QO_DB_IO_ERROR;
  if (r == SQL_ERROR || r == SQL_SUCCESS_WITH_INFO)
    rc = vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement, connection, &raw_statement_rules(), &record);
  if (what) {
    record.clear();
    record.code = rc = QO_DB_IO_ERROR;
    record.native = native;
    record.message = vyr::core::widen(what);
  }
  db_cli_set_instance_xerr(inst, record);
  return rc;
}

}  // namespace

int db_odbc_execute_stmt(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement, bool execute, uint64_t sets,
                         SQLULEN* fetched, int32_t kind) {
  if (!inst || !statement || !statement->statement()) return QO_INVALID_POINTER;
  const SQLHSTMT st = statement->statement();
  const SQLHDBC connection = statement->connection()->connection;
  const bool array = kind == kParamArray || kind == 9;
  SQLULEN processed = 0;
  int rc = 0;
  if (execute) {
    if (array && sets == 0) return 0;
    if (array && sets > 1) {
      SQLRETURN r = statement->setStatementAttr(driver::kStmtAttrParamArrayRun,
                                                reinterpret_cast<SQLPOINTER>(uintptr_t{1}));
      if (!SQL_SUCCEEDED(r))
        return record_raw(inst, st, connection, r, "db_odbc_execute_stmt:: SQLSetStmtOption failed", 0);
      r = statement->setStatementAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(uintptr_t(sets)));
      if (SQL_SUCCEEDED(r)) r = statement->setStatementAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
      if (!SQL_SUCCEEDED(r))
        return record_raw(inst, st, connection, r, "db_odbc_execute_stmt:: SQLSetStmtAttrW failed", 0);
    }
    const SQLRETURN r = statement->executeBound();
    if (r == SQL_NO_DATA)
      return record_raw(inst, st, connection, r, "db_odbc_execute_stmt::No data found (0)", kNoRowFetched);
    if (r == SQL_INVALID_HANDLE)
      return record_raw(inst, st, connection, r, "db_odbc_execute_stmt::Invalid ODBC handle (0)", 112);
    if (!SQL_SUCCEEDED(r)) return record_raw(inst, st, connection, r, nullptr, 0);
  }
  if (kind == kFetchAfter || kind == 8) {
    SQLULEN got = 0;
    const SQLRETURN r = statement->fetchBlock(sets > 1 ? static_cast<int32_t>(sets) : 1, &got);
    if (fetched) *fetched = got;
    if (r == SQL_NO_DATA)
      rc = kNoRowFetched;
    else if (!SQL_SUCCEEDED(r))
      return record_raw(inst, st, connection, r, "db_odbc_execute_stmt::SQLFetchScroll failed", 0);
  }
  if (kind == kKeepOpen || kind == 8 || kind == 9) return rc;
  return end_on(inst, connection) == 0 ? rc : QO_DB_IO_ERROR;
}

int db_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool record_error, int32_t kind) {
  return execute_on(inst, inst ? inst->primary : nullptr, sql, record_error, kind);
}

int db_execute_ddlsql_secondary(DB_INSTANCE* inst, std::u16string_view sql, bool record_error, int32_t kind) {
  return execute_on(inst, inst ? inst->autonomous : nullptr, sql, record_error, kind);
}

int db_cli_prepare_stmt(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, std::u16string_view sql) {
  const int rc = cursor->prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  if (rc == 0 || rc == QO_TABLE_NOEXIST) return rc;
  const vyr::common::CursorError& e = cursor->lastError();
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_cli_prepare_stmt: %d, %U\ndb_cli_prepare_stmt: %U\n",
                   e.native, vyr::core::widen(e.sqlstate).c_str(), e.message.c_str());
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::informix
