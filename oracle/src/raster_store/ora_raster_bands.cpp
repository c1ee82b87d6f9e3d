// Rasters and bands of a raster column's tables: their rows, the tiles of a band's
// pyramid levels set aside, brought back and deleted by window (in committed runs of
// rows outside a user transaction), and the band's auxiliary objects. Writes commit on
// success unless a user transaction is open.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "raster_store/ora_raster_stream_calls.h"
#include "raster_store/ora_geor_edit.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream.h"
#include "vyr/core/errlog.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;
using vyr::common::kCursorNull;

// Oracle reports a broken unique constraint as error 1 (ORA-00001). The inserts below test the
// instance's last error for it, to answer with an "exists" status instead of a general failure.
constexpr int32_t kOraUniqueKey = 1;
// Room of the first allocation in list(), doubled each time it fills.
constexpr int32_t kBandFetchRows = 10;

// The column order is a contract: read_band reads these 18 columns by position, and defineBandRows
// defines its arrays by the same positions. The text must also start with "SELECT " because
// buildQuery inserts a hint right after those seven characters. A new column has to be added in
// all of these places.
constexpr const char16_t* kBandSelect =
    u"SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    u"band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM ";
// tile_range binds these six by position (band, level, first and last row, first and last column),
// so any statement given to it must name its placeholders in this order.
constexpr const char16_t* kWindow =
    u"rasterband_id = :rasterband_id AND rrd_factor = :rrd_factor AND row_nbr >= :min_row_nbr AND row_nbr <= "
    u":max_row_nbr AND col_nbr >= :min_col_nbr AND col_nbr <= :max_col_nbr";

// A write's end: committed when no user transaction is open.
int finish(DB_INSTANCE* inst, OraCursor& c, int rc, bool commit) {
  // A statement that touched no row counts as done: deleting or setting aside tiles that are not
  // there is no failure. A failed statement skips the commit and keeps its own status.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0 && commit) rc = c.commit();
  return rc;
}

// Asked anew at each use, since the answer depends on the session's state at that moment. True
// means that the write must commit its own work.
bool own_commit(DB_INSTANCE* inst) { return db_trans_in_user_trans(inst) == 0; }

// A NULL and a failed read both come back as 0, so a caller cannot tell them from a stored 0. MAX
// over an empty table relies on this to give 0.
int32_t band_int(OraCursor& c, int col) {
  int ind = 0;
  int64_t v = 0;
  return c.getInt64(col, &ind, &v) != 0 || ind == kCursorNull ? 0 : int32_t(v);
}

double band_double(OraCursor& c, int col) {
  int ind = 0;
  double v = 0;
  return c.getDouble(col, &ind, &v) != 0 || ind == kCursorNull ? 0.0 : v;
}

// Positions follow kBandSelect. The column id is not among the selected values, so the caller
// passes it in and it is set last.
void read_band(OraCursor& c, int32_t rastercolumn_id, QO_RASTERBAND* b) {
  b->rasterband_id = band_int(c, 1);
  b->sequence_nbr = band_int(c, 2);
  b->raster_id = band_int(c, 3);
  b->band_flags = band_int(c, 4);
  b->eminx = band_double(c, 5);
  b->eminy = band_double(c, 6);
  b->emaxx = band_double(c, 7);
  b->emaxy = band_double(c, 8);
  b->cdate = band_int(c, 9);
  b->mdate = band_int(c, 10);
  b->band_width = band_int(c, 11);
  b->band_height = band_int(c, 12);
  b->block_width = band_int(c, 13);
  b->block_height = band_int(c, 14);
  b->block_origin_x = band_double(c, 15);
  b->block_origin_y = band_double(c, 16);
  b->band_types = band_int(c, 17);
  int ind = 0;
  // A NULL name, or one that cannot be read, becomes the empty string. Writing goes the other way:
  // insert() binds an empty name as NULL.
  if (c.getWString(18, &ind, b->name, QO_RASTERBAND_NAME_LEN) != 0 || ind == kCursorNull) b->name[0] = 0;
  b->rastercolumn_id = rastercolumn_id;
}

// The record is cleared before the lookup, so nothing of an earlier column stays in it.
int column_of(DB_INSTANCE* inst, int32_t id, QO_RASTERCOLUMN* c) {
  *c = QO_RASTERCOLUMN{};
  return DB_rastercolumn_get_info_by_id(inst, nullptr, id, c);
}

// The table name comes from the column's id and owner alone, so a record with just these two
// filled is enough here.
Text table_of(const QO_RASTERCOLUMN& c, RasterTable t) {
  return db_make_raster_object_name(t, c.rastercolumn_id, c.owner);
}

// Dates are kept in 32-bit columns: the low 32 bits of the server's current time are taken, and
// `out` is left untouched if the time cannot be read.
int now32(DB_INSTANCE* inst, int32_t* out) {
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  *out = int32_t(now & 0xffffffff);
  return 0;
}

// The band's window of tiles, level by level from first to last (each bound halved per
// level): one statement per level inside a user transaction, else committed runs of
// rows of at most a little over 8,192 tiles.
int tile_range(DB_INSTANCE* inst, const Text& sql, int32_t band_id, const QO_TILE_WINDOW& w, int32_t first,
               int32_t last) {
  // A bound past 32 bits would wrap into another window of tiles: refused before any statement.
  int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  if (int rc = vyr::common::db_tile_window_bounds(w, &c0, &r0, &c1, &r1)) return rc;
  OraCursor c;
  // Prepared once, then executed for each run of rows with new binds; the text does not change
  // between levels.
  if (int rc = c.prepare(inst, nullptr, sql)) return rc;
  // The walk is told whether a user transaction is open, which decides between one statement a
  // level and committed runs. The first callback writes one run, the second commits.
  return vyr::common::db_tile_levels_walk(
      first, last, c0, r0, c1, r1, !own_commit(inst),
      [&](const vyr::common::TileLevelRows& t) {
        int r = c.setInt(1, 0, band_id);
        if (r == 0) r = c.setInt(2, 0, t.level);
        if (r == 0) r = c.setInt(3, 0, t.first_row);
        if (r == 0) r = c.setInt(4, 0, t.last_row);
        if (r == 0) r = c.setInt(5, 0, t.first_col);
        if (r == 0) r = c.setInt(6, 0, t.last_col);
        if (r == 0) r = c.execute();
        // No commit here, since the walk has its own callback for that. The call is made to turn
        // "no rows" into success, so that a run holding no tiles does not look like an error to
        // the walk.
        return finish(inst, c, r, false);
      },
      [&] { return c.commit(); });
}

// Tiles are set aside by changing the sign of their band id, and the same statement brings them
// back. Bound with 7 it moves the window's tiles from band 7 to -7; bound with -7 it returns them
// to 7. Statements bound to the positive id do not see the tiles meanwhile.
Text negate_sql(const QO_RASTERCOLUMN& col) {
  return u"UPDATE " + table_of(col, RasterTable::blocks) + u" SET rasterband_id = -rasterband_id WHERE " + kWindow;
}

