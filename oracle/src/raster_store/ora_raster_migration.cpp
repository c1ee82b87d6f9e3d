// A raster column's move from LONG RAW blocks to BLOB blocks, and from block tables to
// ST_Raster values, table by table under the registration's conversion lock and mark.
// The steps are ordered so that a call cut short leaves a state the next call can
// finish or take back: until the column's row names the conversion column the old
// column is whole and the conversion column goes; once it names it, the conversion
// column holds the only complete copy and nothing drops it.
#include <iterator>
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
#include "raster_store/ora_raster_column.h"
#include "raster_store/ora_raster_migration.h"
#include "registry/ora_attribute_migration.h"
#include "registry/ora_registry_writes.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_identifiers.h"
#include "stream/ora_raster_kind.h"
#include "tables/ora_table_support.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/raster_migration.h"
#include "vyr/common/raster_migration_found.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "stream/ora_query_support.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Set in the row's mask by move_storage_mask together with the new storage kind.
constexpr int32_t kMoveMigrated = 0x100000;
// Object flags of the raster column's registry row while a move to ST_Raster renames it.
// S_raster_conversion_cleanup takes the bit 0x10000000 off again when it gives the row its old
// name back.
constexpr int32_t kMoveRegistryFlags = 0x10000000 | 4;
// Oracle's ORA-00904, invalid identifier: the column to rename is not there.
constexpr int32_t kMoveOraNoColumn = 904;

// One table's move: its registration, the tables that hold the raster column (the
// business table and, multiversioned, its adds table) and the conversion lock.
struct RasterMove {
  // Borrowed from the caller, as is column; both must outlive the move, since the destructor still
  // uses inst.
  DB_INSTANCE* inst = nullptr;
  QO_RASTERCOLUMN* column = nullptr;
  Text name;  // owner.table: registration, mark and lock
  DB_REGINFO reg{};
  std::vector<Text> holders;
  bool locked = false;

  // For GIS.PARCELS with registration id 57 the holders are GIS.PARCELS and, if multiversioned,
  // GIS.A57. The lock is taken last, so a failed lookup leaves locked false and the release that
  // follows does nothing.
  int open(DB_INSTANCE* i, QO_RASTERCOLUMN* c) {
    inst = i;
    column = c;
    name = vyr::core::wstr(c->owner) + u"." + vyr::core::wstr(c->table_name);
    if (int rc = db_registration_get_by_name(inst, name.c_str(), &reg)) return rc;
    holders = {name};
    if (reg.object_flags & DB_REG_MULTIVERSION)
      holders.push_back(vyr::core::wstr(c->owner) + u".A" + vyr::common::db_decimal(reg.registration_id));
    if (int rc = db_shared_state_store().conversion_lock_add(inst, name.c_str())) return rc;
    locked = true;
    return 0;
  }
  // The lock given back; a failure before stays the answer, else the release's is.
  int release(int rc) {
    // A second call does nothing, so a function may return through release and still have the
    // destructor run. The flag is cleared before the lock call, so a failed release is not tried
    // again.
    if (!locked) return rc;
    locked = false;
    // Giving the lock back may overwrite the instance's error record, so the details of the
    // earlier failure are put back afterwards.
    const DB_XERR kept = inst->common.xerr;
    const int released = db_shared_state_store().conversion_lock_release(inst, name.c_str());
    if (rc != 0) inst->common.xerr = kept;
    return rc != 0 ? rc : released;
  }
  // For failures with uncommitted work: the work is undone while the conversion lock is still
  // held, and the caller gets the first error with its details.
  int rolled_back(int rc) {
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
    return release(rc);
  }
  // The mark tells a later call that a move was begun. Failure paths return without clear_mark,
  // and move_storage then reads the table as pending and finishes or takes back the move.
  int mark() { return db_conversion_mark_set(inst, name.c_str(), 0); }
  int clear_mark() { return db_conversion_mark_set(inst, name.c_str(), 1); }
  Text owner() const { return vyr::core::wstr(column->owner); }
  Text side(RasterTable t) const { return db_make_raster_object_name(t, column->rastercolumn_id, owner()); }
  // The name without its owner, for the LONG RAW and BLOB functions, which take the owner as an
  // argument of its own.
  Text bare_side(RasterTable t) const { return db_make_raster_object_name(t, column->rastercolumn_id, u""); }
  // Covers an exception such as bad_alloc on the way through a move; after a normal return the
  // lock is already given back.
  ~RasterMove() { release(0); }
};

