// A registered table's LONG RAW attribute column moved to a BLOB, in the table, its adds
// table and its history table, each under its own conversion lock and mark. The column's
// registry row says BLOB only once the column is one.
#include "registry/ora_attribute_migration.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_migration_privileges.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_migration.h"
#include "registry/ora_history_lookups.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "stream/ora_type_map.h"
#include "tables/ora_engine_tables.h"
#include "tables/ora_table_describe.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "stream/ora_query_support.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kOraLongRaw = 24;
constexpr int32_t kColumnLongRaw = 0x8;
constexpr int32_t kColumnBlob = 0x10;



// One table of the migration: its name as owner and table, and as the text the
// registry, the lock and the describe take.
struct Target {
  Text owner, table;
  Text name() const { return owner + u"." + table; }
  Text sql() const { return db_quote_identifier(owner) + u"." + db_quote_identifier(table); }
};

// The column as the catalogue names it (the caller's text in any case; empty when the
// table has none of that name) and whether it is LONG RAW. The DDL takes that name: the
// caller's text quoted would name another column.
int catalogue_column(DB_INSTANCE* inst, const Target& t, const VYRWCHAR* column, Text* name, bool* long_raw) {
  name->clear();
  *long_raw = false;
  std::vector<DB_COLUMN_DEF> cols;
  std::vector<int32_t> types;
  const Text table = t.sql();
  if (int rc = db_table_describe_columns(inst, table.c_str(), nullptr, &cols, &types)) return rc;
  for (size_t i = 0; i < cols.size() && i < types.size(); ++i)
    if (vyr::core::wequal_nocase(cols[i].name, column)) {
      *name = cols[i].name;
      *long_raw = types[i] == kOraLongRaw;
      break;
    }
  return 0;
}

}  // namespace

int db_column_registry_set_binary_kind(DB_INSTANCE* inst, const Text& owner, const Text& table,
                                       const VYRWCHAR* column, bool blob) {
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.column_defs_hook) return 0;
  DB_COLUMN_REGINFO* cols = nullptr;
  int16_t n = 0;
  const Text name = owner + u"." + table;
  if (int rc = db_get_table_column_defs_hook(inst, name.c_str(), &cols, &n)) return rc;
  int rc = 0;
  for (int16_t i = 0; i < n; ++i) {
    if (!vyr::core::wequal_nocase(cols[i].column_name, column)) continue;
    // The hook's records may be the server's cache: it keeps the old row until the write is done.
    DB_COLUMN_REGINFO row = cols[i];
    row.object_flags = (row.object_flags & ~(kColumnLongRaw | kColumnBlob)) | (blob ? kColumnBlob : kColumnLongRaw);
    rc = DB_column_registry_def_update(inst, &row);
    break;
  }
  if (hooks.column_defs_release) hooks.column_defs_release(n, cols);
  return rc;
}

int S_convert_column_to_blob(DB_INSTANCE* inst, const Text& owner, const Text& table, const VYRWCHAR* column,
                             const VYRWCHAR* keyword) {
  int32_t parameter = kB_STORAGE;
  if (table.find(u"VYR_BLK_") != Text::npos) parameter = kBLK_STORAGE;
  else if (table.find(u"VYR_AUX_") != Text::npos) parameter = kAUX_STORAGE;
  else if (db_table_is_system_table(inst, owner, table) == 1) parameter = kA_STORAGE;
  Text tablespace;
  if (int rc = db_dbtune_get_lob_tablespace(inst, keyword, parameter, &tablespace)) return rc;
  if (tablespace.empty()) {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT tablespace_name FROM all_tables WHERE owner = :owner AND table_name = :table_name");
    if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = c.setWString(2, 0, table.c_str());
    if (rc == 0) rc = c.execute();
    VYRWCHAR name[129] = {};
    int ind = 0;
    if (rc == 0) rc = c.getWString(1, &ind, name, 129);
    if (rc != 0 || !name[0]) return QO_DB_IO_ERROR;
    tablespace = name;
  }
  const Text t = db_quote_identifier(owner) + u"." + db_quote_identifier(table), col = db_quote_identifier(vyr::core::wstr(column));
  if (int rc = db_execute_ddl(inst, u"ALTER TABLE " + t + u" MODIFY (" + col + u" BLOB) LOB (" + col + u") STORE AS (TABLESPACE " +
                             db_quote_identifier(tablespace) + u" NOCACHE NOLOGGING PCTVERSION 0)"))
    return rc;
  if (int rc = db_execute_ddl(inst, u"ALTER TABLE " + t + u" MODIFY LOB (" + col + u") (CACHE)")) return rc;
  // The type change leaves the table's indexes unusable.
  return db_table_rebuild_indexes_parallel(inst, owner, table);
}

