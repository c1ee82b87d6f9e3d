// Whether a view is a registered table's multiversioned view: the registry is asked by
// the view's parsed name, both parts bound.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

using namespace vyr::db2;

extern "C" {

int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* table) {
  if (!inst || !name || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  try {
    TableName parts;
    if (int rc = db_parse_table_name(inst, vyr::core::wstr(name), vyr::core::wstr(inst->current_user), false, &parts))
      return rc;
    const std::u16string sql = u"SELECT table_name FROM " + db_make_system_table_name(inst, SystemTable::kTableRegistry) +
                               u" WHERE imv_view_name = ? AND owner = ? ";
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
    vyr::odbc::CliCursor st;
    int rc = st.prepareWithParams(inst, nullptr, sql, params);
    if (rc == 0) rc = st.setWString(1, 0, db_unquote_identifier(parts.table).c_str());
    if (rc == 0) rc = st.setWString(2, 0, db_unquote_identifier(parts.owner).c_str());
    if (rc == 0) rc = st.execute();
    int null = 0;
    if (rc == 0) rc = st.getWString(1, &null, table, DB_REGINFO_TABLE_LEN);
    if (rc == QO_NO_MORE_ROWS) {
      table[0] = 0;
      return 0;
    }
    if (rc != 0) {
      table[0] = 0;
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
