// dbRaster and dbRasterBand: the rows of a raster column's raster, band and auxiliary
// tables, and its tiles over pyramid levels (deleted, or saved and restored by negating
// their band id).
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "raster_store/pg_raster_store.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/raster.h"

namespace vyr::pg {

// Releases the band list that deleteDef had getInfoList allocate.
dbRaster::~dbRaster() { std::free(bands_); }

// Writes the raster's row, finding the side table through the column's own row. raster_flags is
// not named and so stays null, which keeps the new raster out of db_rastercolumn_delete_orphans.
void dbRaster::insertDef() {
  if (!record_) throw int(QO_INVALID_POINTER);
  QO_RASTERCOLUMN column{};
  db_raster_column_by_id(instance_, record_->rastercolumn_id, &column);
  PgThrowingStatement cur(instance_);
  cur.setStatement((u"INSERT INTO " + db_raster_side_table(column, RasterSideTable::raster) +
                    u" (raster_id, description) VALUES ($1, $2)")
                       .c_str());
  cur.setInt(0, record_->raster_id);
  cur.setWString(1, record_->description);
  cur.execute();
}

// A missing raster is an error here, unlike dbRasterBand::getInfo, which answers a missing band
// with a zeroed record.
void dbRaster::getInfo(int32_t rastercolumn_id, int32_t raster_id, QO_RASTER* out) {
  if (!out) throw int(QO_INVALID_POINTER);
  QO_RASTERCOLUMN column{};
  db_raster_column_by_id(instance_, rastercolumn_id, &column);
  PgThrowingStatement cur(instance_);
  cur.setStatement((u"SELECT raster_id, description FROM " + db_raster_side_table(column, RasterSideTable::raster) +
                    u" WHERE raster_id = $1")
                       .c_str());
  cur.setInt(0, raster_id);
  cur.execute();
  if (cur.getRowCount() == 0) throw int(QO_RASTER_ROW_NOEXIST);
  out->raster_id = cur.getInt(0);
  cur.getWString(1, out->description, QO_RASTER_DESCRIPTION_LEN);
  out->rastercolumn_id = rastercolumn_id;
}

// Deletes the raster from the leaves up: for each band its tiles, auxiliary objects and row, then
// the raster's own row. Only the last statement is given the caller's commit choice.
void dbRaster::deleteDef(int32_t rastercolumn_id, int32_t raster_id, int32_t commit) {
  QO_RASTERCOLUMN column{};
  db_raster_column_by_id(instance_, rastercolumn_id, &column);
  dbRasterBand reader(instance_, nullptr);
  int32_t count = 0;
  // The list is kept in the member, so the destructor frees it even when one of the deletes below
  // throws.
  reader.getInfoList(rastercolumn_id, raster_id, &bands_, &count);
  for (int32_t i = 0; i < count; ++i) {
    dbRasterBand band(instance_, &bands_[i]);
    band.deleteDef(&bands_[i]);
  }
  PgThrowingStatement cur(instance_);
  cur.setStatement(
      (u"DELETE FROM " + db_raster_side_table(column, RasterSideTable::raster) + u" WHERE raster_id = $1").c_str());
  cur.setInt(0, raster_id);
  cur.executeAndCommit(commit);
}

int32_t db_raster_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  QO_RASTERCOLUMN column{};
  db_raster_column_by_id(inst, rastercolumn_id, &column);
  // ST_Raster columns have no raster table; their ids are drawn out of the stored values with the
  // raster_id() function.
  RasterText sql = db_raster_storage_kind(column) == kRasterStorageStRaster
                       ? u"SELECT MAX(raster_id(" + db_raster_user_column(column) + u")) FROM " +
                             db_raster_user_table(column)
                       : u"SELECT MAX(raster_id) FROM " + db_raster_side_table(column, RasterSideTable::raster);
  PgThrowingStatement cur(inst);
  cur.executeQueryText(sql.c_str());
  return cur.getRowCount() ? cur.getInt(0) : 0;
}

int32_t db_rasterband_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  QO_RASTERCOLUMN column{};
  db_raster_column_by_id(inst, rastercolumn_id, &column);
  // Without a band table there is no band id to look up, so ST_Raster columns answer 0.
  if (db_raster_storage_kind(column) == kRasterStorageStRaster) return 0;
  PgThrowingStatement cur(inst);
  cur.executeQueryText(
      (u"SELECT MAX(rasterband_id) FROM " + db_raster_side_table(column, RasterSideTable::band)).c_str());
  return cur.getRowCount() ? cur.getInt(0) : 0;
}

