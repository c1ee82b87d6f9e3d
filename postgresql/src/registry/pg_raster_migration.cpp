// The conversion of a raster column from block tables to ST_Raster storage. The raster
// data goes into a temporary column first; the registration carries the migration mark
// until the conversion is complete, and the raster-column record tells a resumed call
// what is left: still of block-table kind, the temporary column is taken back and the
// conversion made again; of ST_Raster kind (the temporary column holds the data), the
// renames are finished. While it runs the record keeps the previous column name in its
// description, the one text of the row written with the column name.
#include <cstring>
#include <string>
#include <vector>

#include "catalog/pg_instance_query.h"
#include "catalog/pg_dbtune.h"
#include "connection/pg_text.h"
#include "raster_store/pg_raster_store.h"
#include "registry/pg_registration.h"
#include "registry/pg_storage_migration.h"
#include "shared_state/pg_lock_scans.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/raster_migration.h"
#include "vyr/common/raster_migration_found.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

namespace {

// "VYR_CONVERSION" as the server keeps an unquoted name.
constexpr const char16_t* kConversionColumn = u"vyr_conversion";
constexpr int32_t kMigratedMask = 0x130000;

bool same_name(const std::u16string& a, const std::u16string& b) { return db_lower(a) == db_lower(b); }

// The table, its adds table and the side tables a conversion works on.
struct MigrationTarget {
  DB_INSTANCE* inst = nullptr;
  std::u16string table;  // owner.table
  std::u16string adds;   // empty unless multiversioned
  std::u16string raster_table, band_table;
  DB_REGINFO reg{};
  bool locked = false;

  int open(DB_INSTANCE* i, const QO_RASTERCOLUMN& c) {
    inst = i;
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    if (int rc = DB_table_make_name(nullptr, c.owner, c.table_name, name)) return rc;
    table = name;
    const std::u16string id = from_utf8(std::to_string(c.rastercolumn_id));
    raster_table = std::u16string(c.owner) + u".vyr_ras_" + id;
    band_table = std::u16string(c.owner) + u".vyr_bnd_" + id;
    if (int rc = db_registry_get_by_name(inst, table.c_str(), &reg)) return rc;
    if (reg.object_flags & DB_REG_MULTIVERSION) {
      VYRWCHAR a[PG_OBJECT_NAME_LEN] = {};
      if (int rc = db_make_adds_table_name(inst, reg.registration_id, c.owner, a)) return rc;
      adds = a;
    }
    if (int rc = db_table_lock_exclusive_by_name(inst, table.c_str())) return rc;
    locked = true;
    return 0;
  }
  // The tables that hold the raster column: the table and its adds table.
  std::vector<std::u16string> holders() const {
    std::vector<std::u16string> out{table};
    if (!adds.empty()) out.push_back(adds);
    return out;
  }
  // Releases the lock; the result is the release's when nothing failed before.
  int release(int rc) {
    if (!locked) return rc;
    locked = false;
    int unlocked = db_table_unlock_by_name(inst, table.c_str());
    return rc != 0 ? rc : unlocked;
  }
  int clearMark() {
    DB_REGINFO now{};
    if (int rc = db_registry_get_by_name(inst, table.c_str(), &now)) return rc;
    return (now.object_flags & PG_REG_MIGRATING) ? db_registration_set_migration_mark(inst, table.c_str(), 1) : 0;
  }
  ~MigrationTarget() { release(0); }
};

// The column-registry entries the server keeps for a table (none without its hook).
struct RegistryEntries {
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  void (*release)(int16_t, DB_COLUMN_REGINFO*) = nullptr;