// The hint names the unique index of the tile table. The sign of the bound band id decides whether
// live or set-aside tiles are deleted.
Text delete_sql(const QO_RASTERCOLUMN& col) {
  const Text blk = table_of(col, RasterTable::blocks);
  return u"DELETE /*+ INDEX (" + blk + u" " + db_make_raster_blocks_uk_name(col.rastercolumn_id) + u") */ FROM " +
         blk + u" WHERE " + kWindow;
}

// The raster and band work of one export call.
class dbRasterBand {
 public:
  // Both pointers are borrowed and must outlive the object. `band` may be null for work that takes
  // its ids as arguments (list, get, maxId, max_of, column); insert, remove, range and
  // restoreTiles read through it and need a real band.
  dbRasterBand(DB_INSTANCE* inst, const QO_RASTERBAND* band) : inst_(inst), band_(band) {}
  virtual ~dbRasterBand() = default;

  // The column's record is looked up once and kept for later calls with the same id. An id of 0
  // always goes to the lookup, because the empty record also carries 0 and would otherwise pass
  // for a cached one.
  int column(int32_t id) {
    if (column_.rastercolumn_id == id && id != 0) return 0;
    return column_of(inst_, id, &column_);
  }
  // Meaningful after column(), or a method that calls it, has succeeded; before that it is an
  // empty record.
  const QO_RASTERCOLUMN& col() const { return column_; }

  // One routine for both statements, as they share most of their values. The UPDATE has 17
  // placeholders and the INSERT 18: the INSERT starts with the band id and adds cdate, while the
  // UPDATE has the id at its end, in the WHERE clause.
  int insert(bool update) {
    const QO_RASTERBAND& b = *band_;
    if (int rc = column(b.rastercolumn_id)) return rc;
    int32_t now = 0;
    if (int rc = now32(inst_, &now)) return rc;
    const Text bnd = table_of(column_, RasterTable::band);
    OraCursor c;
    int rc = c.prepare(
        inst_, nullptr,
        update ? u"UPDATE " + bnd +
                     u" SET sequence_nbr = :sequence_nbr, raster_id = :raster_id, band_flags = :band_flags, eminx = "
                     u":eminx, eminy = :eminy, emaxx = :emaxx, emaxy = :emaxy, mdate = :mdate, name = :name, "
                     u"band_width = :band_width, band_height = :band_height, band_types = :band_types, block_width = "
                     u":block_width, block_height = :block_height, block_origin_x = :block_origin_x, block_origin_y = "
                     u":block_origin_y WHERE rasterband_id = :rasterband_id"
               : u"INSERT INTO " + bnd +
                     u" (rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
                     u"name, band_width, band_height, band_types, block_width, block_height, block_origin_x, "
                     u"block_origin_y) VALUES (:rasterband_id, :sequence_nbr, :raster_id, :band_flags, :eminx, :eminy, "
                     u":emaxx, :emaxy, :cdate, :mdate, :name, :band_width, :band_height, :band_types, :block_width, "
                     u":block_height, :block_origin_x, :block_origin_y)");
    // Values are bound by a running position, so the calls below must keep the order of the
    // placeholders in both texts. After the first failure the helpers do nothing, and that first
    // status is the one that survives to the end.
    int p = 1;
    auto i = [&](int32_t v) {
      if (rc == 0) rc = c.setInt(p++, 0, v);
    };
    auto d = [&](double v) {
      if (rc == 0) rc = c.setDouble(p++, 0, v);
    };
    // Position 1 of the INSERT. In the UPDATE position 1 is sequence_nbr, and the id follows as
    // position 17.
    if (!update) i(b.rasterband_id);
    i(b.sequence_nbr);
    i(b.raster_id);
    i(b.band_flags);
    d(b.eminx);
    d(b.eminy);
    d(b.emaxx);
    d(b.emaxy);
    // An update leaves the creation date as it is; a new band gets the same time for creation and
    // modification.
    if (!update) i(now);
    i(now);
    // An empty name is stored as NULL.
    if (rc == 0) rc = c.setWString(p++, b.name[0] == 0, b.name);
    i(b.band_width);
    i(b.band_height);
    i(b.band_types);
    i(b.block_width);
    i(b.block_height);
    d(b.block_origin_x);
    d(b.block_origin_y);
    if (update) i(b.rasterband_id);
    if (rc == 0) rc = c.execute();
    // This returns before finish(), so nothing is committed. The instance's error code is looked
    // at only after a failure, since it tells of the last error and not of this statement.
    if (rc != 0 && inst_->common.xerr.dbms_code == kOraUniqueKey) return QO_RASTER_AUX_EXISTS;
    // A new band goes with the raster and the row it is made for: committed with them,
    // or rolled back with them when the row fails.
    return finish(inst_, c, rc, update && own_commit(inst_));
  }

  // When the column lookup fails `out` is not touched. On later failures it is zeroed and carries
  // just the column id.
  int get(int32_t id, int32_t band_id, QO_RASTERBAND* out) {
    if (!out) return QO_INVALID_POINTER;
    if (int rc = column(id)) return rc;
    OraCursor c;
    int rc = c.prepare(inst_, nullptr,
                       kBandSelect + table_of(column_, RasterTable::band) + u" WHERE rasterband_id = :rasterband_id");
    if (rc == 0) rc = c.setInt(1, 0, band_id);
    if (rc == 0) rc = c.execute();
    std::memset(out, 0, sizeof *out);
    out->rastercolumn_id = id;
    // No row is no band: the server must not take a zero record for one.
    if (rc == QO_NO_MORE_ROWS) return QO_RASTERBAND_NOT_OF_RASTER;
    if (rc != 0) return rc;
    read_band(c, id, out);
    return 0;
  }