namespace {

// The conversion of a column known to be LONG RAW.
int convert_long_raw(DB_INSTANCE* inst, const Text& owner, const Text& table, const VYRWCHAR* column,
                     const VYRWCHAR* keyword, bool no_registry) {
  const bool registry_free = no_registry || db_table_is_system_table(inst, owner, table) == 1;
  if (int rc = S_convert_column_to_blob(inst, owner, table, column, keyword)) {
    if (!registry_free) db_rollback(inst);
    return rc;
  }
  // The registry row follows the DDL that made the column a BLOB.
  if (registry_free) return 0;
  if (int rc = db_column_registry_set_binary_kind(inst, owner, table, column, true)) {
    db_rollback(inst);
    return rc;
  }
  return 0;
}

}  // namespace

int S_migrate_long_raw_column(DB_INSTANCE* inst, const Text& owner, const Text& table, const VYRWCHAR* column,
                              const VYRWCHAR* keyword, bool no_registry) {
  Text name;
  bool long_raw = false;
  if (int rc = catalogue_column(inst, Target{owner, table}, column, &name, &long_raw)) return rc;
  return long_raw ? convert_long_raw(inst, owner, table, name.c_str(), keyword, no_registry) : 0;
}

int S_finish_blob_column(DB_INSTANCE* inst, const Text& owner, const Text& table, const VYRWCHAR* column,
                         const VYRWCHAR* keyword, bool no_registry) {
  const Target t{owner, table};
  Text name;
  bool long_raw = false;
  if (int rc = catalogue_column(inst, t, column, &name, &long_raw)) return rc;
  if (long_raw) return convert_long_raw(inst, owner, table, name.c_str(), keyword, no_registry);
  // A table without the column: the DDL's own failure answers.
  if (name.empty()) name = vyr::core::wstr(column);
  if (int rc = db_execute_ddl(inst, u"ALTER TABLE " + t.sql() + u" MODIFY LOB (" + db_quote_identifier(name) + u") (CACHE)"))
    return rc;
  if (int rc = db_table_rebuild_indexes_parallel(inst, owner, table)) return rc;
  // A conversion stopped after its DDL: the registry row may not say BLOB yet.
  const bool registry_free = no_registry || db_table_is_system_table(inst, owner, table) == 1;
  return registry_free ? 0 : db_column_registry_set_binary_kind(inst, owner, table, name.c_str(), true);
}

namespace {

int table_sql(DB_INSTANCE* inst, const VYRWCHAR* table, Text* out) {
  OraTableName name;
  if (int rc = db_parse_table_name(vyr::core::wstr(table), db_connected_user(inst), &name)) return rc;
  *out = name.owner + u"." + name.table;
  return 0;
}

int column_sql(const VYRWCHAR* column, Text* out) {
  if (!column || !column[0]) return QO_INVALID_NAME;
  return db_identifier_part(column, kColumnPartUnits, out);
}

}  // namespace

int db_table_add_stgeom_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                               const VYRWCHAR* keyword) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword, &k)) return rc;
  Text t, c;
  if (int rc = table_sql(inst, table, &t)) return rc;
  if (int rc = column_sql(column, &c)) return rc;
  // The type of the instance's ST_Geometry owner, not a fixed schema.
  Text owner;
  if (int rc = db_stgeom_sql_owner(inst, &owner)) return rc;
  const Text storage = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kST_GEOM_LOB_STORAGE));
  if (vyr::common::db_dbtune_clause_ends_ddl(storage)) return QO_INVALID_PARAM_VALUE;
  return db_execute_ddl(inst, u"ALTER TABLE " + t + u" ADD (" + c + u" " + owner + u".ST_GEOMETRY NULL) LOB (" + c +
                       u".points) " + storage);
}

int db_table_rename_column_ddl(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* old_name,
                               const VYRWCHAR* new_name) {
  if (!inst || !table || !old_name || !new_name) return QO_INVALID_POINTER;
  Text t, from, to;
  if (int rc = table_sql(inst, table, &t)) return rc;
  if (int rc = column_sql(old_name, &from)) return rc;
  if (int rc = column_sql(new_name, &to)) return rc;
  return db_execute_immediate(inst, (u"ALTER TABLE " + t + u" RENAME COLUMN " + from + u" TO " + to).c_str(), 0,
                              kExecEndsTransaction);
}

int db_table_drop_cascade(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  Text t;
  if (int rc = table_sql(inst, table, &t)) return rc;
  const int32_t ora =
      db_execute_immediate(inst, (u"drop table " + t + u" cascade constraints").c_str(), 0, kExecEndsTransaction);
  switch (ora) {
    case 0: return 0;
    case 942: return QO_TABLE_NOEXIST;
    case 1403: return QO_ROW_NOEXIST;
    case 1031: return QO_NO_PERMISSIONS;
    default: return QO_DB_IO_ERROR;
  }
}

