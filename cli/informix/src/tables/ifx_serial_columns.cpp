// Auto-increment columns on Informix: a SERIAL (BIGSERIAL with 64-bit integers) column
// whose next value is set by altering its type with a start value. The next id is
// reserved under an exclusive lock of the table held until the ALTER commits, so two
// connections never take the same one.
#include "tables/ifx_serial_columns.h"

#include <new>
#include <string>

#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "catalog/ifx_primary_calls.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/common/table_metadata.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

bool int64_types(const DB_INSTANCE* inst) { return inst->server_config && inst->server_config->int64types; }

Text serial_number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

int alter_serial(DB_INSTANCE* inst, const Text& table, const Text& column, int64_t start, bool key) {
  const Text type = int64_types(inst) ? u"BIGSERIAL" : u"SERIAL";
  return db_execute_ddlsql(inst,
                           u" ALTER TABLE " + table + u" MODIFY ( " + column + u" " + type + u"(" +
                               serial_number(start) + u")" + (key ? u" PRIMARY KEY" : u"") + u" ) ",
                           true, 3);
}

}  // namespace

int db_column_make_serial(DB_INSTANCE* inst, const Text& table, const Text& column, int64_t start) {
  return alter_serial(inst, table, column, start, false);
}

int db_column_make_serial_key(DB_INSTANCE* inst, const Text& table, const Text& column, int64_t start) {
  return alter_serial(inst, table, column, start, true);
}

int db_column_drop_serial(DB_INSTANCE* inst, const Text& table, const Text& column) {
  const Text type = int64_types(inst) ? u"BIGINT" : u"INTEGER";
  return db_execute_ddlsql(inst, u" ALTER TABLE " + table + u" MODIFY ( " + column + u" " + type + u" NOT NULL ) ",
                           true, 3);
}

namespace {

// The column's largest value, 0 for an empty table.
int largest(DB_INSTANCE* inst, const Text& table, const Text& column, int64_t* max) {
  *max = 0;
  const int rc = db_fetch_int64(inst, u" SELECT MAX(" + column + u") FROM " + table + u" ", max);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The table's identity column.
int identity_column(DB_INSTANCE* inst, const VYRWCHAR* table, Text* column) {
  DB_TABLE_METADATA md{};
  int rc = DB_table_get_dbms_metadata(inst, inst->current_user, table, 4, &md);
  if (rc == 0) {
    rc = QO_NO_AUTOINCREMENT;
    for (int32_t i = 0; i < md.column_count; ++i)
      if (md.columns[i].serial) {
        *column = vyr::core::wstr(md.columns[i].name);
        rc = 0;
        break;
      }
  }
  vyr::common::db_table_metadata_release(&md);
  return rc;
}

// Restarts the identity column as the table's serial key: past the largest value plus
// the one handed out when `reserve`, else at 1; *next gets the largest value plus 1.
// The table stays locked from the read to the ALTER's commit; a failure rolls back and
// so frees it.
int restart_serial(DB_INSTANCE* inst, const VYRWCHAR* table, bool reserve, int64_t* next) {
  const Text name = vyr::core::wstr(table);
  if (!db_ddl_table_name_ok(name)) return QO_INVALID_NAME;
  Text column;
  if (int rc = identity_column(inst, table, &column)) return rc;
  int rc = db_execute_ddlsql(inst, u"LOCK TABLE " + name + u" IN EXCLUSIVE MODE", true, kKeepOpen);
  int64_t max = 0;
  if (rc == 0) rc = largest(inst, name, column, &max);
  // A MODIFY states the column's whole definition anew: what it leaves out, the key
  // included, the column no longer has. So the key is stated with the new start.
  if (rc == 0) rc = db_column_make_serial_key(inst, name, column, reserve ? max + 2 : 1);
  if (rc != 0) {
    (void)ifx_primary_calls().rollback(inst);
    return rc;
  }
  if (next) *next = max + 1;
  return 0;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_table_set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t flag) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    if (flag == 0) return 0;
    const std::u16string name = vyr::core::wstr(table), col = vyr::core::wstr(column);
    if (!db_ddl_table_name_ok(name) || !db_ddl_identifier_ok(col)) return QO_INVALID_NAME;
    int64_t max = 0;
    if (int rc = largest(inst, name, col, &max)) return rc;
    return db_column_make_serial_key(inst, name, col, max + 1);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  if (!inst || !table || !value) return QO_INVALID_POINTER;
  try {
    return vyr::informix::restart_serial(inst, table, true, value);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    return vyr::informix::restart_serial(inst, table, false, nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst || !table || !old_column || !new_column) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    // Only an identity column becoming a plain one is an alteration Informix is given.
    if (!old_column->serial || new_column->serial) return QO_UNSUPPORTED;
    const std::u16string name = vyr::core::wstr(table), col = vyr::core::wstr(new_column->name);
    if (!db_ddl_table_name_ok(name) || !db_ddl_identifier_ok(col)) return QO_INVALID_NAME;
    return db_column_drop_serial(inst, name, col);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