// Keeps the last column row read, so that repeated calls for one column cost one lookup. The id 0
// always goes to the lookup, since a record still zeroed would otherwise match it. The reference
// returned is to the member itself: a later call with another id changes what earlier references
// show.
const QO_RASTERCOLUMN& dbRasterBand::column(int32_t rastercolumn_id) {
  if (column_.rastercolumn_id != rastercolumn_id || rastercolumn_id == 0)
    db_raster_column_by_id(instance_, rastercolumn_id, &column_);
  return column_;
}

// The order here fixes the indexes readBandRow uses, so the two change together. The text stops
// after FROM for the caller to add table and condition.
const char16_t* dbRasterBand::bandColumns() {
  return u"SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
         u"band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM ";
}

// Fills a record from the current row of a bandColumns() query. The table does not store the
// raster column's id, so each caller sets rastercolumn_id itself.
void dbRasterBand::readBandRow(const PgThrowingStatement& cur, QO_RASTERBAND* out) {
  out->rasterband_id = cur.getInt(0);
  out->sequence_nbr = cur.getInt(1);
  out->raster_id = cur.getInt(2);
  out->band_flags = cur.getInt(3);
  cur.getDouble(4, &out->eminx);
  cur.getDouble(5, &out->eminy);
  cur.getDouble(6, &out->emaxx);
  cur.getDouble(7, &out->emaxy);
  out->cdate = cur.getInt(8);
  out->mdate = cur.getInt(9);
  out->band_width = cur.getInt(10);
  out->band_height = cur.getInt(11);
  out->block_width = cur.getInt(12);
  out->block_height = cur.getInt(13);
  cur.getDouble(14, &out->block_origin_x);
  cur.getDouble(15, &out->block_origin_y);
  out->band_types = cur.getInt(16);
  cur.getWString(17, out->name, QO_RASTERBAND_NAME_LEN);
}

// Parameter $n is bound at index n - 1. The column order differs from bandColumns(): the name is
// $11 here, ahead of the sizes, but comes last in the select.
void dbRasterBand::insertDef() {
  if (!record_) throw int(QO_INVALID_POINTER);
  const QO_RASTERBAND& b = *record_;
  const QO_RASTERCOLUMN& c = column(b.rastercolumn_id);
  PgThrowingStatement cur(instance_);
  cur.setStatement((u"INSERT INTO " + db_raster_side_table(c, RasterSideTable::band) +
                    u" (rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
                    u"name, band_width, band_height, band_types, block_width, block_height, block_origin_x, "
                    u"block_origin_y) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18)")
                       .c_str());
  // Both dates take this one time; the record's own cdate and mdate are not written.
  const int32_t now = db_raster_now();
  cur.setInt(0, b.rasterband_id);
  cur.setInt(1, b.sequence_nbr);
  cur.setInt(2, b.raster_id);
  cur.setInt(3, b.band_flags);
  cur.setDouble(4, b.eminx);
  cur.setDouble(5, b.eminy);
  cur.setDouble(6, b.emaxx);
  cur.setDouble(7, b.emaxy);
  cur.setInt(8, now);
  cur.setInt(9, now);
  cur.setWString(10, b.name);
  cur.setInt(11, b.band_width);
  cur.setInt(12, b.band_height);
  cur.setInt(13, b.band_types);
  cur.setInt(14, b.block_width);
  cur.setInt(15, b.block_height);
  cur.setDouble(16, b.block_origin_x);
  cur.setDouble(17, b.block_origin_y);
  cur.execute();
}

