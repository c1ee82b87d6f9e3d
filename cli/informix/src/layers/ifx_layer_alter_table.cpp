// An existing Informix table made spatial: its spatial column added where it is missing
// (the adds table's too for a multiversioned table), its storage placed as the layer's
// DBTUNE keyword says, a row-id column found (a SERIAL NOT NULL column of the table) or
// made and numbered where the table already holds shapes, then the layer's R-tree index.
// A failure leaves the client's transaction to the client.
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "layers/ifx_layer_indexes.h"
#include "layers/ifx_layer_sql.h"
#include "tables/ifx_registered_tables.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The Informix build's DBTUNE parameter of a spatial column's storage spaces.
constexpr int32_t kS_STORAGE = 15;
// A SERIAL column declared NOT NULL in the catalogue.
constexpr int32_t kSerialNotNull = 258;

int alter_failed(DB_INSTANCE* inst, int rc) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_alter_table() Error executing SQL (%d).\n", rc);
  inst->common.xerr.dbms_code = rc;
  return QO_DB_IO_ERROR;
}

// The spatial column added to one table; a column already there is no failure.
int add_column(DB_INSTANCE* inst, const Text& table, const Text& definition) {
  const int rc = db_execute_ddlsql(inst, u"ALTER TABLE " + table + u" ADD (" + definition + u")", false, kCommitAfter);
  if (rc == 0 || rc == QO_ALREADY_REGISTERED) return 0;
  if (rc == QO_TABLE_NOEXIST) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_alter_table() Error executing SQL (%d).\n", rc);
    return QO_NO_PERMISSIONS;
  }
  return alter_failed(inst, rc);
}

// The shapes already stored in the column (business table, then the adds table's).
int count_shapes(DB_INSTANCE* inst, vyr::odbc::CliCursor& count, bool versioned, int64_t* shapes) {
  *shapes = 0;
  int rc = count.execute();
  for (int row = 0; rc == 0 && row < (versioned ? 2 : 1); ++row) {
    if (row > 0 && (rc = count.fetch()) != 0) break;
    int null = 0;
    int64_t n = 0;
    if ((rc = count.getInt64(1, &null, &n)) == 0) *shapes += null ? 0 : n;
  }
  if (rc == 0 || rc == QO_NO_MORE_ROWS || rc == QO_COLUMN_NOEXIST) return 0;
  db_cli_set_instance_xerr(inst, count.lastError());
  return QO_DB_IO_ERROR;
}

// An empty registration record filled by the server's registration of the table; a table
// not registered leaves it empty.
int fill_registration(DB_INSTANCE* inst, const QO_LAYER* layer, DB_REGINFO* reg) {
  if (reg->object_flags != 0) return 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const Text name = vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name);
  const int found = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, name.c_str(), reg)
                                                : int(QO_TABLE_NOREGISTERED);
  return found == QO_TABLE_NOREGISTERED ? 0 : found;
}

}  // namespace

// A SERIAL NOT NULL column of the layer's table (of its owner, not a same-named table of
// another) taken as the registration's row-id column when it has none.
int db_sqltype_find_rowid_column(DB_INSTANCE* inst, const QO_LAYER* layer, DB_REGINFO* reg) {
  if (!reg) return 0;
  if (int rc = fill_registration(inst, layer, reg)) return rc;
  if (reg->object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED)) return 0;
  const int32_t pairs[] = {DB_CT_NSTRING, 320, DB_CT_NSTRING, 64};
  vyr::odbc::CliCursor serial;
  int rc = serial.prepareParamsKind(inst, nullptr,
                                    u"SELECT col.colname FROM syscolumns col, systables tab WHERE tab.tabname = ? AND "
                                    u"tab.owner = ? AND tab.tabid = col.tabid AND col.coltype = " +
                                        vyr::core::widen(std::to_string(kSerialNotNull)),
                                    2, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = serial.setWString(1, 0, layer->table_name);
  if (rc == 0) rc = serial.setWString(2, 0, layer->owner);
  if (rc == 0) rc = serial.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  VYRWCHAR column[129] = {};
  int null = 0;
  if (rc == 0) rc = serial.getWString(1, &null, column, 129);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_sqltype_find_rowid_column:: ODBC Exec/Fetc error (%d).\n",
                     rc);
    db_cli_set_instance_xerr(inst, serial.lastError());
    return rc;
  }
  // Only a column the table has alone names its rows.
  const int more = serial.fetch();
  if (more == 0) return 0;
  if (more != QO_NO_MORE_ROWS) {
    db_cli_set_instance_xerr(inst, serial.lastError());
    return more;
  }
  Text name = vyr::core::wstr(column);
  while (!name.empty() && name.back() == u' ') name.pop_back();
  if (name.empty() || null) return 0;
  vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, name);
  reg->object_flags |= DB_REG_ROWID_COLUMN;
  return 0;
}