// The row written (committed) with its column name, kept name and mask; the cache's
// copy goes with the old row.
int move_write_row(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const Text& name, const Text& description, int32_t mask) {
  // The changes are made in a copy and reach the caller's record only after the update succeeded,
  // so a failed write leaves *column matching the stored row. During a move to ST_Raster the
  // description carries the raster column's real name.
  QO_RASTERCOLUMN next = *column;
  vyr::core::wcopy(next.column_name, QO_RASTERCOLUMN_NAME_LEN, name.c_str());
  vyr::core::wcopy(next.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, description.c_str());
  next.rastercolumn_mask = mask;
  if (int rc = db_sp_rastercolumn_def_update(inst, &next)) return rc;
  *column = next;
  return 0;
}

// Works out the mask for the new kind without touching c; move_write_row stores it.
int move_storage_mask(const QO_RASTERCOLUMN& c, int32_t kind) {
  QO_RASTERCOLUMN next = c;
  db_raster_set_kind(&next, kind);
  return next.rastercolumn_mask | kMoveMigrated;
}

// The column-registry rows of the table, as the column-definitions hook hands them.
struct MoveRegistryRows {
  DB_INSTANCE* inst;
  DB_COLUMN_REGINFO* rows = nullptr;
  int16_t count = 0;
  explicit MoveRegistryRows(DB_INSTANCE* i) : inst(i) {}
  // Without a definitions hook there are no rows and the answer is 0. find then returns null and
  // the moves leave the registry alone.
  int read(const Text& table) {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    return h.column_defs_hook ? db_get_table_column_defs_hook(inst, table.c_str(), &rows, &count) : 0;
  }
  // The pointer leads into the rows held here and is good only while this object lives.
  const DB_COLUMN_REGINFO* find(const VYRWCHAR* name) const {
    for (int16_t i = 0; i < count; ++i)
      if (vyr::core::wequal_nocase(rows[i].column_name, name)) return &rows[i];
    return nullptr;
  }
  // The rows go back through the release hook. A copy of this object would release them twice, so
  // keep one per read.
  ~MoveRegistryRows() {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (rows && h.column_defs_release) h.column_defs_release(count, rows);
  }
};

// The row to change is found by the name in row, while the copy r carries the new name and flags.
// Since row itself stays as it was, a caller that renames a second time must first put the current
// name into its own copy.
int move_rename_registry(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const DB_COLUMN_REGINFO& row,
                        const VYRWCHAR* to, int32_t flags) {
  DB_COLUMN_REGINFO r = row;
  vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, to);
  r.object_flags = flags;
  return db_column_registry_def_rename(inst, &r, column.rastercolumn_id, row.column_name);
}

// A missing column counts as dropped, so a repeated cleanup or finish passes over the tables an
// earlier call got through.
int move_drop_column(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column) {
  const int rc = DB_table_drop_column(inst, table.c_str(), column);
  return rc == QO_COLUMN_NOEXIST ? 0 : rc;
}

