/*
 * Runs one SQL statement through a cursor and sorts the outcome: a run or a no-row code goes on to
 * the commit choice, while any other code leaves the DBMS's error on the instance, is written to
 * the log and the optional report, and comes back as a single I/O error code.
 */
#include "instance/db2_repair_sql.h"

#include <string>

#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

int db_execute_repair_sql(DB_INSTANCE* inst, std::u16string_view sql, int commit_kind, std::u16string_view description,
                          FILE* report, int64_t* rows) {
  if (!inst || !rows) return QO_INVALID_POINTER;
  *rows = 0;
  vyr::odbc::CliCursor st;
  int32_t touched = 0;
  int rc = st.prepare(inst, nullptr, sql);
  if (rc == 0) rc = st.executeCount(&touched);
  // A statement that ran is a repair done; one the DBMS refused (a missing table or
  // column, a duplicate, no right) is none, whatever its code.
  if (rc == 0 || rc == QO_NO_MORE_ROWS || rc == kDb2NoRow) {
    *rows = touched > 0 ? touched : 0;
    st.close();
    // Any kind but 1 and 3 returns 0 with the work still open; a failed commit returns its own
    // code although *rows is already set.
    if (commit_kind == 1 || commit_kind == 3) return db_commit_ddlsql(inst);
    return 0;
  }
  // Set before the printing below, which is handed only the instance; nothing is rolled back here.
  db_instance_set_cursor_xerr(inst, st.lastError());
  const std::u16string text(sql), what(description);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_sql (\"%U\") Execute Immediate error (%d).\n%U\n",
                   text.c_str(), rc, what.c_str());
  if (report)
    std::fprintf(report, "S_execute_sql (\"%s\") Execute Immediate error (%d).\n%s\n", vyr::core::narrow(text).c_str(),
                 rc, vyr::core::narrow(what).c_str());
  db_print_extended_error(inst, report);
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::db2
