// The identity columns of DB2's tables kept in step with their rows: restarted past the
// largest value, the next value taken under a table lock, an identity dropped (a file of
// its own: the z/OS build changes no identity column).
#include <cstdint>
#include <new>
#include <string>

#include "catalog/db2_primary_calls.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "statement/db2_single_values.h"
#include "tables/db2_identity_lookup.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

int restart_identity(DB_INSTANCE* inst, const Text& object, const Text& column, int64_t value) {
  return db_execute_ddlsql(inst,
                           u" ALTER TABLE " + object + u" ALTER COLUMN " + column + u" RESTART WITH " +
                               vyr::core::widen(std::to_string(value)) + u" ",
                           true, 3);
}

int largest_value(DB_INSTANCE* inst, const Text& object, const Text& column, int64_t* value) {
  *value = 0;
  const int rc = db_fetch_int64(inst, u" SELECT MAX(" + column + u") FROM " + object + u" ", value);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int checked_names(const VYRWCHAR* table, const Text& column_in, Text* object, Text* column) {
  *object = vyr::core::wstr(table);
  *column = db_statement_part(column_in);
  return db_table_name_as_given(*object) && !column->empty() ? 0 : int(QO_INVALID_NAME);
}

int set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  Text object, name;
  if (int rc = checked_names(table, vyr::core::wstr(column), &object, &name)) return rc;
  int64_t largest = 0;
  if (int rc = largest_value(inst, object, name, &largest)) return rc;
  return restart_identity(inst, object, name, largest + 1);
}

int next_identity_value(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  Text identity, object, name;
  if (int rc = db_table_identity_column(inst, table, &identity)) return rc;
  if (int rc = checked_names(table, identity, &object, &name)) return rc;
  // Two callers must not both read the same largest value: the table stays locked from
  // the read to the restart's commit.
  if (int rc = db_execute_ddlsql(inst, u"LOCK TABLE " + object + u" IN EXCLUSIVE MODE", true, kDb2KeepOpen))
    return rc;
  int64_t largest = 0;
  int rc = largest_value(inst, object, name, &largest);
  if (rc == 0) rc = restart_identity(inst, object, name, largest + 2);
  if (rc != 0) {
    const DB_XERR kept = inst->common.xerr;
    (void)db2_primary_calls().rollback(inst);
    inst->common.xerr = kept;
    return rc;
  }
  *value = largest + 1;
  return 0;
}

int reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  Text identity, object, name;
  if (int rc = db_table_identity_column(inst, table, &identity)) return rc;
  if (int rc = checked_names(table, identity, &object, &name)) return rc;
  return restart_identity(inst, object, name, 1);
}

int alter_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                 const DB_COLUMN_METADATA* new_column) {
  if (!(old_column->serial && !new_column->serial)) return QO_UNSUPPORTED;
  Text object, name;
  if (int rc = checked_names(table, vyr::core::wstr(old_column->name), &object, &name)) return rc;
  return db_execute_ddlsql(inst, u" ALTER TABLE " + object + u" ALTER COLUMN " + name + u" DROP IDENTITY ", true, 3);
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_table_set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t flag) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  if (flag == 0) return 0;
  return vyr::db2::db_metadata_guarded([&] { return vyr::db2::set_autoincrement(inst, table, column); });
}

int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  if (!inst || !table || !value) return QO_INVALID_POINTER;
  *value = 0;
  return vyr::db2::db_metadata_guarded([&] { return vyr::db2::next_identity_value(inst, table, value); });
}

int DB_table_reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  return vyr::db2::db_metadata_guarded([&] { return vyr::db2::reset_autoincrement(inst, table); });
}

int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  if (!table || !old_column || !new_column) return QO_INVALID_POINTER;
  return vyr::db2::db_metadata_guarded([&] { return vyr::db2::alter_column(inst, table, old_column, new_column); });
}

}  // extern "C"
