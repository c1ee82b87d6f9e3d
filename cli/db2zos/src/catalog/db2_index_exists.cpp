// Whether an index is there, by its name and its table's name alone, whatever its
// creator, as SYSIBM.SYSINDEXES holds it; read on the autonomous connection.
#include <string>

#include "catalog/db2_probes.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

int db_index_exists(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view index) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 160}};
  const std::u16string index_name(index), table_name(table);
  int rc = st.prepareWithParams(inst, nullptr, u"SELECT COUNT(*) FROM SYSIBM.SYSINDEXES WHERE NAME = ? AND TBNAME = ? ",
                                params, vyr::common::CursorRole::kAutonomous);
  if (rc == 0) rc = st.setWString(1, 0, index_name.c_str());
  if (rc == 0) rc = st.setWString(2, 0, table_name.c_str());
  if (rc == 0) rc = st.execute();
  int64_t count = 0;
  int ind = 0;
  if (rc == 0) rc = st.getInt64(1, &ind, &count);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_index_exists: %d, %U\ndb_index_exists: %U\n", x.dbms_code,
                     x.text, x.message);
    return QO_DB_IO_ERROR;
  }
  return !ind && count > 0 ? 0 : QO_INDEX_NOEXIST;
}

}  // namespace vyr::db2