  // A raster id above 0 gives that raster's bands in order of band id; 0 or less gives the bands
  // of the whole column in no set order. The array comes from malloc's family and the caller
  // releases it with free. No bands is a success with a null array and a count of 0.
  int list(int32_t id, int32_t raster_id, QO_RASTERBAND** bands, int32_t* count) {
    if (!bands || !count) return QO_INVALID_POINTER;
    *bands = nullptr;
    *count = 0;
    if (int rc = column(id)) return rc;
    OraCursor c;
    Text sql = kBandSelect + table_of(column_, RasterTable::band);
    if (raster_id > 0) sql += u" WHERE raster_id = :raster_id ORDER BY rasterband_id";
    int rc = c.prepare(inst_, nullptr, sql);
    if (rc == 0 && raster_id > 0) rc = c.setInt(1, 0, raster_id);
    if (rc == 0) rc = c.execute();
    QO_RASTERBAND* out = nullptr;
    int32_t n = 0, room = 0;
    // A successful execute already stands on the first row, so the row is read before the first
    // fetch. The loop ends with whatever status is not 0, and the check after it sorts out the
    // normal end.
    for (; rc == 0; rc = c.fetch()) {
      if (n == room) {
        // Room grows 10, 20, 40 and so on: 23 bands take three allocations and leave 17 places
        // unused.
        room = room ? room * 2 : kBandFetchRows;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated; it is still needed to free that block.
        auto* grown = static_cast<QO_RASTERBAND*>(std::realloc(out, size_t(room) * sizeof(QO_RASTERBAND)));
        if (!grown) {
          std::free(out);
          return QO_OUT_OF_MEMORY;
        }
        out = grown;
      }
      std::memset(&out[n], 0, sizeof out[n]);
      read_band(c, id, &out[n++]);
    }
    // Only the end of the rows is a good end. After any other status the partial list is dropped,
    // and the caller keeps the null and 0 set at the start.
    if (rc != QO_NO_MORE_ROWS) {
      std::free(out);
      return rc;
    }
    *bands = out;
    *count = n;
    return 0;
  }

  // The band's tiles of every level, its auxiliary objects and its row.
  int remove(bool commit) {
    const QO_RASTERBAND& b = *band_;
    if (int rc = column(b.rastercolumn_id)) return rc;
    // A band of one pixel still has its level-0 tile: it goes too.
    RasterBand grid(b);
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    // A band without a size or a block size has no tile grid to compute, so its tile deletes are
    // skipped and the rest still runs.
    if (b.band_width >= 1 && b.band_height >= 1 && b.block_width >= 1 && b.block_height >= 1) {
      if (int rc = grid.getBlockExtent(&c0, &r0, &c1, &r1)) return rc;
      // Level 0 is deleted by itself because the pyramid does not have to start at level 1: its
      // window is computed from the level where it does start.
      if (int rc = tile_range(inst_, delete_sql(column_), b.rasterband_id, QO_TILE_WINDOW{c0, r0, c1, r1}, 0, 0))
        return rc;
      // With the skip flag set the pyramid begins at level 2, so that is the level whose extent
      // must be asked for.
      const int32_t first = (b.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE) ? 2 : 1;
      const int32_t last = grid.getMaxLevel();
      // A highest level below the first one means that there is no pyramid. A band with the skip
      // flag and a highest level of 1 ends here too.
      if (first <= last) {
        // The window must be that of level `first`: tile_range takes its bounds as those of the
        // first level and derives the later levels from them.
        if (int rc = grid.getBlockExtentByLevel(first, &c0, &r0, &c1, &r1)) return rc;
        if (int rc = tile_range(inst_, delete_sql(column_), b.rasterband_id, QO_TILE_WINDOW{c0, r0, c1, r1}, first,
                                last))
          return rc;
      }
    }
    OraCursor aux;
    int rc = aux.prepare(inst_, nullptr,
                         u"DELETE FROM " + table_of(column_, RasterTable::aux) + u" WHERE rasterband_id = :rasterband_id");
    if (rc == 0) rc = aux.setInt(1, 0, b.rasterband_id);
    if (rc == 0) rc = aux.execute();
    // For this storage kind no delete is sent to the band table. The auxiliary delete is then the
    // last statement, and takes the commit.
    const bool st = db_raster_storage_kind(column_) == kRasterStRaster;
    if (st) return finish(inst_, aux, rc, commit);
    // A band without auxiliary objects is normal. Their delete is not committed here: it shares
    // the commit of the row's delete below, so the two stand or fall together.
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
    OraCursor band;
    rc = band.prepare(inst_, nullptr,
                      u"DELETE FROM " + table_of(column_, RasterTable::band) + u" WHERE rasterband_id = :rasterband_id");
    if (rc == 0) rc = band.setInt(1, 0, b.rasterband_id);
    if (rc == 0) rc = band.execute();
    return finish(inst_, band, rc, commit);
  }

  // This storage kind test matches the one in remove(): for such a column the band table is not
  // read and the answer stays 0.
  int maxId(int32_t id, int32_t* out) {
    if (!out) return QO_INVALID_POINTER;
    if (int rc = column(id)) return rc;
    *out = 0;
    if (db_raster_storage_kind(column_) == kRasterStRaster) return 0;
    return max_of(u"SELECT MAX(rasterband_id) FROM " + table_of(column_, RasterTable::band), out);
  }

  // MAX over an empty table still returns one row, holding NULL, which band_int turns into 0. If
  // no row comes at all `out` is not written, so callers set it to 0 first.
  int max_of(const Text& sql, int32_t* out) {
    OraCursor c;
    int rc = c.prepare(inst_, nullptr, sql);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return rc;
    *out = band_int(c, 1);
    return 0;
  }

  // Save, restore or delete the tiles of levels first..last in the window.
  int range(const QO_TILE_WINDOW* w, int32_t first, int32_t last, bool negate, bool live) {
    if (!w) return QO_INVALID_POINTER;
    if (int rc = column(band_->rastercolumn_id)) return rc;
    const int32_t id = live ? band_->rasterband_id : -band_->rasterband_id;
    return tile_range(inst_, negate ? negate_sql(column_) : delete_sql(column_), id, *w, first, last);
  }

  // Level 0: a live tile with a set-aside twin gives way to it, then the set-aside tiles
  // come back.
  int restoreTiles(const QO_TILE_WINDOW* w) {
    if (!w) return QO_INVALID_POINTER;
    if (int rc = column(band_->rastercolumn_id)) return rc;
    const Text blk = table_of(column_, RasterTable::blocks);
    // Alias a is the live tile and b its twin under the negative id. If band 7 has tiles (2,3) and
    // (2,4) and only (2,3) was set aside, just the live (2,3) is deleted and (2,4) stays. The
    // placeholders are the same six as in kWindow, in the same order, so tile_range can run this
    // text as well.
    const Text twins =
        u"DELETE /*+ INDEX (" + blk + u" " + db_make_raster_blocks_uk_name(column_.rastercolumn_id) + u") */ FROM " +
        blk + u" WHERE (rasterband_id, rrd_factor, row_nbr, col_nbr) IN (SELECT a.rasterband_id, a.rrd_factor, "
              u"a.row_nbr, a.col_nbr FROM " +
        blk + u" a, " + blk +
        u" b WHERE a.rasterband_id = :rasterband_id AND a.rrd_factor = :rrd_factor AND a.row_nbr >= :min_row_nbr AND "
        u"a.row_nbr <= :max_row_nbr AND a.col_nbr >= :min_col_nbr AND a.col_nbr <= :max_col_nbr AND a.rasterband_id = "
        u"-b.rasterband_id AND a.rrd_factor = b.rrd_factor AND a.row_nbr = b.row_nbr AND a.col_nbr = b.col_nbr)";
    // This pass is bound to the positive id, as it deletes live tiles; the next is bound to the
    // negative one, as it moves the tiles set aside.
    if (int rc = tile_range(inst_, twins, band_->rasterband_id, *w, 0, 0)) return rc;
    return tile_range(inst_, negate_sql(column_), -band_->rasterband_id, *w, 0, 0);
  }

