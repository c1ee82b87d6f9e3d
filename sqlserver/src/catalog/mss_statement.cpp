/*
 * Carries one SQL text through prepare, binding, execute and fetch, and keeps the session trace
 * informed. prepare must come first, because the other calls use the statement it creates. The
 * trace knows the statement by this object's address.
 */
#include "catalog/mss_statement.h"

#include "connection/mss_dialect.h"
#include "connection/mss_errors.h"
#include "connection/mss_trace.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int MssStatement::prepare(std::u16string_view sql, std::span<const vyr::common::SqlParamDef> params, bool print) {
  sql_ = std::u16string(sql);
  print_ = print;
  if (!connection_) connection_ = inst_->primary;
  if (!connection_) return QO_DB_CONNECTION_LOST;
  conn_ = std::make_unique<vyr::odbc::OdbcConnection>(connection_, mss_sql_dialect(), &sqlstate_rules());
  statement_.reset();
  if (conn_->new_statement(&statement_) != 0) {
    // There is no statement yet to ask for its error, so failed() cannot be used and the
    // connection's error is taken.
    DB_ODBC_ERROR block;
    int rc = db_error_from_sql(inst_, conn_->error(), connection_, &block);
    db_instance_set_dbms_error(inst_, block);
    return rc;
  }
  if (statement_->prepare(sql_, params) != 0) return failed();
  return db_sql_trace_record(inst_, sql_, traceKey(), 0);
}

// A later object may get the same address, so the trace entry must go with this one.
MssStatement::~MssStatement() { db_sql_trace_forget(inst_, traceKey()); }

int MssStatement::execute(int64_t* rows) {
  int rc = statement_->execute(rows);
  // An empty result is not a failure: it is traced as executed and its code returned.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return failed();
  db_sql_trace_executed(inst_, traceKey());
  return rc;
}

int MssStatement::fetch() {
  int rc = statement_->fetch();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return failed();
  if (rc == 0) db_sql_trace_count_fetch(inst_, 1);
  return rc;
}

int MssStatement::failed() {
  DB_ODBC_ERROR block;
  int rc = db_error_from_sql(inst_, statement_->error(), connection_, &block);
  db_instance_set_dbms_error(inst_, block);
  if (print_) MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", sql_.c_str());
  return rc;
}

}  // namespace vyr::sqlserver