namespace {

// One registered table (and its adds table) under its lock and mark: finished when
// interrupted, else marked and converted. The lock goes back after any failure.
int convert_table(DB_INSTANCE* inst, const Target& t, const Target* adds, const VYRWCHAR* column,
                  const VYRWCHAR* keyword, bool interrupted) {
  OraSharedStateStore& store = db_shared_state_store();
  const Text name = t.name();
  if (int rc = store.conversion_lock_add(inst, name.c_str())) return rc;
  auto release = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    store.conversion_lock_release(inst, name.c_str());
    inst->common.xerr = kept;
    return rc;
  };
  int rc = 0;
  if (interrupted) {
    rc = S_finish_blob_column(inst, t.owner, t.table, column, keyword, false);
  } else if ((rc = db_conversion_mark_set(inst, name.c_str(), 0)) != 0) {
    db_rollback(inst);
    return release(rc);
  } else {
    rc = S_migrate_long_raw_column(inst, t.owner, t.table, column, keyword, false);
  }
  if (rc == 0 && adds)
    rc = interrupted ? S_finish_blob_column(inst, adds->owner, adds->table, column, keyword, true)
                     : S_migrate_long_raw_column(inst, adds->owner, adds->table, column, keyword, true);
  if (rc != 0) return release(rc);
  if ((rc = db_conversion_mark_set(inst, name.c_str(), 1)) != 0) return release(rc);
  return store.conversion_lock_release(inst, name.c_str());
}

int migrate(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* keyword) {
  Text user, name;
  OraTableName parts;
  if (int rc = db_migration_owned_table(inst, table, &user, &parts, &name)) return rc;
  const Target t{parts.owner, parts.table};
  int32_t interrupted = 0;
  if (int rc = db_conversion_interrupted(inst, name.c_str(), &interrupted)) return rc;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_migration_keyword(inst, keyword, &k)) return rc;
  DB_REGINFO reg{};
  if (int rc = db_registration_get_by_name(inst, name.c_str(), &reg)) return rc;
  if (db_compare_names(inst, reg.owner, user.c_str()) != 0) return QO_NOT_OWNER;
  Target adds;
  const bool versioned = reg.object_flags & DB_REG_MULTIVERSION;
  if (versioned) adds = Target{vyr::core::wstr(reg.owner), u"A" + vyr::core::widen(std::to_string(reg.registration_id))};
  Target history;
  int32_t history_interrupted = 0;
  const bool archiving = reg.object_flags & DB_REG_ARCHIVING;
  if (archiving) {
    Text h;
    if (int rc = db_registration_get_history_table_name(inst, &reg, &h)) return rc;
    OraTableName hp;
    if (int rc = db_parse_table_name(h, user, &hp)) return rc;
    history = Target{hp.owner, hp.table};
    if (int rc = db_conversion_interrupted(inst, history.name().c_str(), &history_interrupted)) return rc;
  }
  const Text kind = k ? vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kATTRIBUTE_BINARY)) : Text();
  if (kind.empty()) return 0;
  if (!vyr::core::wequal_nocase(kind.c_str(), u"BLOB")) return QO_FUNCTION_NOT_SUPPORTED;
  if (int rc = convert_table(inst, t, versioned ? &adds : nullptr, column, keyword, interrupted != 0)) return rc;
  // The column's type changed: descriptions kept from before would read the BLOB as LONG RAW.
  db_desc_cache_invalidate(inst, reg.registration_id);
  if (archiving) {
    if (int rc = convert_table(inst, history, nullptr, column, keyword, history_interrupted != 0)) return rc;
    DB_REGINFO history_reg{};
    if (db_registration_get_by_name(inst, history.name().c_str(), &history_reg) == 0)
      db_desc_cache_invalidate(inst, history_reg.registration_id);
  }
  return 0;
}

}  // namespace

int db_table_migrate_attribute_binary_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                              const VYRWCHAR* keyword) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    return migrate(inst, table, column, keyword);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora

extern "C" {

// The raster column's storage move needs the raster columns' code, which sits above the
// registry: the instance's hook reaches it.
int DB_rastercolumn_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    const VYRWCHAR* keyword) {
  if (!inst || !table) return QO_INVALID_POINTER;
  if (!inst->raster_storage_migrate) return QO_FUNCTION_NOT_SUPPORTED;
  return inst->raster_storage_migrate(inst, table, column, keyword);
}

}  // extern "C"
