// Rasters no row names any more: those the binary kinds' trigger marked, and those a
// raster-id log lists that neither the business table nor its adds table still name;
// the test whether two rows name one raster; the emptying of a table. GeoRaster and
// ST_Raster columns keep their raster data through their own triggers.
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "logfile/ora_log.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/shape/coordref.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// True for the two kinds that keep raster ids in an INTEGER column, LONG RAW and BLOB. For the
// others the callers return 0 before a statement is built.
bool block_storage(const QO_RASTERCOLUMN& c) {
  const int32_t k = db_raster_storage_kind(c);
  return k != kRasterGeoRaster && k != kRasterStRaster;
}

// The raster ids a query answers, read whole before any raster goes: the deletes commit.
int raster_ids(DB_INSTANCE* inst, OraCursor& c, int rc, std::vector<int32_t>* ids) {
  // rc arrives from the caller's prepare, so a failed prepare skips both the execute and the loop.
  // An execute that answers 0 already stands on the first row, which is why the loop reads before
  // it fetches.
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int32_t id = 0;
    if ((rc = c.getInt(1, &ind, &id)) != 0) return rc;
    // A NULL id is passed over, since it names no raster to delete.
    if (ind != vyr::common::kCursorNull) ids->push_back(id);
  }
  (void)inst;
  // Running out of rows is the normal end, for an empty result as well, and becomes 0. Other codes
  // go back unchanged.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Stops at the first delete that fails and returns its code; the ids after it are left for a later
// call.
int delete_rasters(DB_INSTANCE* inst, int32_t column_id, const std::vector<int32_t>& ids, int32_t commit) {
  for (int32_t id : ids)
    if (int rc = DB_raster_def_delete(inst, column_id, id, commit)) return rc;
  return 0;
}

}  // namespace

// Works on the mark that rasterIdTrigger() in ora_raster_tables.cpp sets: when a row naming raster
// 7 is deleted, or its column set to NULL, raster_flags of raster 7 becomes 7. A raster still in
// use keeps the NULL it was created with and is not selected.
int db_rastercolumn_delete_orphan_rasters(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t commit) {
  if (!inst || !column) return QO_INVALID_POINTER;
  if (!block_storage(*column)) return 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT raster_id FROM " +
                         db_make_raster_object_name(RasterTable::raster, column->rastercolumn_id, column->owner) +
                         u" WHERE raster_flags is NOT NULL");
  std::vector<int32_t> ids;
  rc = raster_ids(inst, c, rc, &ids);
  if (rc == 0) rc = delete_rasters(inst, column->rastercolumn_id, ids, commit);
  return db_raster_export_result(inst, "db_rastercolumn_delete_orphan_rasters", rc);
}

// The same sweep, with commit 0 handed on to the raster deletes.
int32_t db_rastercolumn_delete_deleted_rows_rasters(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return db_rastercolumn_delete_orphan_rasters(inst, column, 0);
}

// The log supplies the candidates and the two NOT EXISTS tests spare those still in use. If the
// log lists 4, 5 and 6, the business table names 4 and the adds table names 5, then 6 alone is
// deleted.
int db_rastercolumn_delete_orphan_rasters_by_log(DB_INSTANCE* inst, const DB_REGINFO* reg, const QO_RASTERCOLUMN* column,
                                                 const DB_LOGFILE_INFO* log, int32_t commit) {
  if (!inst || !reg || !column || !log) return QO_INVALID_POINTER;
  if (!block_storage(*column)) return 0;
  // These three names go into the statement as text, so they must pass the identifier check before
  // the SQL is built.
  for (const VYRWCHAR* part : {reg->owner, reg->table_name, column->column_name})
    if (int rc = db_ddl_name_check(part)) return rc;
  const Text business = Text(reg->owner) + u"." + Text(reg->table_name);
  const Text ras = db_make_raster_object_name(RasterTable::raster, column->rastercolumn_id, column->owner);
  const Text adds = db_make_adds_table_name(reg->registration_id, reg->owner);
  const Text col = column->column_name;
  // Decides both whether the statement has the :logfile_data_id placeholder and whether a value is
  // bound to it. The two must agree, or the bind would have no placeholder to fill.
  const bool by_data_id = !db_log_without_data_id(*log);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT raster_id FROM " + ras + u" WHERE raster_id IN (SELECT vyr_row_id FROM " +
                         db_make_logfile_data_table_name(inst, *log) +
                         (by_data_id ? u" WHERE logfile_data_id = :logfile_data_id" : u"") + u") AND NOT EXISTS (SELECT " +
                         col + u" FROM " + business + u" WHERE " + business + u"." + col + u" = " + ras +
                         u".raster_id) AND NOT EXISTS (SELECT " + col + u" FROM " + adds + u" WHERE " + adds + u"." + col +
                         u" = " + ras + u".raster_id)");
  if (rc == 0 && by_data_id) rc = c.setInt(1, 0, log->data_id);
  std::vector<int32_t> ids;
  rc = raster_ids(inst, c, rc, &ids);
  if (rc == 0) rc = delete_rasters(inst, column->rastercolumn_id, ids, commit);
  return db_raster_export_result(inst, "db_rastercolumn_delete_orphan_rasters_by_log", rc);
}

