// A raster column's move from block tables to ST_Raster storage, one table at a time,
// under the table's exclusive lock and with the migration mark set while it runs. The
// steps are ordered so that an interruption anywhere leaves either the old column whole
// (the next call takes the conversion back) or the conversion column as the record's
// column (the next call finishes the renames); the old column is dropped only once the
// record names the conversion column, and the conversion column is never dropped then.
#include "raster/mss_raster_migration.h"

#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_stats_rows.h"
#include "raster/mss_raster_column.h"
#include "schema/mss_column_rows.h"
#include "schema/mss_privileges.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_st_raster_value.h"
#include "versioning/mss_column_registry.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/raster_migration.h"
#include "vyr/common/raster_migration_found.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr const char16_t* kConversion = u"VYR_CONVERSION";
constexpr int32_t kMigratedMask = 0x130000;             // ST_Raster kind and the record's migrated bit
constexpr int32_t kConversionRegistryFlags = 0x10000000 | 4;
constexpr int32_t kRasterStorageParam = 103;
constexpr int32_t kCopyCommitRows = 1001;
constexpr int32_t kBandRowset = 10;
constexpr int32_t kExclusiveLock = 2;

bool same_name(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b) == 0; }

int read_registration(DB_INSTANCE* inst, const Text& table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.registration_by_name_hook) return h.registration_by_name_hook(h.server_context, table.c_str(), out);
  return db_shared_state_store().registration_get_by_name(inst, table.c_str(), out);
}

// The column-registry rows of a table; a table without them has none.
int registry_rows(DB_INSTANCE* inst, const Text& table, std::vector<DB_COLUMN_REGINFO>* rows) {
  const int rc = db_registered_column_rows(inst, table, rows);
  return rc == QO_TABLE_NOREGISTERED ? 0 : rc;
}

const DB_COLUMN_REGINFO* find_row(DB_INSTANCE* inst, const std::vector<DB_COLUMN_REGINFO>& rows, const VYRWCHAR* name) {
  for (const DB_COLUMN_REGINFO& r : rows)
    if (same_name(inst, r.column_name, name)) return &r;
  return nullptr;
}

// The raster column's registry row takes a new name (and flags, when given).
int rename_row(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const DB_COLUMN_REGINFO& row,
               const VYRWCHAR* new_name, const int32_t* flags) {
  DB_COLUMN_REGINFO r = row;
  vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, new_name);
  if (flags) r.object_flags = *flags;
  return db_col_registry_def_update(inst, &r, column.rastercolumn_id, row.column_name);
}

// A column already gone counts as dropped.
int drop_column_if_there(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column) {
  const int rc = DB_table_drop_column(inst, table.c_str(), column);
  return rc == QO_COLUMN_NOEXIST ? 0 : rc;
}

// Whether the DBMS's catalogue has the column.
int column_exists(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column, bool* exists) {
  *exists = false;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 260}, {DB_CT_NSTRING, 32}};
  int rc =
      db_cursor_prepare(st, inst, u"SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID(?) AND name = ?", two);
  if (rc == 0) rc = db_cursor_set_text(st, 1, table);
  if (rc == 0) rc = db_cursor_set_text(st, 2, vyr::core::wstr(column));
  if (rc == 0) rc = st.execute();
  int64_t count = 0;
  bool null = false;
  if (rc == 0) rc = db_cursor_int64(st, 1, &null, &count);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  *exists = rc == 0 && count > 0;
  return rc;
}

// The table, its adds table and the side tables one move works on, with the lock.
struct MigrationTarget {
  DB_INSTANCE* inst = nullptr;
  const QO_RASTERCOLUMN* column = nullptr;
  Text table;    // owner.table: registration and lock
  Text sql;      // [database].[owner].[table]
  Text adds;     // database.owner.a<n>, empty unless multiversioned
  DB_REGINFO reg{};
  bool locked = false;