// Rewrites the band's row except its id and cdate, with mdate set to now. The row count is not
// looked at, so an id without a row changes nothing and raises no error.
void dbRasterBand::updateDef() {
  if (!record_) throw int(QO_INVALID_POINTER);
  const QO_RASTERBAND& b = *record_;
  const QO_RASTERCOLUMN& c = column(b.rastercolumn_id);
  PgThrowingStatement cur(instance_);
  cur.setStatement((u"UPDATE " + db_raster_side_table(c, RasterSideTable::band) +
                    u" SET sequence_nbr = $1, raster_id = $2, band_flags = $3, eminx = $4, eminy = $5, emaxx = $6, "
                    u"emaxy = $7, mdate = $8, name = $9, band_width = $10, band_height = $11, band_types = $12, "
                    u"block_width = $13, block_height = $14, block_origin_x = $15, block_origin_y = $16 WHERE "
                    u"rasterband_id = $17")
                       .c_str());
  cur.setInt(0, b.sequence_nbr);
  cur.setInt(1, b.raster_id);
  cur.setInt(2, b.band_flags);
  cur.setDouble(3, b.eminx);
  cur.setDouble(4, b.eminy);
  cur.setDouble(5, b.emaxx);
  cur.setDouble(6, b.emaxy);
  cur.setInt(7, db_raster_now());
  cur.setWString(8, b.name);
  cur.setInt(9, b.band_width);
  cur.setInt(10, b.band_height);
  cur.setInt(11, b.band_types);
  cur.setInt(12, b.block_width);
  cur.setInt(13, b.block_height);
  cur.setDouble(14, b.block_origin_x);
  cur.setDouble(15, b.block_origin_y);
  // The id belongs to the WHERE clause and therefore comes last, as $17.
  cur.setInt(16, b.rasterband_id);
  cur.execute();
}

void dbRasterBand::getInfo(int32_t rastercolumn_id, int32_t rasterband_id, QO_RASTERBAND* out) {
  if (!out) throw int(QO_INVALID_POINTER);
  std::memset(out, 0, sizeof *out);
  const QO_RASTERCOLUMN& c = column(rastercolumn_id);
  PgThrowingStatement cur(instance_);
  cur.setStatement((bandColumns() + db_raster_side_table(c, RasterSideTable::band) + u" WHERE rasterband_id = $1").c_str());
  cur.setInt(0, rasterband_id);
  cur.execute();
  // The record was zeroed above, so a band that does not exist is told by rasterband_id 0.
  if (cur.getRowCount() == 0) return;
  readBandRow(cur, out);
  out->rastercolumn_id = rastercolumn_id;
}

// Returns the bands as one calloc'ed array that the caller frees; without rows the list stays null
// and the count 0.
void dbRasterBand::getInfoList(int32_t rastercolumn_id, int32_t raster_id, QO_RASTERBAND** list, int32_t* count) {
  if (!list || !count) throw int(QO_INVALID_POINTER);
  *list = nullptr;
  *count = 0;
  const QO_RASTERCOLUMN& c = column(rastercolumn_id);
  PgThrowingStatement cur(instance_);
  RasterText sql = bandColumns() + db_raster_side_table(c, RasterSideTable::band);
  // A raster_id of 0 or below asks for the bands of the whole column, and those come in no fixed
  // order. The same test guards the bind below, as the unfiltered text has no parameter.
  if (raster_id > 0) sql += u" WHERE raster_id = $1 ORDER BY rasterband_id";
  cur.setStatement(sql.c_str());
  if (raster_id > 0) cur.setInt(0, raster_id);
  cur.execute();
  int rows = cur.getRowCount();
  if (rows == 0) return;
  auto* bands = static_cast<QO_RASTERBAND*>(std::calloc(size_t(rows), sizeof(QO_RASTERBAND)));
  if (!bands) throw int(QO_OUT_OF_MEMORY);
  for (int i = 0; i < rows; ++i, cur.nextRow()) {
    readBandRow(cur, &bands[i]);
    bands[i].rastercolumn_id = rastercolumn_id;
  }
  *list = bands;
  *count = rows;
}

// A record passed in replaces the object's own and stays in place afterwards. Tiles and auxiliary
// objects go before the band's row because the row policies on their tables find the raster
// through that row; with it gone, a grantee could no longer be matched to the raster.
void dbRasterBand::deleteDef(const QO_RASTERBAND* record) {
  if (record) record_ = record;
  if (!record_) throw int(QO_INVALID_POINTER);
  deletePyramid();
  const QO_RASTERCOLUMN& c = column(record_->rastercolumn_id);
  PgThrowingStatement aux(instance_);
  aux.setStatement(
      (u"DELETE FROM " + db_raster_side_table(c, RasterSideTable::aux) + u" WHERE rasterband_id = $1").c_str());
  aux.setInt(0, record_->rasterband_id);
  aux.execute();
  // For ST_Raster storage the band is described inside the value, so there is no band row to
  // delete.
  if (db_raster_storage_kind(c) == kRasterStorageStRaster) return;
  PgThrowingStatement band(instance_);
  band.setStatement(
      (u"DELETE FROM " + db_raster_side_table(c, RasterSideTable::band) + u" WHERE rasterband_id = $1").c_str());
  band.setInt(0, record_->rasterband_id);
  band.execute();
}