  int read(DB_INSTANCE* inst, const std::u16string& table) {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (!h.column_defs_hook || !h.server_context) return 0;
    release = h.column_defs_release;
    int rc = h.column_defs_hook(h.server_context, table.c_str(), &list, &count);
    if (rc == QO_TABLE_NOREGISTERED) rc = 0;
    return rc;
  }
  DB_COLUMN_REGINFO* find(const std::u16string& column) {
    for (int16_t i = 0; list && i < count; ++i)
      if (same_name(list[i].column_name, column)) return &list[i];
    return nullptr;
  }
  ~RegistryEntries() {
    if (list && release) release(count, list);
  }
};

int add_conversion_column(DB_INSTANCE* inst, const std::u16string& table) {
  PgTableRef t;
  if (int rc = db_table_ref(inst, table.c_str(), &t)) return rc;
  const std::u16string sql = from_utf8("ALTER TABLE " + t.quoted() + " ADD ") + kConversionColumn + u" ST_RASTER NULL";
  return db_execute_direct_primary(inst, sql.c_str(), 1, 1);
}

// A column already gone counts as dropped.
int drop_column_if_there(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column) {
  int rc = DB_table_drop_column(inst, table.c_str(), column.c_str());
  return rc == QO_COLUMN_NOEXIST ? 0 : rc;
}

int column_exists(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column, bool* exists) {
  PgTableRef t;
  if (int rc = db_table_ref(inst, table.c_str(), &t)) return rc;
  *exists = false;
  return db_raster_entry(inst, nullptr, "db_raster_migrate_finish", [&] {
    PgThrowingStatement cur(inst);
    cur.setStatement(u"SELECT count(*) FROM information_schema.columns WHERE table_schema = $1 AND table_name = $2 "
                     u"AND column_name = $3");
    cur.setWString(0, db_lower(t.owner).c_str());
    cur.setWString(1, db_lower(t.table).c_str());
    cur.setWString(2, db_lower(column).c_str());
    cur.execute();
    *exists = cur.getInt64(0) > 0;
  });
}

// The record written with its column name, description (the saved name while a
// conversion runs) and mask, committed: a resumed call reads it from another session.
int write_record(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  int rc = db_sp_rastercolumn_def_update(inst, &c);
  if (rc == 0) rc = db_trans_commit(inst);
  return rc;
}

// The table's raster column by its name, or by the temporary name a conversion cut short
// after its record was rewritten gave it.
int migration_record(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const std::u16string& user,
                     QO_RASTERCOLUMN* out) {
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, column, user.c_str(), out);
  if (rc == QO_NO_RASTER_COLUMN && column && *column)
    rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, kConversionColumn, user.c_str(), out);
  out->coordref = nullptr;
  return rc;
}

}  // namespace

int db_raster_migrate_column(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR*) {
  if (!inst || !column) return QO_INVALID_POINTER;
  MigrationTarget m;
  if (int rc = m.open(inst, *column)) return m.release(rc);
  if (int rc = db_registration_set_migration_mark(inst, m.table.c_str(), 0)) return m.release(rc);
  RegistryEntries entries;
  if (int rc = entries.read(inst, m.table)) return m.release(rc);

  const std::u16string previous = column->column_name;
  const QO_RASTERCOLUMN before = *column;
  // Steps until the record names the temporary column: a failure takes the column back.
  auto undo_conversion = [&](int rc) {
    for (const std::u16string& t : m.holders()) DB_table_drop_column(inst, t.c_str(), kConversionColumn);
    return m.release(rc);
  };
  for (const std::u16string& t : m.holders())
    if (int rc = add_conversion_column(inst, t)) return undo_conversion(rc);
  for (const std::u16string& t : m.holders())
    if (int rc = db_raster_migrate_band_metadata(inst, column, t.c_str(), kConversionColumn))
      return undo_conversion(rc);
  DB_COLUMN_REGINFO* entry = entries.find(previous);
  DB_COLUMN_REGINFO renamed{};
  if (entry) {
    if (int rc = db_update_column_registry(inst, entry, kConversionColumn)) {
      db_trans_rollback(inst);
      return undo_conversion(rc);
    }
    renamed = *entry;
    wcopy(renamed.column_name, DB_COLREG_COLUMN_LEN, kConversionColumn);
  }
  QO_RASTERCOLUMN converting = *column;
  wcopy(converting.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, previous.c_str());
  wcopy(converting.column_name, QO_RASTERCOLUMN_NAME_LEN, kConversionColumn);
  converting.rastercolumn_mask |= kMigratedMask;
  if (int rc = write_record(inst, converting)) {
    db_trans_rollback(inst);
    if (entry) db_update_column_registry(inst, &renamed, previous.c_str());
    return undo_conversion(rc);
  }
  *column = converting;

  // From here the temporary column holds the only complete copy: it is never dropped,
  // and a failure leaves the mark for the next call to finish.
  if (int rc = DB_table_drop_column(inst, m.table.c_str(), previous.c_str())) return m.release(rc);
  // The delete trigger marks rasters in the raster table, which goes away below.
  DB_rastercolumn_drop_user_trigger(inst, column->rastercolumn_id);
  if (!m.adds.empty())
    if (int rc = DB_table_drop_column(inst, m.adds.c_str(), previous.c_str())) return m.release(rc);
  if (entry) {
    if (int rc = db_update_column_registry(inst, &renamed, previous.c_str())) {
      db_trans_rollback(inst);
      return m.release(rc);
    }
  }
  QO_RASTERCOLUMN done = converting;
  wcopy(done.column_name, QO_RASTERCOLUMN_NAME_LEN, previous.c_str());
  // The description the column had before, which the saved name stood in for.
  wcopy(done.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, before.description);
  int rc = write_record(inst, done);
  for (size_t i = 0; rc == 0 && i < m.holders().size(); ++i)
    rc = db_table_rename_column_sql(inst, m.holders()[i].c_str(), kConversionColumn, previous.c_str());
  if (rc != 0) {
    db_trans_rollback(inst);
    return m.release(rc);
  }
  *column = done;
  if ((rc = DB_table_drop(inst, m.band_table.c_str())) != 0 || (rc = DB_table_drop(inst, m.raster_table.c_str())) != 0 ||
      (rc = m.clearMark()) != 0)
    return m.release(rc);
  return m.release(0);
}

