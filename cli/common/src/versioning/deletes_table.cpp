/*
 * Fills the definitions of the deletes table's three not-null columns; the two state columns are
 * 64-bit, and the row id is too unless the registration lacks DB_REG_ROWID_INT64.
 */
#include "vyr/cli/versioning/deletes_table.h"

#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

void db_deletes_table_columns(int32_t object_flags, DB_COLUMN_DEF (&columns)[3]) {
  const char16_t* names[3] = {u"VYR_STATE_ID", u"VYR_DELETES_ROW_ID", u"DELETED_AT"};
  for (int i = 0; i < 3; ++i) {
    columns[i] = DB_COLUMN_DEF{};
    vyr::core::wcopy(columns[i].name, DB_COLUMN_NAME_LEN, names[i]);
    columns[i].type = DB_CT_INT64;
    columns[i].nullable = 0;
  }
  if (!(object_flags & DB_REG_ROWID_INT64)) columns[1].type = DB_CT_INTEGER;
}

}  // namespace vyr::cli