// Deletes the band's current tiles on all levels, working out block ranges from the band's extent
// and sizes. Level 0 is done apart from the upper levels because a block window holds for the
// level it was computed for.
void dbRasterBand::deletePyramid() {
  const QO_RASTERBAND& b = *record_;
  // A valid extent of one pixel is a band without tiles.
  if (b.eminx <= b.emaxx && b.eminy <= b.emaxy && b.band_width == 1 && b.band_height == 1) return;
  RasterBand grid(b);
  int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  if (int rc = grid.getBlockExtent(&c0, &r0, &c1, &r1)) throw int(rc);
  deleteTiles(0, 0, QO_TILE_WINDOW{c0, r0, c1, r1}, true);
  // A band flagged to skip level one has its first reduced level at 2. If its highest level is 1,
  // then 2 > 1 and only the level 0 tiles are deleted.
  const int32_t first = (b.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE) ? 2 : 1;
  const int32_t last = grid.getMaxLevel();
  if (first > last) return;
  // The window is computed anew in blocks of the first reduced level, the level the walk starts
  // from.
  if (int rc = grid.getBlockExtentByLevel(first, &c0, &r0, &c1, &r1)) throw int(rc);
  deleteTiles(first, last, QO_TILE_WINDOW{c0, r0, c1, r1}, true);
}

// Runs one tile statement over a range of levels. The statement must take $1 as band id, $2 as
// level, $3 and $4 as first and last row, $5 and $6 as first and last column; deleteTiles,
// negateTiles and restoreTiles all keep to this.
void dbRasterBand::moveTiles(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool positive_id,
                             const RasterText& statement) {
  if (!record_) throw int(QO_INVALID_POINTER);
  int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  if (int rc = vyr::common::db_tile_window_bounds(window, &c0, &r0, &c1, &r1)) throw int(rc);
  PgThrowingStatement cur(instance_);
  cur.setStatement(statement.c_str());
  // Saved tiles live under the negated id: for band 7 the current tiles carry 7 and the saved ones
  // -7.
  cur.setInt(0, positive_id ? record_->rasterband_id : -record_->rasterband_id);
  // The statement throws its failures: the walk's own answer is always 0.
  vyr::common::db_tile_levels_walk(
      first_level, last_level, c0, r0, c1, r1, db_trans_in_user_transaction(instance_),
      [&](const vyr::common::TileLevelRows& t) {
        // The band id at index 0 stays bound from above; just the level and the block range change
        // between executions. Rows come before columns, the reverse of the window's order.
        cur.setInt(1, t.level);
        cur.setInt(2, t.first_row);
        cur.setInt(3, t.last_row);
        cur.setInt(4, t.first_col);
        cur.setInt(5, t.last_col);
        cur.execute();
        return 0;
      },
      [&] {
        cur.commit();
        return 0;
      });
}

// With current false it is the saved copies that are deleted. The record must be set, as its
// column names the block table.
void dbRasterBand::deleteTiles(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool current) {
  const QO_RASTERCOLUMN& c = column(record_->rastercolumn_id);
  moveTiles(first_level, last_level, window, current,
            u"DELETE FROM " + db_raster_side_table(c, RasterSideTable::block) +
                u" WHERE rasterband_id = $1 AND rrd_factor = $2 AND row_nbr >= $3 AND row_nbr <= $4 AND col_nbr >= "
                u"$5 AND col_nbr <= $6");
}

// Saving turns the tiles of band 7 into -7, and the opposite direction turns -7 back into 7. The
// block table is unique over band id, level, row and column, so the update fails where a tile
// already sits under the target id.
void dbRasterBand::negateTiles(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool saving) {
  const QO_RASTERCOLUMN& c = column(record_->rastercolumn_id);
  moveTiles(first_level, last_level, window, saving,
            u"UPDATE " + db_raster_side_table(c, RasterSideTable::block) +
                u" SET rasterband_id = -rasterband_id WHERE rasterband_id = $1 AND rrd_factor = $2 AND row_nbr >= $3 "
                u"AND row_nbr <= $4 AND col_nbr >= $5 AND col_nbr <= $6");
}