int db_raster_migrate_undo(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  MigrationTarget m;
  if (int rc = m.open(inst, *column)) return m.release(rc);
  for (const std::u16string& t : m.holders())
    if (int rc = drop_column_if_there(inst, t, kConversionColumn)) return m.release(rc);
  RegistryEntries entries;
  if (int rc = entries.read(inst, m.table)) return m.release(rc);
  if (DB_COLUMN_REGINFO* entry = entries.find(kConversionColumn)) {
    // An interruption after the raster column's own entry was renamed: it gets its name
    // back rather than being deleted with the temporary column.
    int rc = entries.find(column->column_name) ? DB_column_registry_def_delete(inst, entry)
                                              : db_update_column_registry(inst, entry, column->column_name);
    if (rc != 0) return m.release(rc);
  }
  db_desc_cache_invalidate(inst, m.reg.registration_id);
  return m.release(m.clearMark());
}

int db_raster_migrate_finish(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR*) {
  if (!inst || !column) return QO_INVALID_POINTER;
  MigrationTarget m;
  if (int rc = m.open(inst, *column)) return m.release(rc);
  if (same_name(column->column_name, kConversionColumn)) {
    const std::u16string previous = column->description;
    if (previous.empty()) return m.release(QO_COLUMN_NOEXIST);
    // Nothing is dropped unless the temporary column is there and holds every raster the
    // previous column still names: a copy cut short is completed from the band table.
    for (const std::u16string& t : m.holders()) {
      bool has_conversion = false, has_previous = false;
      if (int rc = column_exists(inst, t, kConversionColumn, &has_conversion)) return m.release(rc);
      if (!has_conversion) return m.release(QO_COLUMN_NOEXIST);
      if (int rc = column_exists(inst, t, previous, &has_previous)) return m.release(rc);
      if (!has_previous) continue;
      QO_RASTERCOLUMN source = *column;
      wcopy(source.column_name, QO_RASTERCOLUMN_NAME_LEN, previous.c_str());
      if (int rc = db_raster_migrate_band_metadata(inst, &source, t.c_str(), kConversionColumn)) return m.release(rc);
    }
    for (const std::u16string& t : m.holders())
      if (int rc = drop_column_if_there(inst, t, previous)) return m.release(rc);
    RegistryEntries entries;
    if (int rc = entries.read(inst, m.table)) return m.release(rc);
    int rc = 0;
    if (DB_COLUMN_REGINFO* old = entries.find(previous)) rc = DB_column_registry_def_delete(inst, old);
    if (rc == 0)
      if (DB_COLUMN_REGINFO* conv = entries.find(kConversionColumn))
        rc = db_update_column_registry(inst, conv, previous.c_str());
    QO_RASTERCOLUMN done = *column;
    wcopy(done.column_name, QO_RASTERCOLUMN_NAME_LEN, previous.c_str());
    done.description[0] = 0;
    if (rc == 0) rc = write_record(inst, done);
    if (rc != 0) {
      db_trans_rollback(inst);
      return m.release(rc);
    }
    *column = done;
    for (const std::u16string& t : m.holders())
      if ((rc = db_table_rename_column_sql(inst, t.c_str(), kConversionColumn, previous.c_str())) != 0)
        return m.release(rc);
    db_trans_commit(inst);
    // ST_Raster storage keeps no delete trigger: the raster table it marks goes below.
    DB_rastercolumn_drop_user_trigger(inst, column->rastercolumn_id);
  }
  int band = DB_table_drop(inst, m.band_table.c_str());
  int raster = DB_table_drop(inst, m.raster_table.c_str());
  if (band == QO_TABLE_NOEXIST) band = 0;
  if (raster == QO_TABLE_NOEXIST) raster = 0;
  if (band == 0 && raster == 0)
    if (int rc = m.clearMark()) return m.release(rc);
  return m.release(0);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

VYR_EXPORT int DB_rastercolumn_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                               const VYRWCHAR* keyword) {
  if (!inst || !table) return QO_INVALID_POINTER;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  const std::u16string user = db_current_user(inst);
  if (t.owner != user) return QO_NOT_OWNER;
  const std::u16string name = t.owner + u"." + t.table;
  int interrupted = db_registration_migration_resumable(inst, name.c_str());
  if (interrupted < 0) return interrupted;

  if (!keyword || !*keyword) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_dbtune_get_keyword(inst, 0, keyword, &k)) return rc;
  if (!k || !k->own_rows) return QO_DBTUNE_KEYWORD_NOTFOUND;
  const DbtuneParamDef* p = db_dbtune_param_by_name("RASTER_STORAGE");
  const VYRWCHAR* storage = p ? db_dbtune_param_get_string(k, p->id) : nullptr;
  if (!storage || !*storage) return 0;
  const bool to_st_raster = std::u16string(storage) == u"ST_RASTER";

  DB_REGINFO reg{};
  if (int rc = db_registration_get_by_name(inst, name.c_str(), &reg)) return rc;
  if (db_lower(reg.owner) != user) return QO_NOT_OWNER;
  QO_RASTERCOLUMN business{};
  if (int rc = migration_record(inst, name.c_str(), column, user, &business)) return rc;

  QO_RASTERCOLUMN history{};
  bool archived = reg.object_flags & DB_REG_ARCHIVING;
  int history_interrupted = 0;
  if (archived) {
    VYRWCHAR h[PG_OBJECT_NAME_LEN] = {};
    if (int rc = db_make_history_table_name(inst, &reg, h)) return rc;
    if (int rc = migration_record(inst, h, column, user, &history)) return rc;
    VYRWCHAR hname[PG_OBJECT_NAME_LEN] = {};
    if (int rc = DB_table_make_name(nullptr, history.owner, history.table_name, hname)) return rc;
    history_interrupted = db_registration_migration_resumable(inst, hname);
    if (history_interrupted < 0) return history_interrupted;
  }
  vyr::common::RasterMigrationState state =
      vyr::common::db_raster_migration_found(db_raster_storage_kind(business), interrupted != 0, archived,
                                             db_raster_storage_kind(history), history_interrupted != 0);
  state.target_for_blocks = state.target_for_st_raster = to_st_raster;
  struct Steps : vyr::common::RasterMigrationSteps {
    DB_INSTANCE* inst;
    const VYRWCHAR* keyword;
    QO_RASTERCOLUMN* columns[2];
    int migrate(bool h) override { return db_raster_migrate_column(inst, columns[h], keyword); }
    int reset(bool h) override { return db_raster_migrate_undo(inst, columns[h]); }
    int finish(bool h) override { return db_raster_migrate_finish(inst, columns[h], keyword); }
  } steps;
  steps.inst = inst;
  steps.keyword = keyword;
  steps.columns[0] = &business;
  steps.columns[1] = &history;
  return vyr::common::db_raster_migration_run(state, steps);
}

}  // extern "C"
