/*
 * Changes the type of a registered column, either through the registry entries or by dropping and
 * adding the column again. The 64-bit case reports through decided whether it settled the request;
 * when that stays false, the caller still has the change to make. The retype loses the column's
 * values, and db_table_holds_no_row tells whether there are any to lose.
 */
#include "vyr/cli/registry/column_alter.h"

#include "vyr/backend/registry.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int db_column_alter_to_int64(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_REGINFO& registered,
                             const DB_COLUMN_REGINFO& wanted, int32_t int64types, bool* decided) {
  *decided = false;
  if (wanted.vyr_type != DB_CT_INT64 || registered.vyr_type == DB_CT_INT64) return 0;
  if (int64types == 0) {
    *decided = true;
    return QO_INVALID_COLUMN_TYPE;
  }
  if (int64types != 1 || registered.vyr_type != DB_CT_INTEGER) return 0;
  *decided = true;
  if (int rc = DB_column_registry_def_update(inst, &wanted)) return rc;
  // A row-id column also widens the table's registration, on a copy because reg is const.
  if (!(registered.object_flags & DB_COLREG_ROWID)) return 0;
  DB_REGINFO wider = reg;
  wider.object_flags |= DB_REG_ROWID_INT64;
  return DB_sp_registry_def_update(inst, &wider);
}

bool db_table_holds_no_row(DB_INSTANCE* inst, const std::u16string& table) {
  vyr::odbc::CliCursor c;
  // Any failure answers false, so a table counts as empty only after a count below 1 was read.
  if (c.prepare(inst, nullptr, u"select count(*) from " + table, vyr::odbc::kCursorPrimary) != 0) return false;
  int null = 0;
  int64_t count = 0;
  if (c.execute() != 0 || c.getInt64(1, &null, &count) != 0) return false;
  return count < 1;
}

int db_column_alter_retype(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_REGINFO& registered,
                           const DB_COLUMN_REGINFO& wanted) {
  constexpr int16_t kAttributeColumn = 3;
  DB_COLUMN_DEF def{};
  vyr::core::wcopy(def.name, DB_COLUMN_NAME_LEN, registered.column_name);
  def.type = wanted.vyr_type;
  def.size = wanted.column_size;
  def.decimal_digits = wanted.decimal_digits;
  def.nullable = (wanted.object_flags & DB_COLREG_NULLABLE) ? 1 : 0;
  def.rowid_kind = kAttributeColumn;
  // The drop comes first because the new column takes the same name.
  if (DB_registered_table_drop_column(inst, &reg, registered.column_name) != 0) return QO_UNSUPPORTED;
  if (DB_registered_table_add_column(inst, &reg, &def) != 0) return QO_UNSUPPORTED;
  return 0;
}

}  // namespace vyr::cli
