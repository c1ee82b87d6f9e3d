// DB2 for z/OS changes no identity column: the identity operations keep their checks and
// lookups and change nothing. Its table metadata marks no column identity, so every
// existing table answers -571 where an identity column is looked for.
#include <cstdint>
#include <new>
#include <string>

#include "connection/db2_instance.h"
#include "statement/db2_single_values.h"
#include "tables/db2_identity_lookup.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The column's largest value: the table's own answer (-37 when it is not there).
int largest_value(DB_INSTANCE* inst, const VYRWCHAR* table, const Text& column_in, int64_t* value) {
  *value = 0;
  const Text object = vyr::core::wstr(table), column = db_statement_part(column_in);
  if (!db_table_name_as_given(object) || column.empty()) return QO_INVALID_NAME;
  const int rc = db_fetch_int64(inst, u" SELECT MAX(" + column + u") FROM " + object + u" ", value);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_table_set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t flag) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  if (flag == 0) return 0;
  return vyr::db2::db_metadata_guarded([&] {
    int64_t largest = 0;
    return vyr::db2::largest_value(inst, table, vyr::core::wstr(column), &largest);
  });
}

int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  if (!inst || !table || !value) return QO_INVALID_POINTER;
  *value = 0;
  return vyr::db2::db_metadata_guarded([&] {
    std::u16string identity;
    if (int rc = vyr::db2::db_table_identity_column(inst, table, &identity)) return rc;
    int64_t largest = 0;
    if (int rc = vyr::db2::largest_value(inst, table, identity, &largest)) return rc;
    *value = largest + 1;
    return 0;
  });
}

int DB_table_reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  return vyr::db2::db_metadata_guarded([&] {
    std::u16string identity;
    return vyr::db2::db_table_identity_column(inst, table, &identity);
  });
}

int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  if (!table || !old_column || !new_column) return QO_INVALID_POINTER;
  // Only an identity dropped is asked for; it is answered with nothing changed.
  return old_column->serial && !new_column->serial ? 0 : int(QO_UNSUPPORTED);
}

}  // extern "C"