  int open(DB_INSTANCE* i, const QO_RASTERCOLUMN* c, bool lock) {
    inst = i;
    column = c;
    table = vyr::core::wstr(c->owner) + u"." + vyr::core::wstr(c->table_name);
    sql = db_raster_qualified(vyr::core::wstr(c->database_name), vyr::core::wstr(c->owner),
                              vyr::core::wstr(c->table_name));
    if (int rc = read_registration(inst, table, &reg)) return rc;
    if (reg.object_flags & DB_REG_MULTIVERSION)
      adds = db_make_adds_table_name(inst, reg.registration_id, c->database_name, c->owner);
    if (!lock) return 0;
    if (int rc = db_shared_state_store().table_lock_add(inst, inst->vyr_id, reg.registration_id, kExclusiveLock))
      return rc;
    locked = true;
    return 0;
  }
  // The tables that hold the raster column, for DB_table_* calls.
  std::vector<Text> holders() const {
    std::vector<Text> out{vyr::core::wstr(column->database_name) + u"." + table};
    if (!adds.empty()) out.push_back(adds);
    return out;
  }
  // Releases the lock; the result is the release's when nothing failed before.
  int release(int rc) {
    if (!locked) return rc;
    locked = false;
    const int unlocked = db_shared_state_store().table_lock_delete(inst, inst->vyr_id, reg.registration_id);
    return rc != 0 ? rc : unlocked;
  }
  ~MigrationTarget() { release(0); }
};

// The record written with its column name, description and mask (committed).
int write_record(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* name, const VYRWCHAR* description,
                 int32_t mask) {
  QO_RASTERCOLUMN next = *column;
  vyr::core::wcopy(next.column_name, QO_RASTERCOLUMN_NAME_LEN, name);
  vyr::core::wcopy(next.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, description);
  next.rastercolumn_mask = mask;
  if (int rc = db_sp_rastercolumn_def_update(inst, &next)) return rc;
  *column = next;
  return 0;
}

