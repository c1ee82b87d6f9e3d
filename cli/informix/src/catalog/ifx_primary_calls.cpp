#include "catalog/ifx_primary_calls.h"

#include <string>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

// With print a refusal also logs the text.
int prepare(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
            std::span<const vyr::common::CursorParam> params, bool print) {
  const int rc = db_open_and_prepare_cursor(cursor, inst, sql, params);
  if (rc != 0 && rc != QO_DB_CONNECTION_LOST && print)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", std::u16string(sql).c_str());
  return rc;
}

int execute_immediate(DB_INSTANCE* inst, std::u16string_view sql, bool, int commit_kind) {
  const int rc = db_execute_ddlsql(inst, sql, true, commit_kind);
  return rc == kNoRowTouched ? 0 : rc;
}

int end(DB_INSTANCE* inst, bool commit) {
  if (!inst || !inst->primary) return QO_DB_CONNECTION_LOST;
  return SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, commit)) ? 0 : QO_DB_IO_ERROR;
}

int commit(DB_INSTANCE* inst) { return end(inst, true); }
int rollback(DB_INSTANCE* inst) { return end(inst, false); }

}  // namespace

int db_open_and_prepare_cursor(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
                               std::span<const vyr::common::CursorParam> params) {
  if (!inst || !inst->primary) return QO_DB_CONNECTION_LOST;
  const int rc = cursor.prepareWithParams(inst, nullptr, sql, params, vyr::common::CursorRole::kPrimary);
  if (rc != 0) db_cli_set_instance_xerr(inst, cursor.lastError());
  return rc;
}

const vyr::cli::PrimaryCalls& ifx_primary_calls() {
  static const vyr::cli::PrimaryCalls calls{
      prepare,        vyr::cli::db_cursor_set_text, vyr::cli::db_cursor_set_null, vyr::cli::db_cursor_text,
      vyr::cli::db_cursor_int64, vyr::cli::db_cursor_double, vyr::cli::db_cursor_execute, db_fetch_int,
      db_fetch_int64, execute_immediate, commit, commit, rollback,
  };
  return calls;
}

}  // namespace vyr::informix