 private:
  DB_INSTANCE* inst_;
  // Not owned, and null in the objects made for reads by id.
  const QO_RASTERBAND* band_;
  // Filled by column() and reused by later calls on the same object.
  QO_RASTERCOLUMN column_{};
};

// The first read of an auxiliary object reserves room by its type.
int32_t aux_reserve(int32_t type) {
  // The number is also the size of the segments in which get_object reads. It does not limit the
  // object: 12,000 bytes of type 2 can come as 5,120, 5,120 and 1,760.
  switch (type) {
    case 2: case 3: return 5120;
    case 4: return 27360;
    case 6: return 8;
    default: return 4096;
  }
}

// An object that is not there is a success with null data and a length of 0, so callers must look
// at the length and not just at the status.
int get_object(DB_INSTANCE* inst, int32_t id, int32_t raster_id, int32_t band_id, int32_t type, unsigned char** data,
               int32_t* length) {
  if (!data || !length) return QO_INVALID_POINTER;
  *data = nullptr;
  *length = 0;
  QO_RASTERCOLUMN col{};
  if (int rc = column_of(inst, id, &col)) return rc;
  // A GeoRaster column keeps these in the metadata document of the raster's row.
  if (db_raster_storage_kind(col) == kRasterGeoRaster) {
    // The color map is asked for by raster alone, the statistics by raster and band. Other types
    // are refused for this storage.
    if (type == 3) return db_geor_get_serialized_colormap(inst, col, raster_id, data, length);
    if (type == 2) return db_geor_get_serialized_stats(inst, col, raster_id, band_id, data, length);
    return QO_REDUCED_BUILD;
  }
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT object FROM " + table_of(col, RasterTable::aux) +
                         u" WHERE rasterband_id = :rasterband_id AND type = :type");
  if (rc == 0) rc = c.setInt(1, 0, band_id);
  if (rc == 0) rc = c.setInt(2, 0, type);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  std::vector<unsigned char> bytes;
  try {
    bytes.reserve(size_t(aux_reserve(type)));
    std::vector<unsigned char> part(size_t(aux_reserve(type)));
    for (;;) {
      int ind = 0;
      int32_t got = 0;
      // Nothing has been handed out yet, so a failed read leaves the caller with null and 0 and
      // nothing to free.
      if ((rc = c.getBlobSegment(1, int32_t(part.size()), &ind, &got, part.data())) != 0) return rc;
      // The loop reads until a segment brings no bytes; a NULL object ends it at once.
      if (ind == kCursorNull || got == 0) break;
      bytes.insert(bytes.end(), part.begin(), part.begin() + got);
    }
  } catch (const std::bad_alloc&) {
    // The exported functions have C linkage, so running out of memory becomes a status here
    // instead of leaving as an exception.
    return QO_OUT_OF_MEMORY;
  }
  // A stored object of zero bytes reads the same as a missing one.
  if (bytes.empty()) return 0;
  return db_band_object_hand_out(bytes, data, length);
}

int set_object(DB_INSTANCE* inst, int32_t id, int32_t raster_id, int32_t band_id, int32_t type,
               const unsigned char* data, int32_t length, bool commit) {
  // Null data is accepted when the length is 0, which stores an empty object, or negative, which
  // has its own meaning below.
  if (!data && length > 0) return QO_INVALID_POINTER;
  QO_RASTERCOLUMN col{};
  if (int rc = column_of(inst, id, &col)) return rc;
  // A GeoRaster column keeps these in the metadata document of the raster's row, where a
  // negative length takes the object out.
  if (db_raster_storage_kind(col) == kRasterGeoRaster) {
    std::unique_ptr<GeoRasterSerializedObject> editor;
    // The editor is built from the type, band and bytes, and refuses before the raster's row is
    // touched. It is owned here until the call below returns.
    if (int rc = db_geor_serialized_object(type, band_id, data, length, &editor)) return rc;
    return db_geor_set_serialized_object(inst, col, raster_id, editor.get(), commit);
  }
  // Taking an object out by a negative length is a matter of the metadata document; the auxiliary
  // table has no such operation, and size_t(length) further down needs a value of at least 0.
  if (length < 0) return QO_INVALID_PARAM_VALUE;
  const Text aux = table_of(col, RasterTable::aux);
  // The row is probed first to choose between UPDATE and INSERT, so setting an object twice
  // replaces it. The probe has its own scope, which ends before the write is prepared.
  bool exists = false;
  {
    OraCursor probe;
    int rc = probe.prepare(inst, nullptr,
                           u"SELECT rasterband_id FROM " + aux + u" WHERE rasterband_id = :rasterband_id AND type = :type");
    if (rc == 0) rc = probe.setInt(1, 0, band_id);
    if (rc == 0) rc = probe.setInt(2, 0, type);
    if (rc == 0) rc = probe.execute();
    // "No rows" is a valid answer of the probe; any other failure must not be taken for "not
    // there" and lead to an insert.
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    exists = rc == 0;
  }
  OraCursor c;
  int rc = exists ? c.prepare(inst, nullptr,
                              u"UPDATE " + aux + u" SET object = :object WHERE rasterband_id = :rasterband_id AND type = :type")
                  : c.prepare(inst, nullptr,
                              u"INSERT INTO " + aux + u" (rasterband_id, type, object) VALUES (:rasterband_id, :type, :object)");
  // The bind positions follow the chosen text: object, band, type in the UPDATE; band, type,
  // object in the INSERT.
  const int object = exists ? 1 : 3, band = exists ? 2 : 1, kind = exists ? 3 : 2;
  if (rc == 0) rc = c.setBlob(object, 0, std::span<const unsigned char>(data, size_t(length)));
  if (rc == 0) rc = c.setInt(band, 0, band_id);
  if (rc == 0) rc = c.setInt(kind, 0, type);
  if (rc == 0) rc = c.execute();
  return finish(inst, c, rc, commit);
}

}  // namespace