// Finds the raster column from the registration's table and owner, then runs the sweep by log on
// it.
int32_t db_rastercolumn_delete_logged_orphans(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_LOGFILE_INFO* log,
                                              int32_t commit) {
  if (!inst || !reg || !log) return QO_INVALID_POINTER;
  VYRWCHAR table[DB_LOG_TABLE_LEN] = {};
  if (int rc = DB_table_make_name(nullptr, reg->owner, reg->table_name, table)) return rc;
  QO_RASTERCOLUMN column{};
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, reg->owner, &column);
  if (rc == 0) rc = db_rastercolumn_delete_orphan_rasters_by_log(inst, reg, &column, log, commit);
  // The column record starts zeroed, so this test also holds when the lookup failed. The coordref
  // is freed whether or not the sweep succeeded.
  if (column.coordref) KxCoordRefFree(column.coordref);
  return rc;
}

// With prepare false the caller's statement must have been prepared by an earlier call: the names
// are then neither checked nor used, and just the id is bound again. UNION ALL keeps equal rows
// apart, so a raster named once in the base table and once in the adds table counts as two.
int db_is_raster_multiply_used(DB_INSTANCE* inst, const VYRWCHAR* base_table, const VYRWCHAR* adds_table,
                               const VYRWCHAR* selected_column, const VYRWCHAR* raster_column, int32_t raster_id,
                               bool prepare, OraCursor* statement, bool* used) {
  if (!inst || !statement || !used) return QO_INVALID_POINTER;
  *used = false;
  int rc = 0;
  if (prepare) {
    // A null name answers QO_INVALID_POINTER, a malformed one the check's own code.
    for (const VYRWCHAR* part : {base_table, adds_table, selected_column, raster_column})
      if (!part || (rc = db_ddl_name_check(part)) != 0) return part ? rc : QO_INVALID_POINTER;
    const Text sel = selected_column, col = raster_column;
    rc = statement->prepare(inst, nullptr,
                            u"SELECT " + sel + u", 0 as VYR_STATE_ID FROM " + Text(base_table) + u" WHERE " + col +
                                u" = :base_raster_id UNION ALL SELECT " + sel + u", VYR_STATE_ID FROM " +
                                Text(adds_table) + u" WHERE " + col + u" = :adds_raster_id");
  }
  // The same id fills both placeholders, one for each half of the union.
  if (rc == 0) rc = statement->setInt(1, 0, raster_id);
  if (rc == 0) rc = statement->setInt(2, 0, raster_id);
  if (rc == 0) rc = statement->execute();
  int rows = 0;
  // Two rows settle the question, so counting ends there however many more match. Execute delivers
  // the first row: with one match rows becomes 1 and the next fetch ends the loop.
  for (; rc == 0 && rows < 2; rc = statement->fetch()) ++rows;
  if (rc == QO_NO_MORE_ROWS || (rc == 0 && rows == 2)) rc = 0;
  *used = rows >= 2;
  return db_raster_export_result(inst, "db_is_raster_multiply_used", rc);
}

// Uses a cursor of its own and prepares it on each call, so the hook's caller has no statement to
// keep.
int32_t db_raster_multiply_used_hook(DB_INSTANCE* inst, const VYRWCHAR* base_table, const VYRWCHAR* adds_table,
                                     const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id,
                                     bool* used) {
  OraCursor c;
  return db_is_raster_multiply_used(inst, base_table, adds_table, rowid_column, raster_column, raster_id, true, &c,
                                    used);
}

}  // namespace vyr::ora

extern "C" int DB_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return vyr::ora::db_rastercolumn_delete_orphan_rasters(inst, column);
}
