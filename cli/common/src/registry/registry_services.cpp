// Small services of registered tables: a registration checked against its table, the
// largest row id in use, and the column single rows are fetched by. Names from a
// registration go into statements only as checked identifiers.
#include "vyr/cli/registry/registry_services.h"

#include <cstdlib>
#include <string>

#include "vyr/backend/describe.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/view_base_layer.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"

namespace vyr::cli {

namespace {

// Adds-table row ids at or above this belong to the edit sessions of views.
constexpr int32_t kAddsRowidLimit = 2136997887;
// The interface's database names: 32 wide characters and the terminator.
constexpr size_t kServiceDatabaseLen = 33;

bool registered_in_current_database(const RegistryServicePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* database) {
  VYRWCHAR current[kServiceDatabaseLen] = {};
  DB_database_get_current(inst, current);
  return !database[0] || p.compare_names(inst, database, current) == 0;
}

// MAX of a column; no row or NULL is 0.
int registered_max_of(DB_INSTANCE* inst, const std::u16string& sql, uint64_t* out) {
  *out = 0;
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  if (rc == QO_NO_MORE_ROWS) return 0;
  int null = 0;
  int64_t value = 0;
  if (rc == 0) rc = c.getInt64(1, &null, &value);
  if (rc == 0 && null != vyr::common::kCursorNull) *out = uint64_t(value);
  return rc;
}

// Whether the registration's table shows the column as an INTEGER: -1 when it has no
// such column, else 1 or 0.
int view_integer_column(const RegistryServicePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* view,
                        const VYRWCHAR* column, int* integer) {
  *integer = -1;
  const std::u16string table = p.registered_table(*view);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = p.describe(inst, table.c_str(), view, &n, &defs);
  for (int16_t i = 0; rc == 0 && i < n; ++i)
    if (p.compare_names(inst, defs[i].name, column) == 0) {
      *integer = defs[i].type == DB_CT_INTEGER ? 1 : 0;
      break;
    }
  std::free(defs);
  return rc;
}

}  // namespace

int db_registration_set_rowid_info(const RegistryServicePolicy& p, DB_INSTANCE* inst, DB_REGINFO* registration,
                                   int32_t base_layer_id) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    DB_REGINFO base{};
    bool found = false;
    int rc = vyr::common::db_view_base_layer(inst, base_layer_id, p.layer_table, &layer, &base, &found);
    if (rc != 0 || !found) return rc;
    const bool native = layer->eflags & p.layer_native_storage;
    if (!native || !(base.object_flags & DB_REG_ROWID_COLUMN) || !base.rowid_column[0]) return 0;
    int integer = -1;
    if ((rc = view_integer_column(p, inst, registration, base.rowid_column, &integer)) != 0) return rc;
    registration->object_flags |= DB_REG_LAYER;
    if (integer != 1) return 0;
    vyr::core::wcopy(registration->rowid_column, DB_REGINFO_NAME_LEN, base.rowid_column);
    registration->object_flags |= DB_REG_ROWID_COLUMN;
    if (base.object_flags & DB_REG_ROWID_MANAGED) registration->object_flags |= DB_REG_ROWID_MANAGED;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_registration_verify_table(const RegistryServicePolicy& p, DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (!registered_in_current_database(p, inst, reg->database_name)) return QO_INVALID_DATABASE;
  std::u16string table;
  if (int rc = p.table_name(inst, reg, &table)) return rc;
  int16_t count = 0;
  DB_COLUMN_DEF* columns = nullptr;
  int rc = p.describe(inst, table.c_str(), reg, &count, &columns);
  if (rc != 0) return rc;
  const bool user_rowids = (reg->object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED)) == DB_REG_ROWID_COLUMN;
  if (user_rowids) {
    bool found = false;
    for (int16_t i = 0; i < count && !found; ++i)
      found = p.compare_names(inst, columns[i].name, reg->rowid_column) == 0;
    if (!found) rc = QO_COLUMN_NOEXIST;
  }
  for (int16_t i = 0; i < count; ++i) {
    if (columns[i].type == DB_CT_XML) {
      reg->object_flags |= columns[i].size == 0 ? DB_REG_XML : 0x400000;
      break;
    }
    if (columns[i].type == DB_CT_OTHER) {
      std::free(columns);
      return QO_INVALID_DATA_TYPE;
    }
  }
  std::free(columns);
  if (rc == 0 && !(reg->object_flags & DB_REG_VIEW)) rc = p.verify_table(inst, reg);
  return rc;
}

int db_registered_table_get_max_rowid(const RegistryServicePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t* max_id) {
  if (!inst || !reg || !max_id) return QO_INVALID_POINTER;
  *max_id = 0;
  std::u16string table;
  if (int rc = p.table_name(inst, reg, &table)) return rc;
  const int bad = p.check_identifier ? p.check_identifier(inst, reg->rowid_column)
                                     : DB_check_identifier(inst, reg->rowid_column);
  if (bad != 0 || !reg->rowid_column[0]) return QO_INVALID_NAME;
  const std::u16string column = vyr::core::wstr(reg->rowid_column);
  uint64_t base = 0, adds = 0;
  if (int rc = registered_max_of(inst, u"SELECT MAX(" + column + u") FROM " + table, &base)) return rc;
  if (reg->object_flags & DB_REG_MULTIVERSION) {
    const std::u16string adds_table = p.adds_table(reg, table);
    if (int rc = registered_max_of(inst,
                        u"SELECT MAX(" + column + u") FROM " + adds_table + u" WHERE " + column + u" < " +
                            vyr::core::widen(std::to_string(kAddsRowidLimit)),
                        &adds))
      return rc;
  }
  *max_id = int64_t(base > adds ? base : adds);
  return 0;
}

int db_registered_table_get_row_query_column(const RegistryServicePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  column[0] = 0;
  if (reg->object_flags & DB_REG_ROWID_MANAGED) {
    vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, reg->rowid_column);
    return 0;
  }
  std::u16string table;
  if (int rc = p.table_name(inst, reg, &table)) return rc;
  if (reg->object_flags & DB_REG_ROWID_COLUMN) {
    const VYRWCHAR* names[] = {reg->rowid_column};
    DB_COLUMN_DEF* def = nullptr;
    QO_LAYER** layers = nullptr;
    int rc = DB_table_get_column_defs(inst, nullptr, table.c_str(), reg, 1, names, &def, &layers);
    if (rc != 0) return rc;
    const bool usable = def && (def[0].type == DB_CT_SMALLINT || def[0].type == DB_CT_INTEGER ||
                                (def[0].type == DB_CT_DOUBLE && def[0].size == 38));
    std::free(def);
    std::free(layers);
    if (usable) {
      vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, reg->rowid_column);
      return 0;
    }
  }
  if (reg->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), nullptr, reg->owner, &layer);
    if (rc != 0) return rc;
    if (layer->layer_mask & p.layer_native_storage) return QO_LOG_NO_ROWID_COLUMN;
    vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, layer->spatial_column);
    return 0;
  }
  if (reg->object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, reg->owner, &raster);
    if (rc != 0) return rc;
    vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, raster.column_name);
    return 0;
  }
  return QO_LOG_NO_ROWID_COLUMN;
}

}  // namespace vyr::cli
