#include "connection/mss_exec.h"

#include <memory>

#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_dialect.h"
#include "connection/mss_errors.h"
#include "connection/mss_trace.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/odbc_statement.h"

namespace vyr::sqlserver {

namespace {

constexpr int kAttempts = 3;

// The statement's failure into the instance's extended error.
int failed(DB_INSTANCE* inst, SQLHDBC connection, const vyr::common::SqlError& error, std::u16string_view sql,
           bool print) {
  DB_ODBC_ERROR block;
  int rc = db_error_from_sql(inst, error, connection, &block);
  db_instance_set_dbms_error(inst, block);
  if (print) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", std::u16string(sql).c_str());
  return rc;
}

// Prepares and executes; the statement stays for the caller to read.
int run(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, bool print,
        std::unique_ptr<vyr::odbc::OdbcConnection>* conn, std::unique_ptr<vyr::common::SqlStatement>* statement) {
  if (!connection) connection = inst->primary;
  if (!connection) return QO_DB_CONNECTION_LOST;
  *conn = std::make_unique<vyr::odbc::OdbcConnection>(connection, mss_sql_dialect(), &sqlstate_rules());
  int rc = (*conn)->new_statement(statement);
  if (rc != 0) return failed(inst, connection, (*conn)->error(), sql, print);
  rc = (*statement)->prepare(sql, {});
  if (rc == 0) rc = (*statement)->execute(nullptr);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return failed(inst, connection, (*statement)->error(), sql, print);
  db_sql_trace_direct(inst, sql, 0);
  return rc;
}

}  // namespace

int db_execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, bool print) {
  std::unique_ptr<vyr::odbc::OdbcConnection> conn;
  std::unique_ptr<vyr::common::SqlStatement> statement;
  int rc = run(inst, connection, sql, print, &conn, &statement);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_execute_immediate(DB_INSTANCE* inst, std::u16string_view sql, bool print, int commit_kind) {
  int rc = db_execute_on(inst, inst->primary, sql, print);
  if (rc == 0 && (commit_kind == 1 || commit_kind == 3)) rc = db_trans_commit_or_restart(inst);
  return rc;
}

int db_query_text(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, std::u16string* value,
                  bool* is_null) {
  value->clear();
  std::unique_ptr<vyr::odbc::OdbcConnection> conn;
  std::unique_ptr<vyr::common::SqlStatement> statement;
  int rc = run(inst, connection, sql, false, &conn, &statement);
  if (rc != 0) return rc;
  bool null = false;
  rc = statement->get_text(1, &null, value);
  if (rc != 0) return failed(inst, connection ? connection : inst->primary, statement->error(), sql, false);
  if (is_null) *is_null = null;
  return 0;
}

int db_query_column(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, std::u16string* values,
                    size_t* count, size_t capacity) {
  *count = 0;
  std::unique_ptr<vyr::odbc::OdbcConnection> conn;
  std::unique_ptr<vyr::common::SqlStatement> statement;
  int rc = run(inst, connection, sql, false, &conn, &statement);
  while (rc == 0) {
    if (*count == capacity) return QO_OUT_OF_MEMORY;
    bool null = false;
    rc = statement->get_text(1, &null, &values[*count]);
    if (rc != 0) break;
    ++*count;
    rc = statement->fetch();
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  return failed(inst, connection ? connection : inst->primary, statement->error(), sql, false);
}

int db_execute_direct(DB_INSTANCE* inst, std::u16string_view sql, bool print, int commit_kind) {
  if (!inst->primary) return QO_DB_CONNECTION_LOST;
  int rc = db_execute_direct_on_connection(inst, inst->primary, sql);
  if (rc != 0) {
    if (print) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", std::u16string(sql).c_str());
    return rc;
  }
  if (commit_kind == 1 || commit_kind == 3) rc = db_trans_commit_or_restart(inst);
  return rc;
}

namespace {

int narrow_to_int32(int rc, int64_t wide, int32_t* value) {
  if (rc != 0) return rc;
  if (wide < INT32_MIN || wide > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *value = static_cast<int32_t>(wide);
  return 0;
}

}  // namespace

int db_fetch_int64_once(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value) {
  *value = 0;
  std::u16string text;
  bool null = false;
  int rc = db_query_text(inst, inst->primary, sql, &text, &null);
  if (rc != 0) return rc;
  const bool negative = !text.empty() && text[0] == u'-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (size_t i = negative ? 1 : 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const uint64_t digit = uint64_t(text[i] - u'0');
    if (magnitude > (limit - digit) / 10) return QO_INVALID_PARAM_VALUE;
    magnitude = magnitude * 10 + digit;
  }
  *value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return 0;
}

int db_fetch_int_once(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  int64_t wide = 0;
  int rc = db_fetch_int64_once(inst, sql, &wide);
  return narrow_to_int32(rc, wide, value);
}

int db_fetch_int64(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value) {
  inst->reconnect_location = "Fetching integer value";
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    rc = db_fetch_int64_once(inst, sql, value);
    if (rc != QO_DB_CONNECTION_LOST || attempt == kAttempts) break;
    int again = db_reconnect(inst);
    if (again != 0) return again;
  }
  return rc;
}

int db_fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  int64_t wide = 0;
  int rc = db_fetch_int64(inst, sql, &wide);
  return narrow_to_int32(rc, wide, value);
}

std::u16string db_sql_literal(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}

}  // namespace vyr::sqlserver