int db_alter_table(DB_INSTANCE* inst, const QO_LAYER* layer, DB_REGINFO* reg) {
  const Text table = db_layer_make_table_name(layer);
  const Text column = vyr::core::wstr(layer->spatial_column);
  if (table.empty() || !db_plain_name(column)) return QO_INVALID_NAME;
  // The registration as the server keeps it decides the adds table and the row-id column.
  if (reg)
    if (int rc = fill_registration(inst, layer, reg)) return rc;
  DB_DBTUNE_KEYWORD* keyword = nullptr;
  if (layer->layer_config[0]) {
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg ? reg->object_flags : 0, layer->layer_config, &keyword))
      return rc;
    if (!keyword) return QO_DBTUNE_KEYWORD_NOTFOUND;
  }
  const bool versioned = reg && (reg->object_flags & DB_REG_MULTIVERSION);
  const Text adds = versioned ? db_make_delta_table_name(inst, u'a', reg->registration_id, layer->database_name,
                                                         layer->owner)
                              : Text();
  const Text present = u" WHERE " + column + u" IS NOT NULL";
  const Text count_sql = versioned ? u"(SELECT COUNT(*) FROM " + adds + present + u"  UNION ALL  SELECT COUNT(*) FROM " +
                                         table + present + u")"
                                   : u"SELECT COUNT(*) FROM " + table + present;
  int64_t shapes = 0;
  bool rowid_added = false;
  {
    vyr::odbc::CliCursor count;
    const int rc = count.prepare(inst, nullptr, count_sql, vyr::odbc::kCursorPrimary);
    if (rc != 0 && db_sqlstate_is(count.lastError(), "S0022")) {
      count.close();
      const Text definition = u" " + column + u" " + vyr::cli::db_layer_flags_to_spatial_type(layer->eflags);
      if (int a = add_column(inst, table, definition)) return a;
      if (versioned) {
        if (int a = add_column(inst, adds, definition)) {
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_alter_table::Error adding %U adds column (%d)\n",
                           definition.c_str(), a);
          return a;
        }
      }
      if (reg)
        if (int a = db_table_add_rowid_column(inst, vyr::core::wstr(layer->owner), vyr::core::wstr(layer->table_name),
                                              reg, &rowid_added))
          return a;
      Text storage;
      for (char16_t c : vyr::core::wstr(keyword ? vyr::common::db_dbtune_param_get_string(keyword, kS_STORAGE)
                                                : nullptr))
        if (c != u' ' && c != u'\t') storage += c;
      // A value read from a table others fill never adds a statement of its own.
      if (!storage.empty() && !db_storage_clause_ok(storage)) return QO_INVALID_PARAM_VALUE;
      const std::vector<Text> tables = versioned ? std::vector<Text>{table, adds} : std::vector<Text>{table};
      for (const Text& t : tables) {
        if (storage.empty()) break;
        const int p = db_execute_ddlsql(inst, u"ALTER TABLE " + t + u" PUT " + column + u" IN (" + storage + u")",
                                        false, kCommitAfter);
        if (p != 0) return alter_failed(inst, p);
      }
    } else if (rc != 0 && rc != kNoRowTouched) {
      db_cli_set_instance_xerr(inst, count.lastError());
      return QO_DB_IO_ERROR;
    } else if (rc == 0) {
      if (int c = count_shapes(inst, count, versioned, &shapes)) return c;
    }
  }
  if (!reg) return 0;
  if (!rowid_added)
    if (int rc = db_sqltype_find_rowid_column(inst, layer, reg)) return rc;
  vyr::core::wcopy(reg->database_name, DB_REGINFO_NAME_LEN, layer->database_name);
  vyr::core::wcopy(reg->owner, DB_REGINFO_NAME_LEN, layer->owner);
  vyr::core::wcopy(reg->table_name, DB_REGINFO_TABLE_LEN, layer->table_name);
  int64_t minimum = 1;
  if (reg->rowid_column[0]) {
    const Text rowid = vyr::core::wstr(reg->rowid_column);
    if (!db_plain_name(rowid)) return QO_INVALID_NAME;
    const Text sql = u"SELECT MIN(" + rowid + u") FROM " + table;
    if (int rc = db_fetch_int64(inst, sql, &minimum)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "FAILED to get minimum row_id_column value from table %U.\nSQL:%U\nError: %d\n", table.c_str(),
                       sql.c_str(), rc);
      return rc;
    }
  }
  // Ids from 1 up stand, unless the engine's column was just added to rows with shapes.
  if (minimum >= 1 && (shapes == 0 || !rowid_added)) return 0;
  return db_registration_number_rows(inst, *reg);
}

}  // namespace vyr::informix

extern "C" int DB_layer_alter_user_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (int rc = vyr::informix::db_alter_table(inst, layer, registration)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_user_table() Error altering table (%d)\n", rc);
      return rc;
    }
    if ((layer->eflags & vyr::informix::kLoadOnly) || layer->gsize1 == -1.0) return 0;
    const int rc = DB_layer_enable_attr_indices(inst, layer);
    if (rc == 0 || rc == QO_INDEX_EXISTS) return 0;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_alter_user_table() Error creating index (%d).\n", rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