// The renames and drops after the record named the conversion column: on each table
// that still has the conversion column, the old column goes and the conversion column
// takes its name; then the registry row and the record get the old name back, and the
// raster and band tables go. The record's description holds the old name.
int complete_move(MigrationTarget& m, QO_RASTERCOLUMN* column, const VYRWCHAR* description) {
  DB_INSTANCE* inst = m.inst;
  const Text previous = vyr::core::wstr(column->description);
  if (previous.empty() || DB_check_identifier(inst, previous.c_str()) != 0) return QO_COLUMN_NOEXIST;
  // The old triggers name the old column and mark rows of the raster table.
  if (int rc = db_rastercolumn_drop_user_trigger(inst, column->rastercolumn_id)) return rc;
  for (const Text& t : m.holders()) {
    bool has_conversion = false;
    if (int rc = column_exists(inst, t, kConversion, &has_conversion)) return rc;
    if (!has_conversion) continue;  // renamed by an earlier call already
    if (int rc = drop_column_if_there(inst, t, previous.c_str())) return rc;
    if (int rc = DB_table_rename_column(inst, t.c_str(), kConversion, previous.c_str())) return rc;
  }
  std::vector<DB_COLUMN_REGINFO> rows;
  if (int rc = registry_rows(inst, m.table, &rows)) return rc;
  if (const DB_COLUMN_REGINFO* conversion = find_row(inst, rows, kConversion)) {
    if (const DB_COLUMN_REGINFO* old = find_row(inst, rows, previous.c_str()))
      if (int rc = DB_column_registry_def_delete(inst, old)) return rc;
    if (int rc = rename_row(inst, *column, *conversion, previous.c_str(), nullptr)) return rc;
  }
  if (int rc = write_record(inst, column, previous.c_str(), description, column->rastercolumn_mask)) return rc;
  if (int rc = db_rastercolumn_create_user_trigger(inst, column, nullptr)) return rc;
  RasterColumnOperation op(inst, column);
  for (RasterTable t : {RasterTable::band, RasterTable::raster}) {
    const int rc = db_execute_immediate(inst, u"drop table " + op.tableName(t), true, 1);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  db_desc_cache_invalidate(inst, m.reg.registration_id);
  return db_table_set_migration_mark(inst, m.table.c_str(), 1);
}

// One raster's collected bands as its ST_Raster value in the rows holding it.
int write_value(vyr::odbc::CliCursor& update, std::vector<QO_RASTERBAND>& bands) {
  std::vector<uint8_t> value;
  if (int rc = db_st_raster_write_value(bands.data(), int32_t(bands.size()), false, &value)) return rc;
  int rc = update.setBlob(1, 0, int32_t(value.size()), value.data());
  if (rc == 0) rc = update.setInt(2, 0, bands.front().raster_id);
  if (rc == 0) rc = update.execute();
  bands.clear();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

int db_table_set_migration_mark(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t clear) {
  if (!inst || !table) return QO_INVALID_POINTER;
  DB_REGINFO reg{};
  if (int rc = read_registration(inst, vyr::core::wstr(table), &reg)) return rc;
  // Written as wanted, never turned over: a second clear leaves the mark off.
  reg.object_flags = clear ? (reg.object_flags & ~kRegMigrating) : (reg.object_flags | kRegMigrating);
  return DB_sp_registry_def_update(inst, &reg);
}

int db_rastercolumn_migration_pending(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* pending) {
  if (!inst || !table || !pending) return QO_INVALID_POINTER;
  *pending = 0;
  DB_REGINFO reg{};
  if (int rc = read_registration(inst, vyr::core::wstr(table), &reg)) return rc;
  if (!(reg.object_flags & kRegMigrating)) return 0;
  // A running move holds the lock: only an abandoned one is pending.
  if (int rc = db_shared_state_store().table_lock_add(inst, inst->vyr_id, reg.registration_id, kExclusiveLock))
    return rc == QO_LOCK_CONFLICT ? 0 : rc;
  *pending = 1;
  return db_shared_state_store().table_lock_delete(inst, inst->vyr_id, reg.registration_id);
}

int db_table_convert_image_to_varbinary(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  const int rc = db_execute_immediate(inst,
                                      u"ALTER TABLE " + vyr::core::wstr(table) + u" ALTER COLUMN " +
                                          db_bracket_identifier(vyr::core::wstr(column)) + u" VARBINARY(MAX)",
                                      false, 1);
  if (rc)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_convert_image_to_varbinary(%U) Execute DDL Error (%d)\n",
                     table, rc);
  return rc;
}

int db_table_add_straster_conversion_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* type) {
  if (!inst || !table || !type) return QO_INVALID_POINTER;
  const int rc = db_execute_immediate(inst,
                                      u"ALTER TABLE " + vyr::core::wstr(table) + u" ADD " +
                                          db_bracket_identifier(kConversion) + u" " + vyr::core::wstr(type) + u" NULL",
                                      false, 1);
  if (rc)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_table_add_straster_conversion_column(%U) Execute DDL Error (%d)\n", table, rc);
  return rc;
}