// The array-fetch buffer of the band statement: one array a column, `per_batch` rows
// each, carved from one block kept for the stream's query; counters of the rows fetched
// (over the batches of one execution) and handed on, and the statement's last status.
struct OraBandRows {
  // The column arrays point into this block and the statement holds their addresses, so it must
  // not be resized once they are defined.
  std::vector<unsigned char> memory;
  // `capacity` is in bytes and 0 until the memory is made; `per_batch` is in rows. `fetched` and
  // `consumed` both count from the start of the execution, not of the batch. A `status` other than
  // 0 means that no further batch may be asked for.
  int32_t capacity = 0, per_batch = 0, fetched = 0, consumed = 0, status = 0;
  // These pointers and the ones below own nothing; db_band_rows_init sets them to their places in
  // `memory`.
  int32_t *band_id = nullptr, *sequence_nbr = nullptr, *raster_id = nullptr, *band_flags = nullptr;
  double *eminx = nullptr, *eminy = nullptr, *emaxx = nullptr, *emaxy = nullptr;
  int32_t *cdate = nullptr, *mdate = nullptr, *band_width = nullptr, *band_height = nullptr;
  int32_t *block_width = nullptr, *block_height = nullptr;
  double *block_origin_x = nullptr, *block_origin_y = nullptr;
  int32_t* band_types = nullptr;
  VYRWCHAR* name = nullptr;
  // The name is the one column with a NULL indicator.
  int16_t* name_ind = nullptr;
};

namespace {

// Bytes set aside for one row over all arrays. The eleven integers take 44, the six doubles 48 and
// the name's indicator 2, which leaves 226 for the name with its terminator. A new column or a
// longer name must still fit.
constexpr int32_t kBandRowBytes = 320;
constexpr int32_t kBandNameChars = QO_RASTERBAND_NAME_LEN + 1;  // with its terminator
// Oracle's "no data found" (ORA-01403). An array fetch gives it when the rows run out, and the
// same batch may still have brought some, so it is an end and not an error.
constexpr int32_t kOraNoData = 1403;

}  // namespace

// The counters cleared; the memory made at the first call for `rows` rows a batch, and
// carved into the column arrays.
void db_band_rows_init(OraBandRows* r, int32_t rows) {
  // Clearing the counters makes the next fetchBatch execute the statement anew.
  r->fetched = r->consumed = r->status = 0;
  // The batch size is fixed by the first call and `rows` is ignored afterwards. It is at least 1,
  // since row positions are taken modulo per_batch.
  if (r->capacity == 0) {
    r->per_batch = rows > 0 ? rows : 1;
    r->capacity = r->per_batch * kBandRowBytes;
    r->memory.assign(size_t(r->capacity), 0);
  }
  const size_t n = size_t(r->per_batch);
  unsigned char* at = r->memory.data();
  // Each array gets its bytes per row times the rows of a batch. With 3 rows, band_id starts at
  // byte 0, sequence_nbr at 12, and eminx, after four integer arrays, at 48.
  const auto take = [&](auto*& column, size_t bytes) {
    column = reinterpret_cast<std::remove_reference_t<decltype(column)>>(at);
    at += bytes * n;
  };
  // The order keeps the doubles aligned for any batch size: an even number of 4-byte arrays stands
  // before each group of them, so the groups start at 16 and 72 bytes times the rows. Moving a
  // single integer array in front of a group would break this for odd sizes.
  take(r->band_id, 4), take(r->sequence_nbr, 4), take(r->raster_id, 4), take(r->band_flags, 4);
  take(r->eminx, 8), take(r->eminy, 8), take(r->emaxx, 8), take(r->emaxy, 8);
  take(r->cdate, 4), take(r->mdate, 4), take(r->band_width, 4), take(r->band_height, 4);
  take(r->block_width, 4), take(r->block_height, 4);
  take(r->block_origin_x, 8), take(r->block_origin_y, 8);
  take(r->band_types, 4);
  take(r->name, kBandNameChars * sizeof(VYRWCHAR));
  take(r->name_ind, 2);
}

// The next row of the batch into `out` (zeroed first; a NULL name stays empty).
void db_band_rows_copy(OraBandRows* r, QO_RASTERBAND* out) {
  // `consumed` runs on over the batches, so the remainder is the place in the current one: with 4
  // rows a batch, the tenth row (consumed 9) is at index 1. This holds because a batch before the
  // last is full. The caller must have made sure that a row is there.
  const size_t i = size_t(r->consumed % r->per_batch);
  *out = QO_RASTERBAND{};
  out->rasterband_id = r->band_id[i];
  out->sequence_nbr = r->sequence_nbr[i];
  out->raster_id = r->raster_id[i];
  out->band_flags = r->band_flags[i];
  out->eminx = r->eminx[i], out->eminy = r->eminy[i], out->emaxx = r->emaxx[i], out->emaxy = r->emaxy[i];
  out->cdate = r->cdate[i], out->mdate = r->mdate[i];
  out->band_width = r->band_width[i], out->band_height = r->band_height[i];
  out->block_width = r->block_width[i], out->block_height = r->block_height[i];
  out->block_origin_x = r->block_origin_x[i], out->block_origin_y = r->block_origin_y[i];
  out->band_types = r->band_types[i];
  // Names lie a fixed number of characters apart, whatever their length, so row i starts at i
  // times that number.
  if (r->name_ind[i] != OCI_IND_NULL)
    vyr::core::wcopy(out->name, QO_RASTERBAND_NAME_LEN, &r->name[i * size_t(kBandNameChars)]);
  ++r->consumed;
}

// One band statement of a fetch's rasters: `n` raster ids bound by address, each with
// the row of the fetch it came from.
struct OraRasterBandStatement {
  DB_VYA vya{};
  // Set once `vya` is initialized and before it is prepared, so that a failed prepare is cleaned
  // up too and an untouched one is not freed.
  bool made = false;
  // The number of raster ids the statement takes, fixed when it is built. Fetches with fewer rows
  // fill the rest with 0.
  int32_t n = 0;
  QO_RASTERCOLUMN column{};
  Text sql;
  // The statement reads its binds from this vector's elements: values may change between
  // executions, but the vector must not be reallocated.
  std::vector<int32_t> ids;
  // Sorted by raster id for each fetch and kept in step with `ids`; the second number leads back
  // to the row's place in the fetch.
  std::vector<std::pair<int32_t, int32_t>> items;  // raster id, row
  OraBandRows rows;
  ~OraRasterBandStatement() {
    if (made) db_vya_free(&vya);
  }
};

// Deletes where the type is complete, so that its destructor runs and frees the statement. Null
// does nothing.
void rs_raster_band_statement_free(OraRasterBandStatement* q) { delete q; }

// The band rows of all rasters of a fetch, read with one statement ordered by raster id
// and sequence number, handed to the rows of the fetch in one pass.
class VyrRasterBandQuery {
 public:
  VyrRasterBandQuery(DB_STREAM* stream, OraRasterBandStatement& q) : s_(stream), q_(q) {}

  // For n = 3 the list reads :rid1,:rid2,:rid3. The sort by raster_id is not for looks: fetchBands
  // merges the rows against its sorted items and would miss bands without it.
  void buildQuery() {
    q_.sql = kBandSelect;
    // Position 7 is just behind "SELECT " in kBandSelect.
    q_.sql.insert(7, u"/*+ NO_EXPAND */ ");
    q_.sql += table_of(q_.column, RasterTable::band) + u" WHERE raster_id IN (:rid1";
    for (int32_t j = 2; j <= q_.n; ++j) q_.sql += u",:rid" + db_raster_number(j);
    q_.sql += u") ORDER BY raster_id, sequence_nbr";
  }

