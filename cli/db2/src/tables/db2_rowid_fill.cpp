/*
 * Numbers the rows of a registered table by walking a select cursor and updating the row it stands
 * on. Two statements on the primary connection work together: the select holds the position, and
 * the update names that cursor in its WHERE CURRENT OF clause. The number lives in one bound
 * variable that is raised after each update. Nothing is committed here.
 */
#include "tables/db2_rowid_fill.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

constexpr SQLSMALLINT kCursorNameChars = 20;

// Keeps the statement's diagnostic on the instance first, then picks the return code from the
// SQLSTATE: 42S02 for a missing table, 42S22 for a missing column, an I/O error for the rest.
int failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, SQLRETURN r) {
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, inst, st.statement(), r);
  db_cli_set_instance_xerr(inst, record);
  const std::string state = vyr::core::narrow(record.sqlstate);
  if (state == "42S02") return QO_TABLE_NOEXIST;
  if (state == "42S22") return QO_COLUMN_NOEXIST;
  return QO_DB_IO_ERROR;
}

}  // namespace

int db_table_fill_rowid_column(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  // The registration's names go into the statements as DB2 takes them.
  const std::u16string owner = db_delimited_identifier(vyr::core::wstr(reg->owner));
  const std::u16string name = db_delimited_identifier(vyr::core::wstr(reg->table_name));
  const std::u16string column = db_delimited_identifier(vyr::core::wstr(reg->rowid_column));
  // An empty owner is allowed and leaves the table unqualified; an owner that is given but cannot
  // be delimited is refused.
  if (name.empty() || column.empty() || (reg->owner[0] && owner.empty())) return QO_INVALID_NAME;
  const std::u16string table = owner.empty() ? name : owner + u"." + name;
  vyr::odbc::CliCursor rows, update;
  SQLRETURN r = rows.allocateOn(inst, inst->primary);
  // FOR UPDATE makes the cursor updatable, which the positioned update relies on.
  if (SQL_SUCCEEDED(r)) r = rows.prepareStatementText(u"SELECT " + column + u" FROM " + table + u" FOR UPDATE");
  if (SQL_SUCCEEDED(r)) r = rows.executeBound();
  SQLWCHAR cursor[kCursorNameChars + 1] = {};
  SQLSMALLINT length = 0;
  // The update's text needs the cursor's name, so the select has to be running before the update
  // can be prepared.
  if (SQL_SUCCEEDED(r)) r = rows.cursorName(cursor, kCursorNameChars + 1, &length);
  if (!SQL_SUCCEEDED(r)) return failure(inst, rows, r);
  const std::u16string cursor_name(reinterpret_cast<const char16_t*>(cursor));
  // The driver's name of its cursor is an ordinary identifier.
  if (cursor_name.empty() || db_delimited_identifier(cursor_name) != cursor_name) return QO_DB_IO_ERROR;
  uint64_t value = uint64_t(reg->minimum_id);
  SQLLEN indicator = 0;
  r = update.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r))
    r = update.prepareStatementText(u"UPDATE " + table + u" SET " + column + u" = ? WHERE CURRENT OF " + cursor_name);
  // Bound by address once: each execution reads the current value, so raising it is enough. A
  // minimum id of 1 and three rows give 1, 2 and 3, in the order the cursor delivers them.
  if (SQL_SUCCEEDED(r)) r = update.bindParameterTo(1, SQL_C_UBIGINT, SQL_BIGINT, 0, 0, &value, sizeof value, &indicator);
  if (!SQL_SUCCEEDED(r)) return failure(inst, update, r);
  for (;;) {
    r = rows.fetchRow();
    // The end of the rows is the successful exit; an empty table gets here on the first fetch.
    if (r == SQL_NO_DATA) return 0;
    // A fetch with a warning is no row to number either.
    if (r != SQL_SUCCESS) return failure(inst, rows, r);
    if (!SQL_SUCCEEDED(r = update.executeBound())) return failure(inst, update, r);
    ++value;
  }
}

}  // namespace vyr::db2
