/*
 * Runs SQL in two settings: whole texts on a cursor local to the call, and statements whose cursor
 * the caller keeps. The text runners copy the instance's extended error before touching the cursor
 * and put it back afterwards, so a failure shows there only if the caller asked to keep it. A
 * failure with an SQLSTATE is translated by the map that belongs to the way the text was run; one
 * without keeps the cursor's own code. The caller-kept path adds modes that choose between
 * execution, fetch and a final commit.
 */
#include "connection/db2_execute.h"

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/common/sqlstate_map.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

bool commits(int commit_kind) { return commit_kind == 1 || commit_kind == 3; }

// The cursor's record of the failure as the instance's extended error, or the extended
// error as it was before the call.
void settle_error(DB_INSTANCE* inst, const DB_XERR& before, const vyr::common::CursorError& error, bool keep) {
  inst->common.xerr = before;
  if (!keep) return;
  db_instance_set_cursor_xerr(inst, error);
}

// Shared by both prepared runners; the role picks the connection. For example, an UPDATE matching
// no row on the primary with commit kind 1 is committed and then answers 100, while a failed
// commit answers QO_DB_IO_ERROR instead.
int prepared_text(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind,
                  vyr::common::CursorRole role) {
  if (!inst) return QO_INVALID_POINTER;
  const DB_XERR before = inst->common.xerr;
  vyr::odbc::CliCursor st;
  int32_t rows = 0;
  int rc = st.prepare(inst, nullptr, sql, role);
  if (rc == 0) rc = st.executeCount(&rows);
  if (rc == 0) {
    const bool no_row = st.touchedNoRow();
    // The autonomous connection's statements commit themselves.
    if (role == vyr::common::CursorRole::kPrimary && commits(commit_kind) && st.commit() != 0) {
      settle_error(inst, before, st.lastError(), keep_error);
      return QO_DB_IO_ERROR;
    }
    inst->common.xerr = before;
    return no_row ? kDb2NoRow : 0;
  }
  const vyr::common::CursorError error = st.lastError();
  settle_error(inst, before, error, keep_error);
  // Without an SQLSTATE there is nothing to map, so the cursor's own code goes back.
  if (!error.sqlstate[0]) return rc;
  const int32_t code = vyr::common::db_map_sqlstate(&db2_ddl_rules(), error.sqlstate, error.native);
  // Other mapped codes are answers a caller can expect, such as a missing object, and leave no
  // line in the log.
  if (code == 0 || code == QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_execute_ddlsql SQL Stmt: <%U>\n",
                     std::u16string(sql).c_str());
  return code;
}

}  // namespace

int db_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind) {
  return prepared_text(inst, sql, keep_error, commit_kind, vyr::common::CursorRole::kPrimary);
}

// The commit kind is passed on but changes nothing here, since the explicit commit is made for the
// primary role only.
int db_execute_ddlsql_secondary(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind) {
  return prepared_text(inst, sql, keep_error, commit_kind, vyr::common::CursorRole::kAutonomous);
}

int db_odbc_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind) {
  if (!inst) return QO_INVALID_POINTER;
  const DB_XERR before = inst->common.xerr;
  vyr::odbc::CliCursor st;
  int rc = st.executeImmediate(inst, nullptr, sql);
  // A failed commit takes the same path as a failed execution below, so its SQLSTATE is mapped
  // too.
  if (rc == 0 && commits(commit_kind)) rc = st.commit();
  if (rc == 0) {
    inst->common.xerr = before;
    return 0;
  }
  const vyr::common::CursorError error = st.lastError();
  settle_error(inst, before, error, keep_error);
  if (!error.sqlstate[0]) return rc;
  return vyr::common::db_map_sqlstate(&db2_direct_rules(), error.sqlstate, error.native);
}

int db_cli_execute_stmt(vyr::odbc::CliCursor& st, int32_t n) {
  const int rc = n > 1 ? st.executeRowset(n) : st.executeCount(nullptr);
  if (rc == 0 && st.touchedNoRow()) return kDb2NoRow;
  return rc;
}

int db_odbc_execute_stmt(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, bool execute, int32_t n, int32_t* fetched,
                         Db2StatementMode mode) {
  if (!inst) return QO_INVALID_POINTER;
  constexpr int kNoRowFetched = 110;
  const bool array = mode == Db2StatementMode::kArrayCommit || mode == Db2StatementMode::kArray;
  const bool fetches = mode == Db2StatementMode::kFetchCommit || mode == Db2StatementMode::kFetch;
  const bool commits_at_end =
      mode == Db2StatementMode::kFetchCommit || mode == Db2StatementMode::kCommit || mode == Db2StatementMode::kArrayCommit;
  if (fetched) *fetched = 0;
  // An array of no rows ends before the execution and before the commit, even in kArrayCommit.
  if (array && n == 0) return 0;
  int rc = 0;
  if (execute) {
    const DB_XERR before = inst->common.xerr;
    rc = fetches && n > 1 ? st.executeRowset(n) : st.executeCount(nullptr);
    // Only modes that don't fetch treat an untouched row as a failure; a fetching mode reports an
    // empty result as 110.
    const bool no_row = rc == 0 && !fetches && st.touchedNoRow();
    if ((rc != 0 && rc != QO_NO_MORE_ROWS) || no_row) {
      const vyr::common::CursorError& error = st.lastError();
      DB_CLI_ERROR record = db_cli_record(error, no_row ? SQL_NO_DATA : SQL_ERROR);
      inst->common.xerr = before;
      // The mapping may write its own native code and message into the record, so it has to run
      // before the record becomes the extended error.
      const int32_t code = error.sqlstate[0] || no_row ? db_odbc_execute_stmt_code(&record) : rc;
      db_cli_set_instance_xerr(inst, record);
      return code;
    }
    inst->common.xerr = before;
    // The execution made its first row current: that is the fetch.
    if (fetches) rc = rc == QO_NO_MORE_ROWS ? kNoRowFetched : 0;
    else rc = 0;
  } else if (fetches) {
    rc = st.fetch();
    if (rc == QO_NO_MORE_ROWS) rc = kNoRowFetched;
    else if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      rc = QO_DB_IO_ERROR;
    }
  }
  if (fetches && rc == 0 && fetched) *fetched = n > 1 ? st.rowsFetched() : 1;
  // The commit also follows a fetch that found no row or failed, and its own failure replaces that
  // result.
  if (commits_at_end && st.commit() != 0) return QO_DB_IO_ERROR;
  return rc;
}

}  // namespace vyr::db2