// The conversion column renamed back on a table that still has it.
int move_rename_conversion(DB_INSTANCE* inst, const Text& table, const Text& previous) {
  const int rc = db_table_rename_column_ddl(inst, table.c_str(), kConversionColumn, previous.c_str());
  // No conversion column means the rename was already made on this table. The error record is
  // cleared so that the caller does not see a stale Oracle error beside a result of 0.
  if (rc == 0 || rc == kMoveOraNoColumn) {
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  // A positive code is Oracle's own and becomes an I/O error; negative ones are already QO codes
  // and pass through.
  return rc > 0 ? QO_DB_IO_ERROR : rc;
}

// A table that is already gone is skipped, so a call that stopped between the two drops can be
// finished by the next.
int move_drop_side_tables(RasterMove& m) {
  for (RasterTable t : {RasterTable::band, RasterTable::raster}) {
    const Text table = m.side(t);
    const int rc = DB_table_drop(m.inst, table.c_str());
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  return 0;
}

}  // namespace

// Fills the new ST_Raster column of one table from the band rows, with a single PL/SQL block run
// on the server. The block reads the bands sorted by raster, gathers them in band_list and updates
// the table whenever the raster id changes. For band rows (1,10), (1,11), (2,12) it writes raster
// 1 with two bands on reading the third row, and raster 2 with one band after the loop.
int S_copy_raster_blobs_to_st_raster(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const Text& table,
                                     const VYRWCHAR* new_column) {
  if (!inst || !column || !new_column) return QO_INVALID_POINTER;
  const Text bands = db_make_raster_object_name(RasterTable::band, column->rastercolumn_id, vyr::core::wstr(column->owner));
  const Text raster_column = db_quote_identifier(vyr::core::wstr(column->column_name));
  const Text target = db_quote_identifier(vyr::core::wstr(new_column));
  // The order matters: raster_id must stay first, and the fields after it are passed by position
  // to the ST_RASTERBAND constructor. A field added or moved here changes the select, the defines
  // and the constructor call together.
  static const char16_t* const kFields[] = {u"raster_id",      u"rasterband_id",  u"sequence_nbr", u"band_types",
                                            u"band_width",     u"band_height",    u"eminx",        u"eminy",
                                            u"emaxx",          u"emaxy",          u"block_origin_x", u"block_origin_y",
                                            u"block_width",    u"block_height",   u"band_flags"};
  Text declare = u"DECLARE in_raster VYR.ST_RASTER; band_list VYR.ST_RASTERBAND_LIST := VYR.ST_RASTERBAND_LIST(); "
                 u"band VYR.ST_RASTERBAND; curs INTEGER; d INTEGER; old_rasterid NUMBER := NULL; ";
  // A NUMBER variable v_ plus the field name is declared per field, and the fetched value lands in
  // it.
  for (const char16_t* f : kFields) declare += Text(u"v_") + f + u" NUMBER; ";
  // One raster's bands as its value in the rows that name it.
  declare += u"PROCEDURE write_raster IS BEGIN in_raster := vyr.st_raster (old_rasterid,0,vyr.qo_extent(null,null,"
             u"null,null),null,null,null); in_raster.properties := vyr.qo_rasterproperty_list (vyr.qo_rasterproperty "
             u"('rastercolumnID', " +
             vyr::common::db_decimal(column->rastercolumn_id) +
             u", NULL)); in_raster.bands := VYR.ST_RASTERBAND_LIST(); FOR i IN 1 .. band_list.COUNT LOOP "
             u"in_raster.bands.EXTEND; in_raster.bands (i) := band_list (i); END LOOP; UPDATE " +
             table + u" SET " + target + u" = in_raster WHERE " + raster_column +
             u" = old_rasterid; band_list := VYR.ST_RASTERBAND_LIST(); END write_raster; ";
  Text select = u"SELECT ";
  for (size_t i = 0; i < std::size(kFields); ++i) select += (i ? u"," : u"") + Text(kFields[i]);
  // Only rasters that this table's rows name are read. The sort is essential: a raster whose bands
  // came in two runs would be updated twice, and the second update would replace the bands of the
  // first.
  select += u" FROM " + bands + u" b WHERE b.raster_id IN (SELECT " + raster_column + u" from " + table +
            u") ORDER BY RASTER_ID,RASTERBAND_ID";
  // The select travels inside a quoted PL/SQL literal, so a string literal added to it would need
  // its quotes doubled.
  Text body = u"BEGIN curs := DBMS_SQL.open_cursor; DBMS_SQL.parse (curs, '" + select + u"', DBMS_SQL.native); ";
  // DBMS_SQL counts columns from 1, hence i + 1 here and in the column_value calls.
  for (size_t i = 0; i < std::size(kFields); ++i)
    body += u"DBMS_SQL.define_column (curs, " + vyr::common::db_decimal(int64_t(i) + 1) + u", v_" + kFields[i] + u"); ";
  body += u"d := DBMS_SQL.execute (curs); LOOP EXIT WHEN DBMS_SQL.fetch_rows (curs) = 0; ";
  for (size_t i = 0; i < std::size(kFields); ++i)
    body += u"DBMS_SQL.column_value (curs, " + vyr::common::db_decimal(int64_t(i) + 1) + u", v_" + kFields[i] + u"); ";
  // old_rasterid is null at the first row, so nothing is written before a raster's bands have been
  // gathered.
  body += u"IF old_rasterid IS NOT NULL AND v_raster_id <> old_rasterid THEN write_raster; END IF; "
          u"old_rasterid := v_raster_id; band := VYR.ST_RASTERBAND (";
  // Starts at 1 because raster_id belongs to the raster and not to the band value.
  for (size_t i = 1; i < std::size(kFields); ++i) body += (i > 1 ? u", v_" : u"v_") + Text(kFields[i]);
  // The last raster has no following row to trigger its update, so it is written after the loop;
  // with no band rows nothing is written. An error inside the block comes back in sql_code and
  // error_string instead of being raised.
  body += u"); band_list.EXTEND; band_list (band_list.COUNT) := band; END LOOP; "
          u"IF band_list.COUNT > 0 THEN write_raster; END IF; DBMS_SQL.close_cursor (curs); :sql_code := 0; "
          u"EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  // No COMMIT in the block: the move's later steps roll back what it wrote.
  return db_package_run(inst, declare + body, {}, "Error executing plsql to copy raster blob to the st_raster column");
}

// Turns the block and auxiliary tables from LONG RAW to BLOB. The row is switched to the BLOB kind
// before the data is converted, so a stop in between leaves a BLOB column with its mark set, which
// is the state S_raster_finish_blob takes up.
int S_raster_blocks_to_blob(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* keyword) {
  RasterMove m;
  if (int rc = m.open(inst, column)) return m.release(rc);
  if (int rc = m.mark()) return m.release(rc);
  if (int rc = move_write_row(inst, column, vyr::core::wstr(column->column_name), vyr::core::wstr(column->description),
                         move_storage_mask(*column, kRasterBlob)))
    return m.rolled_back(rc);
  const Text owner = m.owner();
  // A failure in either conversion gives the lock back but leaves the mark and the new kind in
  // place for the next call.
  if (int rc = S_migrate_long_raw_column(inst, owner, m.bare_side(RasterTable::blocks), u"BLOCK_DATA", keyword, true))
    return m.release(rc);
  if (int rc = S_migrate_long_raw_column(inst, owner, m.bare_side(RasterTable::aux), u"OBJECT", keyword, true))
    return m.release(rc);
  if (int rc = m.clear_mark()) return m.release(rc);
  return m.release(0);
}

// Completes a stopped move to BLOB on the same two tables. The row already names the BLOB kind and
// the mark is still set, so neither is written again; the mark goes only when both tables are
// done.
int S_raster_finish_blob(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* keyword) {
  RasterMove m;
  if (int rc = m.open(inst, column)) return m.release(rc);
  const Text owner = m.owner();
  if (int rc = S_finish_blob_column(inst, owner, m.bare_side(RasterTable::blocks), u"BLOCK_DATA", keyword, true))
    return m.release(rc);
  if (int rc = S_finish_blob_column(inst, owner, m.bare_side(RasterTable::aux), u"OBJECT", keyword, true))
    return m.release(rc);
  if (int rc = m.clear_mark()) return m.release(rc);
  return m.release(0);
}

// Moves the values into a conversion column and then gives that column the old name. Up to the
// first row write a failure is taken back by take_back; after it, a failure leaves the mark, and
// S_raster_finish_st_raster carries on from what the row says.
int S_raster_blob_to_st_raster(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* keyword) {
  RasterMove m;
  if (int rc = m.open(inst, column)) return m.release(rc);
  if (int rc = m.mark()) return m.release(rc);
  // Read before the registry changes, so entry keeps the original name and flags for the renames
  // further down and for undoing the first one.
  MoveRegistryRows rows(inst);
  if (int rc = rows.read(m.name)) return m.release(rc);
  // A move to BLOB cut short leaves LONG RAW blocks: ST_Raster storage reads them as BLOBs.
  const Text owner = m.owner();
  if (int rc = S_migrate_long_raw_column(inst, owner, m.bare_side(RasterTable::blocks), u"BLOCK_DATA", keyword, true))
    return m.release(rc);
  if (int rc = S_migrate_long_raw_column(inst, owner, m.bare_side(RasterTable::aux), u"OBJECT", keyword, true))
    return m.release(rc);

  // Copied now because move_write_row overwrites both fields in *column, and the last steps need
  // them back.
  const Text previous = vyr::core::wstr(column->column_name);
  const Text description = vyr::core::wstr(column->description);
  // Until the row names the conversion column the old column is whole: a failure takes
  // the conversion column back.
  auto take_back = [&](int rc) {
    // The rollback has to come before the drops: dropping a column is DDL, which commits in
    // Oracle, and would make the copied values and registry changes permanent. The drops' own
    // results are ignored in favour of the first error.
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    for (const Text& t : m.holders) move_drop_column(inst, t, kConversionColumn);
    inst->common.xerr = kept;
    return m.release(rc);
  };
  // The columns are added to the holders before any values are copied, since DDL between two
  // copies would commit the first one and put it beyond a rollback.
  for (const Text& t : m.holders)
    if (int rc = db_table_add_st_raster_column(inst, t.c_str(), kConversionColumn)) return take_back(rc);
  for (const Text& t : m.holders)
    if (int rc = S_copy_raster_blobs_to_st_raster(inst, column, t, kConversionColumn)) return take_back(rc);
  const DB_COLUMN_REGINFO* entry = rows.find(previous.c_str());
  // No entry means the table has no registry row for this column, and the registry steps are
  // skipped throughout.
  if (entry)
    if (int rc = move_rename_registry(inst, *column, *entry, kConversionColumn, kMoveRegistryFlags))
      return take_back(rc);
  // This is the turning point. For a column IMG the row now has the conversion column's name, with
  // IMG kept in the description, where move_record and S_raster_finish_st_raster look for it.
  if (int rc = move_write_row(inst, column, kConversionColumn, previous, move_storage_mask(*column, kRasterStRaster))) {
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    // The registry row goes back to the column it names.
    if (entry) {
      // The registry row may already bear the conversion name, and the rename finds its row by
      // name, so the way back starts from a copy with that name and restores the original flags.
      DB_COLUMN_REGINFO renamed = *entry;
      vyr::core::wcopy(renamed.column_name, DB_COLREG_COLUMN_LEN, kConversionColumn);
      move_rename_registry(inst, *column, renamed, previous.c_str(), entry->object_flags);
    }
    inst->common.xerr = kept;
    return take_back(rc);
  }
  // From here a failure leaves the mark for the next call to finish.
  if (int rc = DB_rastercolumn_create_user_trigger(inst, column)) return m.release(rc);
  // The old column may go only now that the row names the conversion column. Unlike in the finish
  // path, a missing column is an error here, since this call has just read from it.
  for (const Text& t : m.holders)
    if (int rc = DB_table_drop_column(inst, t.c_str(), previous.c_str())) return m.release(rc);
  // entry still holds the old name, so a copy with the conversion name is used to find the renamed
  // registry row.
  if (entry) {
    DB_COLUMN_REGINFO renamed = *entry;
    vyr::core::wcopy(renamed.column_name, DB_COLREG_COLUMN_LEN, kConversionColumn);
    if (int rc = move_rename_registry(inst, *column, renamed, previous.c_str(), kMoveRegistryFlags))
      return m.rolled_back(rc);
  }
  // The row gets its name and description back before the columns themselves are renamed. A stop
  // right after this leaves a row with its normal name and a pending mark, and the finish then
  // only has renames, trigger and side tables to do. The mask already has the ST_Raster kind.
  if (int rc = move_write_row(inst, column, previous, description, column->rastercolumn_mask)) return m.rolled_back(rc);
  for (const Text& t : m.holders)
    if (int rc = move_rename_conversion(inst, t, previous)) return m.release(rc);
  // The trigger made earlier was for the conversion column's name, so it is made again now that
  // the column bears its own.
  if (int rc = DB_rastercolumn_create_user_trigger(inst, column)) return m.release(rc);
  // The side tables go last, when the values can be read under the final name; the mark is cleared
  // after them, so a failed drop is tried again.
  if (int rc = move_drop_side_tables(m)) return m.release(rc);
  if (int rc = m.clear_mark()) return m.release(rc);
  return m.release(0);
}

// LONG RAW blocks go to BLOB blocks first, then on to ST_Raster values.
int S_raster_blocks_to_st_raster(DB_INSTANCE* inst, QO_RASTERCOLUMN* column, const VYRWCHAR* keyword) {
  // The two moves lock and mark the table separately. A stop between them leaves a complete BLOB
  // column without a mark, which the next call moves on as a BLOB column. The first move updates
  // *column, so the second sees the new kind.
  if (int rc = S_raster_blocks_to_blob(inst, column, keyword)) return rc;
  return S_raster_blob_to_st_raster(inst, column, keyword);
}

// Takes back a move to ST_Raster that stopped before the row named the conversion column. It must
// not be used after that point, because the conversion columns it drops would then hold the only
// values.
int S_raster_conversion_cleanup(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  RasterMove m;
  if (int rc = m.open(inst, column)) return m.release(rc);
  for (const Text& t : m.holders)
    if (int rc = move_drop_column(inst, t, kConversionColumn)) return m.release(rc);
  MoveRegistryRows rows(inst);
  if (int rc = rows.read(m.name)) return m.release(rc);
  // Looks for the conversion column's registry row. If the raster column's own row is still there
  // too, the conversion row is deleted; if not, the conversion row is the renamed original and is
  // renamed back.
  for (int16_t i = 0; i < rows.count; ++i) {
    const DB_COLUMN_REGINFO& r = rows.rows[i];
    if (!vyr::core::wequal_nocase(r.column_name, kConversionColumn)) continue;
    // Cut short after the raster column's own row was renamed: that row gets its name
    // back instead of going with the conversion column.
    if (!rows.find(column->column_name)) {
      if (int rc = move_rename_registry(inst, *column, r, column->column_name, r.object_flags & ~0x10000000))
        return m.rolled_back(rc);
      // The renamed row was the one sought, and rows still shows its old state, so the search
      // ends.
      break;
    }
    if (int rc = DB_column_registry_def_delete(inst, &r)) return m.rolled_back(rc);
  }
  // Columns and registry rows have changed, so a cached description of the table would be stale.
  db_desc_cache_invalidate(inst, m.reg.registration_id);
  const int rc = m.clear_mark();
  return m.release(rc == QO_COLUMN_NOEXIST ? 0 : rc);
}

// Finishes a move that stopped after the row first named the conversion column. The row tells how
// far it got: with the conversion name, the old column and registry are dealt with first; with its
// normal name, only the shared steps at the end are left.
int S_raster_finish_st_raster(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  RasterMove m;
  if (int rc = m.open(inst, column)) return m.release(rc);
  if (vyr::core::wequal_nocase(column->column_name, kConversionColumn)) {
    const Text previous = vyr::core::wstr(column->description);
    // Without a kept name there is no telling which column to drop or what to rename to, so the
    // call stops before it changes anything.
    if (previous.empty()) return m.release(QO_COLUMN_NOEXIST);
    // The stopped call may have dropped the old column from some holders already, so missing ones
    // are passed over.
    for (const Text& t : m.holders)
      if (int rc = move_drop_column(inst, t, previous.c_str())) return m.release(rc);
    MoveRegistryRows rows(inst);
    if (int rc = rows.read(m.name)) return m.release(rc);
    // No conversion row means the registry already has its final name, or holds no row for this
    // column.
    if (const DB_COLUMN_REGINFO* conversion = rows.find(kConversionColumn)) {
      // A row still under the old name is deleted first, as the conversion row is about to take
      // that name.
      if (const DB_COLUMN_REGINFO* old = rows.find(previous.c_str()))
        if (int rc = DB_column_registry_def_delete(inst, old)) return m.rolled_back(rc);
      if (int rc = move_rename_registry(inst, *column, *conversion, previous.c_str(), conversion->object_flags))
        return m.rolled_back(rc);
    }
    // The column's own description was given up for the kept name.
    if (int rc = move_write_row(inst, column, previous, u"", column->rastercolumn_mask)) return m.rolled_back(rc);
  }
  // A move cut short after the row got its name back may not have renamed the columns
  // or made the trigger yet.
  const Text name = vyr::core::wstr(column->column_name);
  // name was read after the row was rewritten, so both ways in arrive here with the final name.
  // Tables renamed earlier are passed over.
  for (const Text& t : m.holders)
    if (int rc = move_rename_conversion(inst, t, name)) return m.release(rc);
  if (int rc = DB_rastercolumn_create_user_trigger(inst, column)) return m.release(rc);
  if (int rc = move_drop_side_tables(m)) return m.release(rc);
  const int rc = m.clear_mark();
  return m.release(rc);
}

namespace {

// The table's raster column by its name, or by the conversion column's name that a move
// cut short after its row was rewritten gave it.
int move_record(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column, QO_RASTERCOLUMN* out) {
  *out = QO_RASTERCOLUMN{};
  // A move that stopped halfway has its row under the conversion name, so a lookup by the real
  // name finds nothing. For a request for IMG the conversion row is then tried, and accepted only
  // if its description is IMG, without regard to case.
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), column, nullptr, out);
  if (rc == QO_NO_RASTER_COLUMN && column && column[0]) {
    QO_RASTERCOLUMN converting{};
    if (DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), kConversionColumn, nullptr, &converting) == 0 &&
        vyr::core::wequal_nocase(converting.description, column)) {
      *out = converting;
      rc = 0;
    }
  }
  out->coordref = nullptr;
  return rc;
}

