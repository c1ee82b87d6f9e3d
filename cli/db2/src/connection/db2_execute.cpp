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
  if (!error.sqlstate[0]) return rc;
  const int32_t code = vyr::common::db_map_sqlstate(&db2_ddl_rules(), error.sqlstate, error.native);
  if (code == 0 || code == QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_execute_ddlsql SQL Stmt: <%U>\n",
                     std::u16string(sql).c_str());
  return code;
}

}  // namespace

int db_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind) {
  return prepared_text(inst, sql, keep_error, commit_kind, vyr::common::CursorRole::kPrimary);
}

int db_execute_ddlsql_secondary(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind) {
  return prepared_text(inst, sql, keep_error, commit_kind, vyr::common::CursorRole::kAutonomous);
}

int db_odbc_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind) {
  if (!inst) return QO_INVALID_POINTER;
  const DB_XERR before = inst->common.xerr;
  vyr::odbc::CliCursor st;
  int rc = st.executeImmediate(inst, nullptr, sql);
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

}  // namespace vyr::db2