int db_rastercolumn_copy_to_st_raster(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table,
                                      const VYRWCHAR* conversion) {
  if (!inst || !column || !table || !conversion) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  const Text raster_column = db_bracket_identifier(vyr::core::wstr(column->column_name));
  const Text query =
      u"SELECT raster_id,rasterband_id,sequence_nbr,band_types,band_width,band_height,eminx,eminy,emaxx,emaxy,"
      u"block_origin_x,block_origin_y,block_width,block_height,band_flags FROM " +
      op.tableName(RasterTable::band) + u" b WHERE b.raster_id IN (SELECT " + raster_column + u" FROM " +
      vyr::core::wstr(table) + u") ORDER BY RASTER_ID,RASTERBAND_ID";
  vyr::odbc::CliCursor rows;
  int rc = rows.prepareAndExecuteRowset(inst, nullptr, query, kCursorDefault, kBandRowset);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc) return rc;
  const int32_t pairs[] = {DB_CT_BLOB, 2147483647, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor update;
  rc = update.prepareParamsKind(inst, nullptr,
                                u"UPDATE " + vyr::core::wstr(table) + u" SET " +
                                    db_bracket_identifier(vyr::core::wstr(conversion)) + u" = ? WHERE " +
                                    raster_column + u" = ?",
                                2, pairs, false, kCursorPrimary);
  if (rc) return rc;
  std::vector<QO_RASTERBAND> bands;
  bands.reserve(10);
  int32_t updates = 0;
  for (; rc == 0; rc = rows.fetch()) {
    QO_RASTERBAND b{};
    int null = 0;
    int32_t* ints[] = {&b.raster_id, &b.rasterband_id, &b.sequence_nbr, &b.band_types, &b.band_width, &b.band_height};
    for (int16_t i = 0; i < 6 && rc == 0; ++i) rc = rows.getInt(int16_t(i + 1), &null, ints[i]);
    double* doubles[] = {&b.eminx, &b.eminy, &b.emaxx, &b.emaxy, &b.block_origin_x, &b.block_origin_y};
    for (int16_t i = 0; i < 6 && rc == 0; ++i) rc = rows.getDouble(int16_t(i + 7), &null, doubles[i]);
    if (rc == 0) rc = rows.getInt(13, &null, &b.block_width);
    if (rc == 0) rc = rows.getInt(14, &null, &b.block_height);
    if (rc == 0) rc = rows.getInt(15, &null, &b.band_flags);
    if (rc) return rc;
    b.rastercolumn_id = column->rastercolumn_id;
    if (!bands.empty() && bands.front().raster_id != b.raster_id) {
      if ((rc = write_value(update, bands)) != 0) return rc;
      if (++updates % kCopyCommitRows == 0 && (rc = db_trans_commit_or_restart(inst)) != 0) return rc;
    }
    bands.push_back(b);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (!bands.empty() && (rc = write_value(update, bands)) != 0) return rc;
  return db_trans_commit_or_restart(inst);
}

int db_rastercolumn_migrate_to_st_raster(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  const Text blocks = op.tableName(RasterTable::block);
  if (int rc = db_table_convert_image_to_varbinary(inst, blocks.c_str(), u"block_data")) return rc;
  MigrationTarget m;
  if (int rc = m.open(inst, column, true)) return m.release(rc);
  // Until the record names the conversion column the old column is whole: a failure
  // takes the conversion column back (the mark stays for the next call when that fails).
  auto take_back = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    bool undone = true;
    for (const Text& t : m.holders()) undone = drop_column_if_there(inst, t, kConversion) == 0 && undone;
    if (undone) db_table_set_migration_mark(inst, m.table.c_str(), 1);
    inst->common.xerr = kept;
    return m.release(rc);
  };
  if (int rc = db_table_set_migration_mark(inst, m.table.c_str(), 0)) return m.release(rc);
  std::vector<DB_COLUMN_REGINFO> rows;
  if (int rc = registry_rows(inst, m.table, &rows)) return take_back(rc);
  // The type as the installation made it, in its schema.
  Text type;
  if (int rc = op.stRasterType(&type)) return take_back(rc);
  const size_t holders = m.holders().size();
  for (size_t i = 0; i < holders; ++i)
    if (int rc = db_table_add_straster_conversion_column(inst, i == 0 ? m.sql.c_str() : m.adds.c_str(), type.c_str()))
      return take_back(rc);
  for (size_t i = 0; i < holders; ++i)
    if (int rc = db_rastercolumn_copy_to_st_raster(inst, column, i == 0 ? m.sql.c_str() : m.adds.c_str(), kConversion))
      return take_back(rc);

  const Text previous = vyr::core::wstr(column->column_name);
  const Text description = vyr::core::wstr(column->description);
  const DB_COLUMN_REGINFO* entry = find_row(inst, rows, previous.c_str());
  if (entry) {
    const int32_t flags = kConversionRegistryFlags;
    if (int rc = rename_row(inst, *column, *entry, kConversion, &flags)) {
      const DB_XERR kept = inst->common.xerr;
      db_trans_rollback(inst);
      inst->common.xerr = kept;
      return take_back(rc);
    }
  }
  if (int rc = write_record(inst, column, kConversion, previous.c_str(), column->rastercolumn_mask | kMigratedMask)) {
    // The registry row goes back to the column it names.
    const DB_XERR kept = inst->common.xerr;
    db_trans_rollback(inst);
    if (entry) {
      DB_COLUMN_REGINFO renamed = *entry;
      vyr::core::wcopy(renamed.column_name, DB_COLREG_COLUMN_LEN, kConversion);
      rename_row(inst, *column, renamed, previous.c_str(), &entry->object_flags);
    }
    inst->common.xerr = kept;
    return take_back(rc);
  }

  // From here the conversion column holds the only complete copy: a failure leaves the
  // mark for the next call to finish.
  auto stop = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    db_trans_rollback(inst);
    inst->common.xerr = kept;
    return m.release(rc);
  };
  if (int rc = complete_move(m, column, description.c_str())) return stop(rc);
  return m.release(0);
}