// Index 0 is the business table and 1 the history table; the steps of the ST_Raster move use their
// bool directly as this index. The history entries keep their defaults when the table is not
// archived.
struct MoveTables {
  QO_RASTERCOLUMN columns[2]{};  // the business table's, the history table's
  bool pending[2] = {false, false};
  bool archived = false;
};

// The history table's column towards BLOB blocks: a stopped move finished, LONG RAW
// blocks converted; a column already in BLOB blocks or of another kind stays.
int move_history_to_blob(DB_INSTANCE* inst, MoveTables& t, const VYRWCHAR* keyword) {
  if (!t.archived) return 0;
  QO_RASTERCOLUMN* h = &t.columns[1];
  if (db_raster_storage_kind(*h) == kRasterLongRaw) return S_raster_blocks_to_blob(inst, h, keyword);
  // A BLOB column without a mark is already complete, so only a pending one is finished.
  if (db_raster_storage_kind(*h) == kRasterBlob && t.pending[1]) return S_raster_finish_blob(inst, h, keyword);
  return 0;
}

// The business table goes first and the history table after it. If the history's move fails, the
// next call finds the business column in BLOB blocks with no mark, skips it and goes straight to
// the history. An ST_Raster column is refused, as there is no way back to blocks here.
int move_to_blob(DB_INSTANCE* inst, MoveTables& t, const VYRWCHAR* keyword) {
  QO_RASTERCOLUMN* c = &t.columns[0];
  switch (db_raster_storage_kind(*c)) {
    case kRasterLongRaw:
      if (int rc = S_raster_blocks_to_blob(inst, c, keyword)) return rc;
      return move_history_to_blob(inst, t, keyword);
    case kRasterBlob:
      if (t.pending[0])
        if (int rc = S_raster_finish_blob(inst, c, keyword)) return rc;
      return move_history_to_blob(inst, t, keyword);
    default: return QO_FUNCTION_NOT_SUPPORTED;
  }
}