  // Runs once for a statement, after buildQuery. Binds and defines are given by address, so later
  // fetches need only new values in `ids` and a new execution.
  int32_t prepareQuery() {
    db_vya_init(s_->common.instance, &q_.vya);
    q_.made = true;
    q_.vya.bind_count = q_.n;
    q_.vya.define_count = 18;
    const int32_t rc = db_vya_prepare_stmt(&q_.vya, q_.sql.c_str());
    // A positive status is a database error, whose text is recorded on the stream; a negative one
    // is already a status of this library and is passed on as it is.
    if (rc > 0) return failed(QO_DB_IO_ERROR);
    if (rc != 0) return rc;
    // Sized before the binds below take the addresses of its elements.
    q_.ids.assign(size_t(q_.n), 0);
    q_.items.assign(size_t(q_.n), {0, 0});
    // One batch holds as many band rows as there are raster ids; rasters with several bands simply
    // take more batches.
    db_band_rows_init(&q_.rows, q_.n);
    for (int32_t j = 0; j < q_.n; ++j) {
      const std::string name = ":rid" + std::to_string(j + 1);
      if (db_vya_bind_by_name(&q_.vya, name.c_str(), &q_.ids[size_t(j)], sizeof(int32_t), SQLT_INT, nullptr,
                              nullptr) != 0)
        return failed(QO_DB_IO_ERROR);
    }
    return defineBandRows();
  }

  // Each fetched row's raster id (0 for none) with its row, the rest 0; the fetched
  // ones sorted by raster id, and bound in that order.
  void matchRasters(const int32_t* ids, int32_t fetched) {
    for (int32_t j = 0; j < q_.n; ++j) q_.items[size_t(j)] = {j < fetched && ids[j] > 0 ? ids[j] : 0, j};
    // Just the fetched items are sorted: the fillers behind them hold 0 and would otherwise move
    // in among the real rows.
    std::stable_sort(q_.items.begin(), q_.items.begin() + fetched,
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int32_t j = 0; j < q_.n; ++j) q_.ids[size_t(j)] = q_.items[size_t(j)].first;
  }

  // From item `first` on: the band rows of each item's raster into the slot of its row.
  // Every row of one raster gets the whole list; the statement runs again at the next
  // fetch.
  int32_t fetchBands(int32_t first, int32_t fetched, std::vector<std::vector<QO_RASTERBAND>>* slots) {
    QO_RASTERBAND band{};
    for (int32_t a = first; a < fetched; ++a) {
      const auto [id, row] = q_.items[size_t(a)];
      std::vector<QO_RASTERBAND>& slot = (*slots)[size_t(row)];
      // The rows of this raster were used up by the item before, so its finished list is copied.
      // Equal ids stand next to each other after the sort.
      if (a > first && q_.items[size_t(a - 1)].first == id) {
        slot = (*slots)[size_t(q_.items[size_t(a - 1)].second)];
        continue;
      }
      for (;;) {
        bool more = false;
        if (int32_t rc = peek(&more)) return rc;
        if (!more) break;
        const int32_t next_id = q_.rows.raster_id[size_t(q_.rows.consumed % q_.rows.per_batch)];
        // The row belongs to a later item, so it is left unconsumed.
        if (next_id > id) break;
        // Copying is also what moves on to the next row. It therefore comes before the test for a
        // smaller id, or the loop would stand on the same row forever.
        db_band_rows_copy(&q_.rows, &band);
        // A raster no item names is passed over.
        if (next_id < id) continue;
        band.rastercolumn_id = q_.column.rastercolumn_id;
        slot.push_back(band);
      }
    }
    // Rows left behind the last item are dropped. With both counters at 0 the next call executes
    // the statement again, with the ids bound by then.
    q_.rows.fetched = q_.rows.consumed = q_.rows.status = 0;
    return 0;
  }

  // The next rows of the execution, executed at its first batch: the rows it added.
  int32_t fetchBatch(int32_t* added) {
    OraBandRows& r = q_.rows;
    // Both counters at 0 mark a statement not yet executed for this fetch. An execution that finds
    // nothing also leaves them at 0, but its "no data" status keeps peek() from coming back here.
    const bool start = r.fetched == 0 && r.consumed == 0;
    const int32_t rc = start ? db_vya_execute(&q_.vya, r.per_batch) : db_vya_fetch(&q_.vya, r.per_batch);
    if (rc != 0 && rc != kOraNoData) return failed(rc);
    *added = int32_t(q_.vya.row_count) - r.fetched;
    // The row count covers the whole execution: with 4 rows a batch and 6 in the result it reads
    // 4, then 6, so the second batch added 2.
    r.fetched = int32_t(q_.vya.row_count);
    r.status = rc;
    return 0;
  }

  int32_t defineBandRows() {
    OraBandRows& r = q_.rows;
    struct Define {
      void* at;
      int32_t size;
      uint16_t type;
      void* ind;
    };
    // The entries stand in the order of the columns of kBandSelect; entry k is defined as position
    // k + 1.
    const Define defines[18] = {
        {r.band_id, 4, SQLT_INT, nullptr},        {r.sequence_nbr, 4, SQLT_INT, nullptr},
        {r.raster_id, 4, SQLT_INT, nullptr},      {r.band_flags, 4, SQLT_INT, nullptr},
        {r.eminx, 8, SQLT_FLT, nullptr},          {r.eminy, 8, SQLT_FLT, nullptr},
        {r.emaxx, 8, SQLT_FLT, nullptr},          {r.emaxy, 8, SQLT_FLT, nullptr},
        {r.cdate, 4, SQLT_INT, nullptr},          {r.mdate, 4, SQLT_INT, nullptr},
        {r.band_width, 4, SQLT_INT, nullptr},     {r.band_height, 4, SQLT_INT, nullptr},
        {r.block_width, 4, SQLT_INT, nullptr},    {r.block_height, 4, SQLT_INT, nullptr},
        {r.block_origin_x, 8, SQLT_FLT, nullptr}, {r.block_origin_y, 8, SQLT_FLT, nullptr},
        {r.band_types, 4, SQLT_INT, nullptr},     {r.name, kBandNameChars * int32_t(sizeof(VYRWCHAR)), SQLT_STR, r.name_ind},
    };
    for (int k = 0; k < 18; ++k)
      if (db_vya_define_by_pos(&q_.vya, k + 1, defines[k].at, defines[k].size, defines[k].type, defines[k].ind, nullptr,
                               nullptr) != 0)
        return failed(QO_DB_IO_ERROR);
    return 0;
  }