int db_rastercolumn_migrate_finish(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  MigrationTarget m;
  if (int rc = m.open(inst, column, true)) return m.release(rc);
  int rc = 0;
  if (same_name(inst, column->column_name, kConversion)) {
    // The column's own description was given up for the saved name.
    rc = complete_move(m, column, u"");
  } else {
    // Cut short after the record got its name back: the triggers may still be missing.
    rc = db_rastercolumn_drop_user_trigger(inst, column->rastercolumn_id);
    if (rc == 0) rc = db_rastercolumn_create_user_trigger(inst, column, nullptr);
    RasterColumnOperation op(inst, column);
    for (RasterTable t : {RasterTable::band, RasterTable::raster}) {
      if (rc) break;
      rc = db_execute_immediate(inst, u"drop table " + op.tableName(t), true, 1);
      if (rc == QO_TABLE_NOEXIST) rc = 0;
      if (rc) break;
    }
    if (rc == 0) rc = db_table_set_migration_mark(inst, m.table.c_str(), 1);
  }
  if (rc) {
    const DB_XERR kept = inst->common.xerr;
    db_trans_rollback(inst);
    inst->common.xerr = kept;
  }
  return m.release(rc);
}

int db_rastercolumn_migrate_reset(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  MigrationTarget m;
  if (int rc = m.open(inst, column, true)) return m.release(rc);
  for (const Text& t : m.holders())
    if (int rc = drop_column_if_there(inst, t, kConversion)) return m.release(rc);
  std::vector<DB_COLUMN_REGINFO> rows;
  if (int rc = registry_rows(inst, m.table, &rows)) return m.release(rc);
  for (const DB_COLUMN_REGINFO& r : rows) {
    if (!same_name(inst, r.column_name, kConversion)) continue;
    // Cut short after the raster column's own row was renamed: that row gets its name
    // back instead of going with the conversion column.
    const bool own_row_renamed = !find_row(inst, rows, column->column_name);
    const int32_t flags = r.object_flags & ~0x10000000;
    const int rc = own_row_renamed ? rename_row(inst, *column, r, column->column_name, &flags)
                                   : DB_column_registry_def_delete(inst, &r);
    if (rc) return m.release(rc);
    if (own_row_renamed) break;
  }
  db_desc_cache_invalidate(inst, m.reg.registration_id);
  const int rc = db_table_set_migration_mark(inst, m.table.c_str(), 1);
  return m.release(rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOREGISTERED ? 0 : rc);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

// The table's raster column by its name, or by the conversion column's name that a move
// cut short after its record was rewritten gave it.
int migration_record(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column, const Text& user,
                     QO_RASTERCOLUMN* out) {
  *out = QO_RASTERCOLUMN{};
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), column, user.c_str(), out);
  if (rc == QO_NO_RASTER_COLUMN && column && *column) {
    QO_RASTERCOLUMN converting{};
    if (DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), kConversion, user.c_str(), &converting) ==
            0 &&
        db_compare_names(inst, converting.description, column) == 0) {
      *out = converting;
      rc = 0;
    }
  }
  out->coordref = nullptr;
  return rc;
}

int migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* keyword) {
  const Text user = db_current_user_name(inst);
  TableNameParts parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), user, false, &parts)) return rc;
  const Text owner = db_bare_part(db_fold_part(inst, parts.owner));
  const Text bare = db_bare_part(db_fold_part(inst, parts.table));
  if (DB_check_identifier(inst, owner.c_str()) != 0 || DB_check_identifier(inst, bare.c_str()) != 0 ||
      (column && *column && DB_check_identifier(inst, column) != 0))
    return QO_INVALID_NAME;
  if (!same_name(inst, owner.c_str(), db_bare_part(user).c_str())) return QO_NOT_OWNER;
  const Text name = owner + u"." + bare;
  int32_t interrupted = 0;
  if (int rc = db_rastercolumn_migration_pending(inst, name.c_str(), &interrupted)) return rc;

  const VYRWCHAR* storage = nullptr;
  if (keyword && *keyword) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword, &k)) return rc;
    if (!k || !k->own_rows) return QO_DBTUNE_KEYWORD_NOTFOUND;
    storage = vyr::common::db_dbtune_param_get_string(k, kRasterStorageParam);
  }

  DB_REGINFO reg{};
  if (int rc = read_registration(inst, name, &reg)) return rc;
  if (!same_name(inst, reg.owner, db_bare_part(user).c_str())) return QO_NOT_OWNER;
  QO_RASTERCOLUMN business{};
  if (int rc = migration_record(inst, name, column, user, &business)) return rc;

  const bool archived = reg.object_flags & DB_REG_ARCHIVING;
  QO_RASTERCOLUMN history{};
  int32_t history_interrupted = 0;
  if (archived) {
    Name h;
    if (int rc = db_make_history_table_name(inst, &reg, &h)) return rc;
    if (int rc = migration_record(inst, h, column, user, &history)) return rc;
    const Text hname = vyr::core::wstr(history.owner) + u"." + vyr::core::wstr(history.table_name);
    if (int rc = db_rastercolumn_migration_pending(inst, hname.c_str(), &history_interrupted)) return rc;
  }
  if (!storage || !*storage) return 0;
  const Text target = vyr::core::wstr(storage);

  Text upper = target;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  vyr::common::RasterMigrationState state = vyr::common::db_raster_migration_found(
      db_raster_storage_kind(business), interrupted != 0, archived, db_raster_storage_kind(history),
      history_interrupted != 0);
  // A block-table column takes the target in any case, an ST_Raster column only as
  // written.
  state.target_for_blocks = upper == u"ST_RASTER";
  state.target_for_st_raster = target == u"ST_RASTER";
  struct Steps : vyr::common::RasterMigrationSteps {
    DB_INSTANCE* inst;
    QO_RASTERCOLUMN* columns[2];
    int migrate(bool h) override { return db_rastercolumn_migrate_to_st_raster(inst, columns[h]); }
    int reset(bool h) override { return db_rastercolumn_migrate_reset(inst, columns[h]); }
    int finish(bool h) override { return db_rastercolumn_migrate_finish(inst, columns[h]); }
  } steps;
  steps.inst = inst;
  steps.columns[0] = &business;
  steps.columns[1] = &history;
  return vyr::common::db_raster_migration_run(state, steps);
}

}  // namespace

extern "C" {

int DB_rastercolumn_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    const VYRWCHAR* keyword) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    return migrate_storage(inst, table, column, keyword);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