int move_to_st_raster(DB_INSTANCE* inst, MoveTables& t, const VYRWCHAR* keyword) {
  // Both block-table kinds move the same way: LONG RAW blocks become BLOBs first.
  const int32_t kind = db_raster_storage_kind(t.columns[0]);
  // What was found in both tables is turned into a state, from which db_raster_migration_run picks
  // the steps to call. A BLOB business column is passed in as LONG RAW, because the state needs
  // only one kind of block table.
  vyr::common::RasterMigrationState state = vyr::common::db_raster_migration_found(
      kind == kRasterBlob ? kRasterLongRaw : kind, t.pending[0], t.archived, db_raster_storage_kind(t.columns[1]),
      t.pending[1]);
  state.target_for_blocks = state.target_for_st_raster = true;
  struct Steps : vyr::common::RasterMigrationSteps {
    DB_INSTANCE* inst;
    const VYRWCHAR* keyword;
    MoveTables* t;
    // h is false for the business table and true for the history. The column's real kind is read
    // again here, so that only LONG RAW blocks take the extra move to BLOB.
    int migrate(bool h) override {
      QO_RASTERCOLUMN* c = &t->columns[h];
      if (db_raster_storage_kind(*c) == kRasterLongRaw) return S_raster_blocks_to_st_raster(inst, c, keyword);
      return S_raster_blob_to_st_raster(inst, c, keyword);
    }
    // A LONG RAW column has no conversion column yet: its move starts over.
    int reset(bool h) override {
      QO_RASTERCOLUMN* c = &t->columns[h];
      return db_raster_storage_kind(*c) == kRasterLongRaw ? 0 : S_raster_conversion_cleanup(inst, c);
    }
    int finish(bool h) override { return S_raster_finish_st_raster(inst, &t->columns[h]); }
  } steps;
  steps.inst = inst;
  steps.keyword = keyword;
  steps.t = &t;
  return vyr::common::db_raster_migration_run(state, steps);
}