 private:
  // Whether a row is there to take: one left of the batch, or one a new batch brings.
  int32_t peek(bool* more) {
    OraBandRows& r = q_.rows;
    *more = r.consumed < r.fetched;
    // A new batch overwrites the arrays, so it is asked for once the current one is used up, and
    // not after the end of the data was reported.
    if (*more || r.status != 0) return 0;
    int32_t added = 0;
    if (int32_t rc = fetchBatch(&added)) return rc;
    *more = added > 0;
    return 0;
  }
  // Puts the database's error on the stream and in the log. A positive code is an Oracle error and
  // is mapped to a status; other values are returned unchanged.
  int32_t failed(int32_t rc) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &q_.vya);
    db_stream_set_dbms_error(s_, &e);
    MUB_print_vyrerr(s_->common.instance->common.log, VYR_LOG_ERROR, "dbRasterBandQuery::getBands(): %U\n",
                     e.message);
    return rc > 0 ? db_map_execute_error(s_->common.instance, rc) : rc;
  }

  DB_STREAM* s_;
  OraRasterBandStatement& q_;
};

int32_t rs_raster_fetched_block_bands(DB_STREAM* s, const int32_t* ids, int32_t rows, int32_t n,
                                      OraRasterBandStatementPtr* statement,
                                      std::vector<std::vector<QO_RASTERBAND>>* slots) {
  try {
    // The statement has n places for raster ids, so no more rows than that can be matched.
    rows = std::clamp<int32_t>(rows, 0, n);
    // One list for each row, empty until its bands are found; a row without a raster keeps it so.
    slots->assign(size_t(rows), {});
    bool any = false;
    for (int32_t j = 0; j < rows; ++j) any = any || ids[j] > 0;
    // Nothing to look up, so the statement is neither built nor executed.
    if (!any) return 0;
    // Built at the first fetch that has a raster and kept by the caller for the later ones.
    if (!*statement) {
      statement->reset(new OraRasterBandStatement());
      OraRasterBandStatement& q = **statement;
      q.n = n;
      int32_t rc = DB_rastercolumn_get_info_by_id(s->common.instance, s, s->raster.column_id, &q.column);
      // The record is kept beyond this call, and what is read from it later is just the column's
      // id and owner.
      q.column.coordref = nullptr;
      VyrRasterBandQuery query(s, q);
      if (rc == 0) query.buildQuery();
      if (rc == 0) rc = query.prepareQuery();
      if (rc) {
        // A half-prepared statement is not kept: the next call would take it for a ready one.
        statement->reset();
        return rc;
      }
    }
    // The object itself holds no state of the fetch; that lives in the statement, so a new one for
    // each call costs nothing.
    VyrRasterBandQuery query(s, **statement);
    query.matchRasters(ids, rows);
    int32_t first = 0;
    while (first < rows && (**statement).items[size_t(first)].first == 0) ++first;
    const int32_t rc = query.fetchBands(first, rows, slots);
    // The caller gets the lists of all rows or none, so a failed read is not mistaken for rasters
    // with few bands.
    if (rc) slots->clear();
    return rc;
  } catch (const std::bad_alloc&) {
    slots->clear();
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_raster_def_insert(DB_INSTANCE* inst, const QO_RASTER* raster) {
  if (!inst) return QO_INVALID_POINTER;
  if (!raster) return QO_INVALID_POINTER;
  QO_RASTERCOLUMN col{};
  int rc = column_of(inst, raster->rastercolumn_id, &col);
  if (rc == 0) {
    OraCursor c;
    rc = c.prepare(inst, nullptr,
                   u"INSERT INTO " + table_of(col, RasterTable::raster) +
                       u" (raster_id, description) VALUES (:raster_id, :description)");
    if (rc == 0) rc = c.setInt(1, 0, raster->raster_id);
    // An empty description is stored as NULL, and reading turns NULL back into an empty one.
    if (rc == 0) rc = c.setWString(2, raster->description[0] == 0, raster->description);
    if (rc == 0) rc = c.execute();
    if (rc != 0 && inst->common.xerr.dbms_code == kOraUniqueKey) return QO_RASTER_EXISTS;
    // The raster is made for a row (or a request) whose work is committed or rolled
    // back as one: a commit here would keep a half raster of a row that then fails.
    rc = finish(inst, c, rc, false);
  }
  return db_raster_export_result(inst, "DB_raster_def_insert", rc);
}

// The caller's record is written only when the row was found; a missing row has a status of its
// own.
int DB_raster_get_info_by_id(DB_INSTANCE* inst, void*, int32_t rastercolumn_id, int32_t raster_id, QO_RASTER* raster) {
  if (!inst) return QO_INVALID_POINTER;
  if (!raster) return QO_INVALID_POINTER;
  QO_RASTERCOLUMN col{};
  int rc = column_of(inst, rastercolumn_id, &col);
  if (rc == 0) {
    OraCursor c;
    rc = c.prepare(inst, nullptr,
                   u"SELECT raster_id, description FROM " + table_of(col, RasterTable::raster) +
                       u" WHERE raster_id = :raster_id");
    if (rc == 0) rc = c.setInt(1, 0, raster_id);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = QO_RASTER_ROW_NOEXIST;
    if (rc == 0) {
      raster->raster_id = band_int(c, 1);
      int ind = 0;
      if (c.getWString(2, &ind, raster->description, QO_RASTER_DESCRIPTION_LEN) != 0 || ind == kCursorNull)
        raster->description[0] = 0;
      raster->rastercolumn_id = rastercolumn_id;
    }
  }
  return db_raster_export_result(inst, "DB_raster_get_info_by_id", rc);
}

int DB_raster_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t commit) {
  if (!inst) return QO_INVALID_POINTER;
  // Tiles still buffered for the raster go first, so that none is written after it is gone;
  // the delete runs even when they fail to go.
  const int sent = db_raster_send_session_tiles(inst);
  dbRasterBand reader(inst, nullptr);
  QO_RASTERBAND* bands = nullptr;
  int32_t count = 0;
  int rc = reader.list(rastercolumn_id, raster_id, &bands, &count);
  // Stops at the first band that fails, and the raster's row is then kept. Outside a user
  // transaction each band is committed by itself, whatever the `commit` argument says.
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    dbRasterBand band(inst, &bands[i]);
    rc = band.remove(own_commit(inst));
  }
  std::free(bands);
  if (rc == 0) {
    OraCursor c;
    // The raster's row goes after its bands. The column's record was loaded by list() above.
    rc = c.prepare(inst, nullptr,
                   u"DELETE FROM " + table_of(reader.col(), RasterTable::raster) + u" WHERE raster_id = :raster_id");
    if (rc == 0) rc = c.setInt(1, 0, raster_id);
    if (rc == 0) rc = c.execute();
    // The caller's flag never commits a user transaction.
    rc = finish(inst, c, rc, commit != 0 && own_commit(inst));
  }
  // A failed delete is reported first; trouble in sending the buffered tiles is reported when the
  // delete itself went well.
  return db_raster_export_result(inst, "DB_raster_def_delete", rc ? rc : sent);
}

