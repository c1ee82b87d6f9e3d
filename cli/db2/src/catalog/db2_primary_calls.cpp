/*
 * Runs statements on the connection marked primary and hands these helpers out as one table of
 * function pointers. The two fetch helpers share a path: prepare the text on a cursor that lives
 * only for the call, execute it, and read column 1 of the first row. A cursor's error is copied to
 * the instance before that cursor goes away.
 */
#include "catalog/db2_primary_calls.h"

#include <string>

#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// A refusal is the extended error; with print the text is logged too.
int prepare(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
            std::span<const vyr::common::CursorParam> params, bool print) {
  if (!inst || !inst->primary) return QO_DB_CONNECTION_LOST;
  const int rc = cursor.prepareWithParams(inst, nullptr, sql, params, vyr::common::CursorRole::kPrimary);
  if (rc == 0) return 0;
  db_instance_set_cursor_xerr(inst, cursor.lastError());
  if (print) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", std::u16string(sql).c_str());
  return rc;
}

// A query's first column of its first row; NULL reads 0, no row QO_NO_MORE_ROWS.
int fetch_int64(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value) {
  *value = 0;
  vyr::odbc::CliCursor cursor;
  int rc = prepare(cursor, inst, sql, {}, false);
  if (rc == 0) rc = cursor.execute();
  if (rc != 0) {
    // An empty result is an answer for the caller to judge, so it leaves the extended error alone.
    if (rc != QO_NO_MORE_ROWS) db_instance_set_cursor_xerr(inst, cursor.lastError());
    return rc;
  }
  bool null = false;
  return vyr::cli::db_cursor_int64(cursor, 1, &null, value);
}

int fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  int64_t wide = 0;
  const int rc = fetch_int64(inst, sql, &wide);
  if (rc != 0) return rc;
  // A value outside 32 bits is refused rather than cut: 2147483648 gives QO_INVALID_PARAM_VALUE,
  // and the caller's variable keeps what it held.
  if (wide < INT32_MIN || wide > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *value = static_cast<int32_t>(wide);
  return 0;
}

// The flag is ignored: db_execute_ddlsql gets true whatever the caller passes.
int execute_immediate(DB_INSTANCE* inst, std::u16string_view sql, bool, int commit_kind) {
  return db_execute_ddlsql(inst, sql, true, commit_kind);
}

}  // namespace

const vyr::cli::PrimaryCalls& db2_primary_calls() {
  // Positional, so the order must match the fields of PrimaryCalls; db_commit_ddlsql fills two
  // neighbouring slots.
  static const vyr::cli::PrimaryCalls calls{
      prepare,   vyr::cli::db_cursor_set_text, vyr::cli::db_cursor_set_null, vyr::cli::db_cursor_text,
      vyr::cli::db_cursor_int64, vyr::cli::db_cursor_double, vyr::cli::db_cursor_execute, fetch_int,
      fetch_int64, execute_immediate, db_commit_ddlsql, db_commit_ddlsql, db_rollback_ddlsql,
  };
  return calls;
}

}  // namespace vyr::db2