// Checks ownership and gathers what both tables look like before anything is changed, then hands
// over to the move that the keyword's storage names.
int move_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* keyword) {
  Text user, name;
  OraTableName parts;
  if (int rc = db_migration_owned_table(inst, table, &user, &parts, &name)) return rc;
  MoveTables t;
  int32_t interrupted = 0;
  if (int rc = db_conversion_interrupted(inst, name.c_str(), &interrupted)) return rc;
  // A mark still set means that an earlier move of this table did not reach its end.
  t.pending[0] = interrupted != 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_migration_keyword(inst, keyword, &k)) return rc;
  DB_REGINFO reg{};
  if (int rc = db_registration_get_by_name(inst, name.c_str(), &reg)) return rc;
  // The registration's owner must be the calling user, compared by the database's naming rules.
  if (db_compare_names(inst, reg.owner, user.c_str()) != 0) return QO_NOT_OWNER;
  if (int rc = move_record(inst, name, column, &t.columns[0])) return rc;
  t.archived = reg.object_flags & DB_REG_ARCHIVING;
  if (t.archived) {
    Text h;
    if (int rc = db_registration_get_history_table_name(inst, &reg, &h)) return rc;
    OraTableName hp;
    // A history name without an owner is taken to be the user's own.
    if (int rc = db_parse_table_name(h, user, &hp)) return rc;
    const Text hname = hp.owner + u"." + hp.table;
    if (int rc = move_record(inst, hname, column, &t.columns[1])) return rc;
    int32_t history_interrupted = 0;
    if (int rc = db_conversion_interrupted(inst, hname.c_str(), &history_interrupted)) return rc;
    t.pending[1] = history_interrupted != 0;
  }
  const Text storage = k ? vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kRASTER_STORAGE)) : Text();
  // With no keyword, or one that names no raster storage, the call succeeds without moving
  // anything.
  if (storage.empty()) return 0;
  if (vyr::core::wequal_nocase(storage.c_str(), u"BLOB")) return move_to_blob(inst, t, keyword);
  if (vyr::core::wequal_nocase(storage.c_str(), u"ST_RASTER")) return move_to_st_raster(inst, t, keyword);
  return QO_FUNCTION_NOT_SUPPORTED;
}

}  // namespace

int db_rastercolumn_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    const VYRWCHAR* keyword) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    // Exceptions are stopped at this exported function. When memory runs out during a move,
    // unwinding has already run RasterMove's destructor and given the conversion lock back by the
    // time the handler returns its code.
    return db_raster_export_result(inst, "DB_rastercolumn_migrate_storage", move_storage(inst, table, column, keyword));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