// Brings saved tiles back on level 0 only. Current tiles in the window without a saved copy stay
// as they are.
void dbRasterBand::restoreTiles(const QO_TILE_WINDOW& window) {
  const QO_RASTERCOLUMN& c = column(record_->rastercolumn_id);
  const RasterText blocks = db_raster_side_table(c, RasterSideTable::block);
  // Current tiles that have a saved copy give way to it.
  moveTiles(0, 0, window, true,
            u"DELETE FROM " + blocks +
                u" WHERE (rasterband_id, rrd_factor, row_nbr, col_nbr) IN (SELECT a.rasterband_id, a.rrd_factor, "
                u"a.row_nbr, a.col_nbr FROM " +
                blocks + u" a, " + blocks +
                u" b WHERE a.rasterband_id = $1 AND a.rrd_factor = $2 AND a.row_nbr >= $3 AND a.row_nbr <= $4 AND "
                u"a.col_nbr >= $5 AND a.col_nbr <= $6 AND a.rasterband_id = -b.rasterband_id AND a.rrd_factor = "
                u"b.rrd_factor AND a.row_nbr = b.row_nbr AND a.col_nbr = b.col_nbr)");
  // Must follow the delete: with tile (7, 0, 2, 3) still there, turning (-7, 0, 2, 3) into it
  // would break the unique constraint.
  negateTiles(0, 0, window, false);
}

// Returns the length of a malloc'ed copy that the caller frees. A missing object and an empty one
// both give 0, and *data is then left untouched.
int32_t db_rasterband_get_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                            int32_t type, unsigned char** data) {
  QO_RASTERCOLUMN column{};
  db_raster_column_by_id(inst, rastercolumn_id, &column);
  PgThrowingStatement cur(inst);
  cur.setStatement((u"SELECT object FROM " + db_raster_side_table(column, RasterSideTable::aux) +
                    u" WHERE rasterband_id = $1 AND type = $2")
                       .c_str());
  cur.setInt(0, rasterband_id);
  cur.setInt(1, type);
  cur.execute();
  int32_t length = 0;
  const unsigned char* stored = cur.getRowCount() ? cur.getBytesInPlace(0, &length) : nullptr;
  if (!stored || length == 0) return 0;
  // The stored bytes are reached through the statement, which ends with this function, so the
  // caller gets a copy.
  auto* copy = static_cast<unsigned char*>(std::malloc(size_t(length)));
  if (!copy) throw int(QO_OUT_OF_MEMORY);
  std::memcpy(copy, stored, size_t(length));
  *data = copy;
  return length;
}

// Stores the object under its band and type, which are unique together in the table: a probe
// decides between updating the existing row and inserting a new one.
void db_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                         int32_t type, const unsigned char* data, int32_t length, int32_t commit) {
  if (length < 0 || (length > 0 && !data)) throw int(QO_INVALID_PARAM_VALUE);
  QO_RASTERCOLUMN column{};
  db_raster_column_by_id(inst, rastercolumn_id, &column);
  const RasterText aux = db_raster_side_table(column, RasterSideTable::aux);
  PgThrowingStatement probe(inst);
  probe.setStatement((u"SELECT rasterband_id FROM " + aux + u" WHERE rasterband_id = $1 AND type = $2").c_str());
  probe.setInt(0, rasterband_id);
  probe.setInt(1, type);
  probe.execute();
  const bool exists = probe.getRowCount() > 0 && !probe.isNull(0);
  // Stands in for the data pointer when the length is 0, so that an empty object is bound with a
  // non-null pointer; the object column is NOT NULL.
  static const unsigned char kEmpty[1] = {0};
  PgThrowingStatement cur(inst);
  if (exists) {
    cur.setStatement((u"UPDATE " + aux + u" SET object = $1 WHERE rasterband_id = $2 AND type = $3").c_str());
    cur.setBytes(0, length ? data : kEmpty, length, kRasterByteaOid);
    cur.setInt(1, rasterband_id);
    cur.setInt(2, type);
  } else {
    cur.setStatement((u"INSERT INTO " + aux + u" (rasterband_id, type, object) VALUES ($1,$2,$3)").c_str());
    cur.setInt(0, rasterband_id);
    cur.setInt(1, type);
    cur.setBytes(2, length ? data : kEmpty, length, kRasterByteaOid);
  }
  cur.executeAndCommit(commit);
}

}  // namespace vyr::pg