int DB_raster_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (!max_id) return QO_INVALID_POINTER;
  dbRasterBand op(inst, nullptr);
  int rc = op.column(rastercolumn_id);
  if (rc == 0) {
    const QO_RASTERCOLUMN& c = op.col();
    // Oracle reaches an attribute of an object column only through a table alias, hence the "t"
    // used in the queries below.
    const Text user_table = Text(c.owner) + u"." + Text(c.table_name) + u" t";
    const int32_t kind = db_raster_storage_kind(c);
    *max_id = 0;
    // Two storage kinds keep the raster id inside the column's value in the user's table, so the
    // highest is looked for there; otherwise it is in the raster table. No rasters gives 0.
    rc = op.max_of(kind == kRasterGeoRaster   ? u"SELECT MAX(t." + Text(c.column_name) + u".rasterid) FROM " + user_table
                   : kind == kRasterStRaster ? u"SELECT MAX(t." + Text(c.column_name) + u".raster_id) FROM " + user_table
                                              : u"SELECT MAX(raster_id) FROM " + table_of(c, RasterTable::raster),
                   max_id);
  }
  return db_raster_export_result(inst, "DB_raster_get_max_id", rc);
}

int DB_rasterband_def_insert(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst) return QO_INVALID_POINTER;
  if (!band) return QO_INVALID_POINTER;
  dbRasterBand op(inst, band);
  // A new band is not committed here, even without a user transaction; the caller ends that work.
  return db_raster_export_result(inst, "DB_rasterband_def_insert", op.insert(false));
}

int DB_rasterband_def_update(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst) return QO_INVALID_POINTER;
  if (!band) return QO_INVALID_POINTER;
  dbRasterBand op(inst, band);
  // Unlike the insert, an update commits by itself when no user transaction is open.
  return db_raster_export_result(inst, "DB_rasterband_def_update", op.insert(true));
}

int DB_rasterband_def_delete(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst) return QO_INVALID_POINTER;
  if (!band) return QO_INVALID_POINTER;
  dbRasterBand op(inst, band);
  // As for the raster: the band's buffered tiles go before it does.
  const int sent = db_raster_send_session_tiles(inst);
  const int rc = op.remove(own_commit(inst));
  return db_raster_export_result(inst, "DB_rasterband_def_delete", rc ? rc : sent);
}

int DB_rasterband_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  if (!inst) return QO_INVALID_POINTER;
  dbRasterBand op(inst, nullptr);
  return db_raster_export_result(inst, "DB_rasterband_get_max_id", op.maxId(rastercolumn_id, max_id));
}

int DB_rasterband_get_info_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                 QO_RASTERBAND* band) {
  if (!inst) return QO_INVALID_POINTER;
  dbRasterBand op(inst, nullptr);
  return db_raster_export_result(inst, "DB_rasterband_get_info_by_id", op.get(rastercolumn_id, rasterband_id, band));
}

int DB_rasterband_get_info_list(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, QO_RASTERBAND** bands,
                                int32_t* count) {
  if (!inst) return QO_INVALID_POINTER;
  dbRasterBand op(inst, nullptr);
  // The caller frees the array.
  return db_raster_export_result(inst, "DB_rasterband_get_info_list", op.list(rastercolumn_id, raster_id, bands, count));
}

int DB_rasterband_save_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                               int32_t first_level, int32_t last_level) {
  if (!inst) return QO_INVALID_POINTER;
  if (!band) return QO_INVALID_POINTER;
  dbRasterBand op(inst, band);
  // Tiles still buffered would not be set aside and could be written later over the saved state,
  // so the save does not start when they cannot be sent.
  if (int rc = db_raster_send_session_tiles(inst)) return db_raster_export_result(inst, "DB_rasterband_save_pyramid", rc);
  return db_raster_export_result(inst, "DB_rasterband_save_pyramid",
                                 op.range(window, first_level, last_level, true, true));
}

int DB_rasterband_restore_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                  int32_t first_level, int32_t last_level) {
  if (!inst) return QO_INVALID_POINTER;
  if (!band) return QO_INVALID_POINTER;
  dbRasterBand op(inst, band);
  // An undo: it runs even when the buffered tiles fail to go.
  const int sent = db_raster_send_session_tiles(inst);
  // Moves the set-aside tiles back by changing their sign. Live tiles are not removed first, as
  // DB_rasterband_restore_tiles does for level 0.
  const int rc = op.range(window, first_level, last_level, true, false);
  return db_raster_export_result(inst, "DB_rasterband_restore_pyramid", rc ? rc : sent);
}

int DB_rasterband_delete_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                 int32_t first_level, int32_t last_level, int32_t current) {
  if (!inst) return QO_INVALID_POINTER;
  if (!band) return QO_INVALID_POINTER;
  dbRasterBand op(inst, band);
  if (int rc = db_raster_send_session_tiles(inst)) return db_raster_export_result(inst, "DB_rasterband_delete_pyramid", rc);
  // A nonzero `current` deletes the live tiles; 0 deletes the ones set aside, which ends the
  // chance to restore them.
  return db_raster_export_result(inst, "DB_rasterband_delete_pyramid",
                                 op.range(window, first_level, last_level, false, current != 0));
}

int DB_rasterband_restore_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  if (!inst) return QO_INVALID_POINTER;
  if (!band) return QO_INVALID_POINTER;
  dbRasterBand op(inst, band);
  // An undo: it runs even when the buffered tiles fail to go.
  const int sent = db_raster_send_session_tiles(inst);
  const int rc = op.restoreTiles(window);
  return db_raster_export_result(inst, "DB_rasterband_restore_tiles", rc ? rc : sent);
}

int DB_rasterband_delete_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  if (!inst) return QO_INVALID_POINTER;
  if (!band) return QO_INVALID_POINTER;
  dbRasterBand op(inst, band);
  if (int rc = db_raster_send_session_tiles(inst)) return db_raster_export_result(inst, "DB_rasterband_delete_tiles", rc);
  // Level 0 and live tiles alone: the pyramid and the tiles set aside stay.
  return db_raster_export_result(inst, "DB_rasterband_delete_tiles", op.range(window, 0, 0, false, true));
}

int DB_rasterband_get_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t rasterband_id,
                                        int32_t type, unsigned char** data, int32_t* length) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = get_object(inst, rastercolumn_id, raster_id, rasterband_id, type, data, length);
  if (rc != 0 && data) {
    std::free(*data);
    *data = nullptr;
  }
  return db_raster_export_result(inst, "DB_rasterband_get_serialized_object", rc);
}

int DB_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t rasterband_id,
                                        int32_t type, const unsigned char* data, int32_t length, int32_t commit) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_rasterband_set_serialized_object",
                                 set_object(inst, rastercolumn_id, raster_id, rasterband_id, type, data, length,
                                            commit != 0 && own_commit(inst)));
}

}  // extern "C"
