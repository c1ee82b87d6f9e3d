// A column dropped from a table of the caller's own, the table then reorganised (a file of
// its own: the z/OS build drops no column).
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

int drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  const Text object = vyr::core::wstr(table), name = db_statement_part(vyr::core::wstr(column));
  if (!db_table_name_as_given(object) || name.empty()) return QO_INVALID_NAME;
  TableName parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &parts)) return rc;
  if (MUB_wstrcasecmp(db_unquote_identifier(parts.owner).c_str(), inst->current_user) != 0) return QO_NO_PERMISSIONS;
  int rc = db_execute_ddlsql(inst, u"ALTER TABLE " + object + u" DROP COLUMN " + name + u" ", true, 3);
  if (rc != 0) {
    if (rc != QO_COLUMN_NOEXIST && rc != QO_TABLE_NOEXIST && rc != QO_NO_PERMISSIONS) rc = QO_DB_IO_ERROR;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_drop_column(%U) Execute DDL Error (%d)\n", table, rc);
    return rc;
  }
  // The table is unusable until reorganised; the REORG names the table's own owner.
  int32_t count = 0;
  rc = db_table_reorg(inst, inst->current_user, table, &count);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_drop_column(%U) Execute DDL Error on table REORG (%d)\n",
                     table, rc);
  return rc;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    return vyr::db2::drop_column(inst, table, column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
