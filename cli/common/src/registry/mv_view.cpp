/*
 * Finds the registered table behind a view name with a parameterised query on the policy's
 * registry table. A return of 0 covers both outcomes: an empty table name tells the caller that no
 * row matched.
 */
#include "vyr/cli/registry/mv_view.h"

#include "vyr/column_def.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

int db_is_mv_view(const MvViewPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table) {
  if (!inst || !name || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  try {
    std::u16string owner, view;
    if (int rc = policy.view_parts(inst, name, &owner, &view)) return rc;
    const std::u16string sql =
        u"SELECT table_name FROM " + policy.registry_table(inst) + u" WHERE imv_view_name = ? AND owner = ? ";
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
    vyr::odbc::CliCursor st;
    // Each step runs only while rc is 0, so the first failure reaches the checks below unchanged.
    int rc = st.prepareWithParams(inst, nullptr, sql, params);
    if (rc == 0) rc = st.setWString(1, 0, view.c_str());
    if (rc == 0) rc = st.setWString(2, 0, owner.c_str());
    if (rc == 0) rc = st.execute();
    int null = 0;
    if (rc == 0) rc = st.getWString(1, &null, table, DB_REGINFO_TABLE_LEN);
    // Tested before the general failure, or a plain miss would be returned as QO_DB_IO_ERROR.
    if (rc == QO_NO_MORE_ROWS) {
      table[0] = 0;
      return 0;
    }
    if (rc != 0) {
      table[0] = 0;
      policy.set_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
