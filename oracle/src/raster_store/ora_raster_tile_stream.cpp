// Tiles through a stream, block-table storage: the tile query of the server's raster query
// object (bands, level, window and order from its constraint, rows and columns handed out
// relative to its origins), pixel reads of one band, level and window, tile inserts with
// their 4-byte length prefix (short ones buffered and sent as a batch) and conflict tiles
// set aside for a later restore or delete. Every statement is prepared once a stream.
#include "raster_store/ora_raster_stream_calls.h"
#include "raster_store/ora_tile_stream_parts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "raster_store/ora_geor_query.h"
#include "raster_store/ora_raster_column.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/errlog.h"
#include "vyr/core/raster.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// What a buffered batch may hold: four times the stream's raster buffer.
constexpr int32_t kTsDefaultTileBuffer = 1048576;
constexpr int32_t kTsMaxTilesPerBatch = 250;

int32_t ts_tile_buffer_setting(const DB_STREAM* s) {
  return s->settings.rasterbufsize > 0 ? s->settings.rasterbufsize : kTsDefaultTileBuffer;
}

// -294 when one row of `fixed` bytes and a tile slot does not fit the raster buffer.
int ts_check_row_fits(const DB_STREAM* s, int32_t tile_size, int32_t fixed) {
  if (tile_size < 0) return QO_INVALID_PARAM_VALUE;
  if (int64_t(tile_size) + fixed > int64_t(ts_tile_buffer_setting(s))) return QO_ROW_TOO_LARGE;
  return 0;
}

// The stream's raster column record and its blocks table (a GeoRaster column's raster
// data table); -226 without a column. An ST_Raster column keeps its tiles in a blocks
// table of the same form, but its bands in its values: only a read that joins the band
// table (`with_bands`) is refused for it (-83). A GeoRaster column's tiles are refused
// where `geor` is not set.
int ts_tile_column(DB_STREAM* s, OraTileStream& t, bool with_bands = false, bool geor = false) {
  const int32_t id = s->raster.column_id;
  if (id <= 0) return QO_NO_RASTER_COLUMN;
  if (t.column_id != id) {
    QO_RASTERCOLUMN c{};
    if (int rc = DB_rastercolumn_get_info_by_id(s->common.instance, s, id, &c)) return rc;
    c.coordref = nullptr;
    t.column = c;
    t.column_id = id;
    t.blocks_table = db_make_raster_object_name(
        db_raster_storage_kind(c) == kRasterGeoRaster ? RasterTable::data : RasterTable::blocks, id, c.owner);
    t.insert_ready = t.conflict_ready = t.pixel_ready = t.query_ready = false;
    t.tile_sql.clear();
  }
  const int32_t kind = db_raster_storage_kind(t.column);
  if ((kind == kRasterGeoRaster && !geor) || (kind == kRasterStRaster && with_bands)) return QO_FUNCTION_NOT_SUPPORTED;
  return 0;
}

bool ts_geor(const OraTileStream& t) { return db_raster_storage_kind(t.column) == kRasterGeoRaster; }
bool ts_st(const OraTileStream& t) { return db_raster_storage_kind(t.column) == kRasterStRaster; }

// The raster a GeoRaster pixel read works on: the stream's last value of this column;
// -113 when the stream has none.
int ts_geor_raster(DB_STREAM* s, const OraTileStream& t, const char* name, int32_t* raster_id) {
  *raster_id = t.value_column_id == t.column_id ? t.value_raster_id : 0;
  if (*raster_id != 0) return 0;
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "%s(): the stream holds no GeoRaster value\n",
                   name);
  return QO_NOT_SET_UP;
}

// The export's end: a DBMS failure becomes the stream's extended error and is printed
// under the export's name.
int ts_tile_result(DB_STREAM* s, const char* name, int rc) {
  DB_INSTANCE* inst = s->common.instance;
  if (rc == QO_DB_IO_ERROR && inst) s->common.xerr = inst->common.xerr;
  return db_raster_export_result(inst, name, rc);
}

}  // namespace

// The bands a tile query asks for: "AND <column> = :<column> " for one, "AND (<column> IN
// (:<column>1, :<column>2, ...)) " for several, nothing for none.
Text band_condition(const Text& column, int32_t bands) {
  if (bands == 1) return u"AND " + column + u" = :" + column + u" ";
  if (bands < 1) return Text();
  Text sql = u"AND (" + column + u" IN (";
  for (int32_t i = 0; i < bands; ++i) sql += (i ? u", :" : u":") + column + db_raster_number(i + 1);
  return sql + u")) ";
}

// A constraint's window and tile order, over the names a tile text gives the block row,
// the block column and the band.
Text ts_window_and_order(const QO_RASTERCONSTRAINT& c, const Text& row, const Text& col, const Text& band) {
  Text sql;
  if (c.has_window)
    sql += u" AND (" + row + u" >= :miny AND " + row + u" <= :maxy AND " + col + u" >= :minx AND " + col +
           u" <= :maxx)";
  if (c.order == 1)
    sql += u" ORDER BY " + row + u", " + col + u", " + band;
  else if (c.order != -1)
    sql += u" ORDER BY " + band + u", " + row + u", " + col;
  return sql;
}

namespace {

// The binary tile SELECT of a constraint. The band placeholders are numbered by their
// place, so a text kept for a constraint of the same shape binds other band numbers too.
Text ts_tile_query_text(const OraTileStream& t) {
  const QO_RASTERCONSTRAINT& c = *t.constraint;
  const Text band = db_make_raster_object_name(RasterTable::band, t.column_id, t.column.owner);
  Text sql = u"SELECT /*+ USE_NL (blk bnd) INDEX (" + t.blocks_table + u" " +
             db_make_raster_blocks_uk_name(t.column_id) +
             u") */ blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, block_width*block_height, block_data "
             u"FROM " +
             band + u" bnd, " + t.blocks_table +
             u" blk WHERE bnd.rasterband_id = blk.rasterband_id AND raster_id = :raster_id ";
  sql += band_condition(u"sequence_nbr", c.band_count);
  sql += u"AND rrd_factor = :rrd_factor";
  return sql + ts_window_and_order(c, u"row_nbr", u"col_nbr", u"sequence_nbr");
}

// The ST_Raster tile SELECT over the column's blocks table for the band ids `ids` of the
// current raster: one band of a one-band constraint compares, any other number goes in
// a list whose placeholders are numbered from 0.
Text ts_st_tile_query_text(const OraTileStream& t, size_t ids) {
  const QO_RASTERCONSTRAINT& c = *t.constraint;
  Text sql = u"SELECT /* NO_EXPAND INDEX (" + t.blocks_table + u" " + db_make_raster_blocks_uk_name(t.column_id) +
             u") */ rasterband_id, row_nbr, col_nbr, block_data FROM " + t.blocks_table + u" WHERE ";
  if (c.band_count == 1) {
    sql += u"rasterband_id = :rasterband_id ";
  } else {
    sql += u"(rasterband_id IN (";
    for (size_t i = 0; i < ids; ++i) sql += (i ? u", :rasterband_id" : u":rasterband_id") + db_raster_number(int64_t(i));
    sql += u")) ";
  }
  sql += u" AND rrd_factor = :rrd_factor";
  return sql + ts_window_and_order(c, u"row_nbr", u"col_nbr", u"rasterband_id");
}

// The tile query of an ST_Raster column's raster over the column's blocks table, made
// again for each raster from the bands its fetched row holds: every band for a
// constraint without bands, else those whose sequence numbers it names (a band the
// raster lacks is left out, not left unbound). No band to read leaves the query unbuilt:
// the raster has no tiles. -235 for a raster no row of the stream's current fetch holds.
class ST_RasterTileQuery {
 public:
  ST_RasterTileQuery(DB_STREAM* stream, OraTileStream& tiles) : s_(stream), t_(tiles) {}
  int resetQuery(int32_t raster_id) {
    t_.st_built = false;
    t_.st_band_ids.clear();
    const std::vector<QO_RASTERBAND>* bands = db_stream_fetched_raster_bands(s_, raster_id);
    if (!bands || bands->empty()) {
      MUB_print_vyrerr(s_->common.instance->common.log, VYR_LOG_ERROR,
                       "ST_RasterTileQuery::resetQuery(): raster %d is not among the fetched rows\n", raster_id);
      return QO_RASTER_NOEXIST;
    }
    const QO_RASTERCONSTRAINT& c = *t_.constraint;
    if (c.band_count <= 0) {
      for (const QO_RASTERBAND& b : *bands) t_.st_band_ids.push_back(b.rasterband_id);
    } else {
      for (int32_t i = 0; i < c.band_count; ++i)
        for (const QO_RASTERBAND& b : *bands)
          if (b.sequence_nbr == c.bands[i]) {
            t_.st_band_ids.push_back(b.rasterband_id);
            break;
          }
    }
    const QO_RASTERBAND& first = bands->front();
    t_.raster_band_types = first.band_types;
    t_.raster_pixels = first.block_width * first.block_height;
    if (t_.st_band_ids.empty()) return 0;
    buildQuery();
    return prepareQuery();
  }
  void buildQuery() { t_.tile_sql = ts_st_tile_query_text(t_, t_.st_band_ids.size()); }
  // The band ids, the level and the window bound; the statement runs at the raster's
  // first tile.
  int prepareQuery() {
    if (int rc = t_.tile_query.prepare(s_->common.instance, s_, t_.tile_sql)) return rc;
    const QO_RASTERCONSTRAINT& c = *t_.constraint;
    OraCursor& q = t_.tile_query;
    int pos = 1, rc = 0;
    for (int32_t id : t_.st_band_ids)
      if (rc == 0) rc = q.setInt(pos++, 0, id);
    if (rc == 0) rc = q.setInt(pos++, 0, c.level);
    if (c.has_window) {
      const int32_t window[] = {c.window[1], c.window[3], c.window[0], c.window[2]};
      for (int32_t v : window)
        if (rc == 0) rc = q.setInt(pos++, 0, v);
    }
    if (rc == 0) t_.st_built = true;
    return rc;
  }

 private:
  DB_STREAM* s_;
  OraTileStream& t_;
};

/// The tile query of a raster in block tables: the band and block tables joined, bands,
// level, window and order from the stream's constraint. The text stays with the stream
// while constraints of one shape follow each other.
class VyrRasterTileQuery {
 public:
  VyrRasterTileQuery(DB_STREAM* stream, OraTileStream& tiles) : s_(stream), t_(tiles) {}
  void buildQuery() {
    reuseStatement = !t_.tile_sql.empty();
    if (!reuseStatement) t_.tile_sql = ts_tile_query_text(t_);
  }
  // The raster, band and window values are bound as each raster's tiles are first asked for.
  int prepareQuery() {
    t_.query_ready = false;
    if (int rc = t_.tile_query.prepare(s_->common.instance, s_, t_.tile_sql)) return rc;
    t_.current_raster_id = 0;
    t_.tiles_fetched = 0;
    t_.query_ready = true;
    return 0;
  }
  bool reuseStatement = false;

 private:
  DB_STREAM* s_;
  OraTileStream& t_;
};

int ts_send_batch(DB_STREAM* s, OraTileStream& t);

int ts_send_session_tiles(DB_STREAM* s) { return db_raster_send_session_tiles(s->common.instance); }

int ts_init_query(DB_STREAM* s) {
  if (s->raster.position < 0) return QO_NO_RASTER_COLUMN;
  OraTileStream* tp = db_stream_tiles(s);
  if (!tp) return QO_OUT_OF_MEMORY;
  OraTileStream& t = *tp;
  if (int rc = ts_tile_column(s, t, false, true)) return rc;
  if (!t.constraint) return QO_NOT_SET_UP;
  const QO_RASTERCONSTRAINT& c = *t.constraint;
  if (c.band_count > 0 && !c.bands) return QO_INVALID_POINTER;
  if (ts_st(t)) {
    // The statement is made for each raster, when its first tile is asked for.
    if (int rc = ts_check_row_fits(s, t.tile_size, kStTileQueryRowOverhead)) return rc;
    if (int rc = ts_send_session_tiles(s)) return rc;
    t.tile_sql.clear();
    t.st_built = false;
    t.current_raster_id = 0;
    t.tiles_fetched = 0;
    t.query_ready = true;
    return 0;
  }
  const bool geor = ts_geor(t);
  if (int rc = ts_check_row_fits(s, t.tile_size, geor ? kGeorTileQueryRowOverhead : kTileQueryRowOverhead)) return rc;
  if (int rc = ts_send_session_tiles(s)) return rc;
  if (geor) {
    GeoRasterTileQuery q(s, t);
    q.buildQuery(db_geor_tile_table(t));
    return q.prepareQuery();
  }
  VyrRasterTileQuery q(s, t);
  q.buildQuery();
  return q.prepareQuery();
}

int ts_bind_tile_query(OraTileStream& t, int32_t raster_id) {
  const QO_RASTERCONSTRAINT& c = *t.constraint;
  OraCursor& q = t.tile_query;
  int pos = 1;
  int rc = q.setInt(pos++, 0, raster_id);
  for (int32_t b = 0; rc == 0 && b < c.band_count; ++b) rc = q.setInt(pos++, 0, c.bands[b]);
  if (rc == 0) rc = q.setInt(pos++, 0, c.level);
  if (c.has_window) {
    const int32_t window[] = {c.window[1], c.window[3], c.window[0], c.window[2]};
    for (int32_t v : window)
      if (rc == 0) rc = q.setInt(pos++, 0, v);
  }
  return rc;
}

}  // namespace

int ts_int_column(OraCursor& c, int col, int32_t* v) {
  int ind = 0;
  *v = 0;
  return c.getInt(col, &ind, v);
}

// The current row's block as stored; -294 above `most` bytes (none when 0).
int ts_read_bytes(OraCursor& c, int col, int64_t most, OraTileStream& t) {
  t.block.clear();
  unsigned char piece[8192];
  for (;;) {
    int ind = 0;
    int32_t got = 0;
    if (int rc = c.getBlobSegment(col, int32_t(sizeof piece), &ind, &got, piece)) return rc;
    if (ind == vyr::common::kCursorNull || got <= 0) break;
    t.block.insert(t.block.end(), piece, piece + got);
  }
  if (most > 0 && int64_t(t.block.size()) > most) return QO_ROW_TOO_LARGE;
  return 0;
}

namespace {

// The current row's block: its payload behind the prefix. -294 for a block above the
// tile size asked for, -295 for one that does not match its prefix.
int ts_read_block(OraCursor& c, int col, int32_t tile_size, OraTileStream& t, const unsigned char** data,
               int32_t* length) {
  if (int rc = ts_read_bytes(c, col, tile_size > 0 ? int64_t(tile_size) + 4 : 0, t)) return rc;
  if (int rc = vyr::common::db_tile_payload_length(t.block.data(), int64_t(t.block.size()), length)) return rc;
  *data = t.block.data() + 4;
  return 0;
}

/// The pixel data of one band, level and window of a raster in block tables, block by
// block. The statement stays prepared for the stream; the window is bound at the first
// block.
class VyrTileDataQuery {
 public:
  VyrTileDataQuery(DB_STREAM* stream, OraTileStream& tiles) : s_(stream), t_(tiles) {}
  int queryPixelData(int32_t) {
    if (t_.pixel_ready && t_.pixel_table == t_.blocks_table) return 0;
    t_.pixel_ready = false;
    if (int rc = t_.pixel_query.prepare(
            s_->common.instance, s_,
            u"SELECT /*+ FIRST_ROWS(4) */ row_nbr, col_nbr, block_data FROM " + t_.blocks_table +
                u" WHERE rasterband_id = :rasterband_id AND rrd_factor = :rrd_factor AND row_nbr >= :miny AND "
                u"row_nbr <= :maxy AND col_nbr >= :minx AND col_nbr <= :maxx ORDER BY row_nbr, col_nbr"))
      return rc;
    t_.pixel_table = t_.blocks_table;
    t_.pixel_ready = true;
    return 0;
  }
  int bindWindow(OraCursor& c) {
    const int32_t values[] = {t_.pixel_band, t_.pixel_level, t_.first_row, t_.last_row, t_.first_col, t_.last_col};
    int rc = 0;
    for (int i = 0; rc == 0 && i < 6; ++i) rc = c.setInt(i + 1, 0, values[i]);
    return rc;
  }
  // The next block, without its length prefix; level-0 blocks relative to the origins.
  int next(QO_PIXELBLOCK_DATA* block) {
    OraCursor& c = t_.pixel_query;
    int rc = 0;
    if (t_.pixels_fetched == 0) {
      if ((rc = bindWindow(c)) == 0) rc = c.executeCount(nullptr);
    } else {
      rc = c.fetch();
    }
    if (rc) {
      t_.pixels_fetched = 0;
      return rc;
    }
    ++t_.pixels_fetched;
    int32_t row = 0, column = 0;
    if ((rc = ts_int_column(c, 1, &row)) || (rc = ts_int_column(c, 2, &column))) return rc;
    if (t_.pixel_level == 0) row -= t_.pixel_row_origin, column -= t_.pixel_col_origin;
    if ((rc = ts_read_block(c, 3, t_.pixel_tile_size, t_, &block->data, &block->length))) return rc;
    block->row = row;
    block->column = column;
    return 0;
  }

 private:
  DB_STREAM* s_;
  OraTileStream& t_;
};

int ts_fetch_tile(DB_STREAM* s, int32_t raster_id, QO_RASTERTILE* tile) {
  OraTileStream* tp = s->tiles;
  if (!tp || !tp->query_ready) return s->raster.position < 0 ? QO_NO_RASTER_COLUMN : QO_NOT_SET_UP;
  OraTileStream& t = *tp;
  const bool st = ts_st(t);
  if (raster_id != t.current_raster_id) {
    t.current_raster_id = raster_id;
    t.tiles_fetched = 0;
    if (st)
      if (int rc = ST_RasterTileQuery(s, t).resetQuery(raster_id)) {
        t.current_raster_id = 0;
        return rc;
      }
    if (ts_geor(t))
      if (int rc = GeoRasterTileQuery(s, t).resetQuery(raster_id)) {
        t.current_raster_id = 0;
        return rc;
      }
  }
  int rc = 0;
  if (st && !t.st_built) return QO_NO_MORE_ROWS;
  if (st && t.tiles_fetched == 0) {
    rc = t.tile_query.executeCount(nullptr);
  } else if (t.tiles_fetched == 0 && ts_geor(t)) {
    rc = GeoRasterTileQuery(s, t).executeQuery(raster_id);
  } else if (t.tiles_fetched == 0) {
    if ((rc = ts_bind_tile_query(t, raster_id)) == 0) rc = t.tile_query.executeCount(nullptr);
  } else {
    rc = t.tile_query.fetch();
  }
  if (rc) {
    // At the end the next call starts the raster over.
    t.tiles_fetched = 0;
    return rc;
  }
  // The row is used up whatever its values turn out to be.
  ++t.tiles_fetched;
  OraCursor& c = t.tile_query;
  int32_t row = 0, column = 0;
  if (ts_geor(t)) return GeoRasterTileQuery(s, t).parseTile(tile);
  if (st) {
    if ((rc = ts_int_column(c, 1, &tile->rasterband_id)) || (rc = ts_int_column(c, 2, &row)) ||
        (rc = ts_int_column(c, 3, &column)))
      return rc;
    tile->level = t.constraint->level;
    tile->band_types = t.raster_band_types;
    tile->pixels = t.raster_pixels;
    tile->row = row - t.row_origin;
    tile->column = column - t.col_origin;
    return ts_read_block(c, 4, t.tile_size, t, &tile->data, &tile->length);
  }
  if ((rc = ts_int_column(c, 1, &tile->rasterband_id)) || (rc = ts_int_column(c, 2, &tile->level)) ||
      (rc = ts_int_column(c, 3, &row)) || (rc = ts_int_column(c, 4, &column)) ||
      (rc = ts_int_column(c, 5, &tile->band_types)) || (rc = ts_int_column(c, 6, &tile->pixels)))
    return rc;
  tile->row = row - t.row_origin;
  tile->column = column - t.col_origin;
  return ts_read_block(c, 7, t.tile_size, t, &tile->data, &tile->length);
}

int32_t ts_window_bound(int64_t v, int* rc) {
  if (v < INT32_MIN || v > INT32_MAX) *rc = QO_INVALID_PARAM_VALUE;
  return int32_t(v);
}

int ts_query_pixels(DB_STREAM* s, int32_t band, int32_t level, const QO_TILE_WINDOW& w, int32_t column_origin,
                 int32_t row_origin, int32_t tile_size) {
  OraTileStream* tp = db_stream_tiles(s);
  if (!tp) return QO_OUT_OF_MEMORY;
  OraTileStream& t = *tp;
  if (int rc = ts_tile_column(s, t, false, true)) return rc;
  const bool geor = ts_geor(t);
  int32_t raster_id = 0;
  if (geor) {
    if (int rc = ts_geor_raster(s, t, "DB_stream_query_pixel_data", &raster_id)) return rc;
    // The band's block number counts from 0.
    if (band < 1) return QO_INVALID_PARAM_VALUE;
    band -= 1;
  }
  if (int rc = ts_check_row_fits(s, tile_size, kPixelQueryRowOverhead)) return rc;
  // A pyramid is built from the tiles the session inserted, through another stream.
  if (int rc = ts_send_session_tiles(s)) return rc;
  int rc = 0;
  int32_t c0 = ts_window_bound(w.min_col, &rc), c1 = ts_window_bound(w.max_col, &rc);
  int32_t r0 = ts_window_bound(w.min_row, &rc), r1 = ts_window_bound(w.max_row, &rc);
  if (rc) return rc;
  // At level 0 the window is given relative to the origins.
  if (level == 0) c0 += column_origin, c1 += column_origin, r0 += row_origin, r1 += row_origin;
  t.pixel_raster_id = raster_id;
  t.pixel_band = band;
  t.pixel_level = level;
  t.first_col = c0, t.last_col = c1, t.first_row = r0, t.last_row = r1;
  t.pixel_col_origin = column_origin;
  t.pixel_row_origin = row_origin;
  t.pixels_fetched = 0;
  if (geor) return GeorTileDataQuery(s, t).queryPixelData(tile_size);
  if (tile_size > t.pixel_tile_size) t.pixel_tile_size = tile_size;
  return VyrTileDataQuery(s, t).queryPixelData(tile_size);
}

int ts_next_pixels(DB_STREAM* s, QO_PIXELBLOCK_DATA* block) {
  OraTileStream* tp = s->tiles;
  if (!tp || !tp->pixel_ready) return QO_NOT_SET_UP;
  OraTileStream& t = *tp;
  if (!ts_geor(t)) return VyrTileDataQuery(s, t).next(block);
  OraCursor& c = t.pixel_query;
  GeorTileDataQuery q(s, t);
  int rc = t.pixels_fetched == 0 ? q.executeQuery() : c.fetch();
  if (rc) {
    t.pixels_fetched = 0;
    return rc;
  }
  ++t.pixels_fetched;
  int32_t row = 0, column = 0;
  if ((rc = ts_int_column(c, 1, &row)) || (rc = ts_int_column(c, 2, &column))) return rc;
  if (t.pixel_level == 0) row -= t.pixel_row_origin, column -= t.pixel_col_origin;
  if ((rc = q.parseTile(&block->data, &block->length))) return rc;
  block->row = row;
  block->column = column;
  return 0;
}

}  // namespace

int db_init_insert_raster(DB_STREAM* s) {
  OraTileStream* tp = db_stream_tiles(s);
  if (!tp) return QO_OUT_OF_MEMORY;
  OraTileStream& t = *tp;
  if (int rc = ts_tile_column(s, t, false, true)) return rc;
  // A GeoRaster block's statement follows the data table of its raster.
  if (ts_geor(t) || t.insert_ready) return 0;
  const Text sql = u"INSERT INTO " + t.blocks_table +
                   u" (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data) VALUES (:rasterband_id, :rrd_factor, "
                   u":row_nbr, :col_nbr, :block_data)";
  if (int rc = t.single_insert.prepare(s->common.instance, s, sql)) return rc;
  if (int rc = t.array_insert.prepare(s->common.instance, s, sql)) return rc;
  t.insert_ready = true;
  return 0;
}

namespace {

int ts_bind_tile(OraCursor& c, int32_t band, int32_t level, int32_t row, int32_t column, const unsigned char* block,
              size_t bytes) {
  int rc = c.setInt(1, 0, band);
  if (rc == 0) rc = c.setInt(2, 0, level);
  if (rc == 0) rc = c.setInt(3, 0, row);
  if (rc == 0) rc = c.setInt(4, 0, column);
  if (rc == 0) rc = c.setBlob(5, 0, std::span<const unsigned char>(block, bytes));
  return rc;
}

}  // namespace

// Outside a user transaction written bytes commit once they reach the interval; a stream
// whose raster column was set for a raster operation never commits on its own.
int ts_count_written(DB_STREAM* s, OraCursor& c, int64_t bytes) {
  if (db_trans_in_user_trans(s->common.instance)) return 0;
  OraStreamRaster& r = s->raster;
  r.uncommitted_tile_bytes += bytes;
  if (r.uncommitted_tile_bytes < r.tile_commit_interval) return 0;
  r.uncommitted_tile_bytes = 0;
  return c.commit();
}

namespace {

// The stream no longer holds tiles to send.
void ts_writer_done(DB_STREAM* s) {
  std::vector<DB_STREAM*>& writers = s->common.instance->tile_writers;
  writers.erase(std::remove(writers.begin(), writers.end(), s), writers.end());
}

int ts_send_batch(DB_STREAM* s, OraTileStream& t) {
  if (t.buffered.empty()) return 0;
  ts_writer_done(s);
  OraCursor& c = t.array_insert;
  int rc = c.setArraySize(int32_t(t.buffered.size()));
  for (size_t i = 0; rc == 0 && i < t.buffered.size(); ++i) {
    const OraBufferedTile& b = t.buffered[i];
    if (i > 0) rc = c.nextParamRow();
    if (rc == 0) rc = ts_bind_tile(c, b.band, b.level, b.row, b.column, b.block.data(), b.block.size());
  }
  if (rc == 0) rc = c.executeCount(nullptr);
  const int64_t bytes = t.buffered_bytes;
  t.buffered.clear();
  t.buffered_bytes = 0;
  if (rc) return rc;
  return ts_count_written(s, c, bytes);
}

int ts_insert_tile(DB_STREAM* s, int32_t raster_id, int32_t band, int32_t level, int32_t row, int32_t column,
                   unsigned char* data, int32_t length) {
  OraTileStream* tp = db_stream_tiles(s);
  if (!tp) return QO_OUT_OF_MEMORY;
  OraTileStream& t = *tp;
  if (int rc = ts_tile_column(s, t, false, true)) return rc;
  if (length < 0 || (length > 0 && !data) || length > INT32_MAX - 4) return QO_INVALID_PARAM_VALUE;
  if (ts_geor(t)) return db_insert_geor_block(s, raster_id, band, level, row, column, data, length);
  if (int rc = db_init_insert_raster(s)) return rc;
  if (length == 0) {
    if (int rc = ts_send_batch(s, t)) return rc;
    OraStreamRaster& r = s->raster;
    if (db_trans_in_user_trans(s->common.instance) || r.uncommitted_tile_bytes == 0 ||
        r.tile_commit_interval == INT64_MAX)
      return 0;
    r.uncommitted_tile_bytes = 0;
    return t.array_insert.commit();
  }
  vyr::common::db_tile_write_prefix(data, length);
  const int64_t stored = int64_t(length) + 4;
  if (stored > kTileArraySlotLimit) {
    // Too long for a slot of the batch: written at once.
    OraCursor& c = t.single_insert;
    int rc = ts_bind_tile(c, band, level, row, column, data, size_t(stored));
    if (rc == 0) rc = c.executeCount(nullptr);
    if (rc) return rc;
    return ts_count_written(s, c, stored);
  }
  const int64_t room = 4 * int64_t(ts_tile_buffer_setting(s));
  if (stored + kTileArrayRowOverhead > room) return QO_ROW_TOO_LARGE;
  if (!t.buffered.empty() && (t.buffered_bytes + stored + kTileArrayRowOverhead > room ||
                              int32_t(t.buffered.size()) >= kTsMaxTilesPerBatch)) {
    if (int rc = ts_send_batch(s, t)) return rc;
  }
  OraBufferedTile b{band, level, row, column, std::vector<unsigned char>(data, data + stored)};
  if (t.buffered.empty()) s->common.instance->tile_writers.push_back(s);
  t.buffered.push_back(std::move(b));
  t.buffered_bytes += stored + kTileArrayRowOverhead;
  return 0;
}

int ts_save_conflict_tile(DB_STREAM* s, const QO_RASTERTILE& tile) {
  OraTileStream* tp = db_stream_tiles(s);
  if (!tp) return QO_OUT_OF_MEMORY;
  OraTileStream& t = *tp;
  if (int rc = ts_tile_column(s, t)) return rc;
  // A tile still buffered for this place must be in the table before it is set aside.
  if (int rc = ts_send_batch(s, t)) return rc;
  OraCursor& c = t.conflict;
  if (!t.conflict_ready) {
    if (int rc = c.prepare(s->common.instance, s,
                           u"UPDATE " + t.blocks_table +
                               u" SET rasterband_id = -rasterband_id WHERE rasterband_id = :rasterband_id AND "
                               u"rrd_factor = :rrd_factor AND row_nbr = :row_nbr AND col_nbr = :col_nbr"))
      return rc;
    t.conflict_ready = true;
  }
  int rc = c.setInt(1, 0, tile.rasterband_id);
  if (rc == 0) rc = c.setInt(2, 0, 0);
  if (rc == 0) rc = c.setInt(3, 0, tile.row);
  if (rc == 0) rc = c.setInt(4, 0, tile.column);
  if (rc == 0) rc = c.executeCount(nullptr);
  return rc;
}

}  // namespace

namespace {

// Every stream of the session that holds inserted tiles sends them.
int send_session_tiles(DB_INSTANCE* inst) {
  if (!inst) return 0;
  const std::vector<DB_STREAM*> writers = inst->tile_writers;
  int first = 0;
  for (DB_STREAM* w : writers)
    if (w->tiles)
      if (int rc = ts_send_batch(w, *w->tiles); rc && !first) first = rc;
  return first;
}

void drop_session_tiles(DB_INSTANCE* inst) {
  if (!inst) return;
  for (DB_STREAM* w : inst->tile_writers)
    if (w->tiles) {
      w->tiles->buffered.clear();
      w->tiles->buffered_bytes = 0;
    }
  inst->tile_writers.clear();
}

}  // namespace

const OraSessionTiles& db_raster_session_tiles() {
  static const OraSessionTiles calls{send_session_tiles, drop_session_tiles};
  return calls;
}

int db_stream_flush_tiles(DB_STREAM* stream) {
  if (!stream || !stream->tiles) return 0;
  return ts_send_batch(stream, *stream->tiles);
}

void rs_stream_tiles_free(DB_STREAM* stream) {
  if (!stream || !stream->tiles) return;
  // Tiles still buffered are written, not lost with the state.
  ts_tile_result(stream, "db_stream_tiles_free", db_stream_flush_tiles(stream));
  if (stream->common.instance) ts_writer_done(stream);
  clntRasterConstraint::handleFree(stream->tiles->constraint);
  delete stream->tiles;
  stream->tiles = nullptr;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_set_raster_constraint(DB_STREAM* stream, QO_RASTERCONSTRAINT* constraint, int32_t column_origin,
                                    int32_t row_origin, int32_t tile_size) {
  OraTileStream* t = db_stream_tiles(stream);
  if (!t) {
    clntRasterConstraint::handleFree(constraint);
    return stream ? QO_OUT_OF_MEMORY : QO_INVALID_POINTER;
  }
  if (!vyr::common::db_tile_constraint_replace(&t->constraint, constraint)) t->tile_sql.clear();
  t->query_ready = false;
  t->col_origin = column_origin;
  t->row_origin = row_origin;
  t->tile_size = tile_size;
  return 0;
}

int DB_stream_init_raster_query(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return ts_tile_result(stream, "dbRasterTileQuery::initialize", ts_init_query(stream));
}

int DB_stream_fetch_tile(DB_STREAM* stream, int32_t raster_id, QO_RASTERTILE* tile) {
  if (!stream || !stream->common.instance || !tile) return QO_INVALID_POINTER;
  std::memset(tile, 0, sizeof *tile);
  const int rc = ts_fetch_tile(stream, raster_id, tile);
  if (rc) std::memset(tile, 0, sizeof *tile);
  if (rc == QO_NO_MORE_ROWS) return rc;
  return ts_tile_result(stream, "DB_stream_fetch_tile", rc);
}

int DB_stream_query_pixel_data(DB_STREAM* stream, void*, int32_t rasterband_id, int32_t level,
                               const QO_TILE_WINDOW* window, int32_t column_origin, int32_t row_origin,
                               int32_t tile_size, void*, int32_t) {
  if (!stream || !stream->common.instance || !window) return QO_INVALID_POINTER;
  return ts_tile_result(stream, "DB_stream_query_pixel_data",
                     ts_query_pixels(stream, rasterband_id, level, *window, column_origin, row_origin, tile_size));
}

int DB_stream_next_pixel_data(DB_STREAM* stream, QO_PIXELBLOCK_DATA* block) {
  if (!stream || !stream->common.instance || !block) return QO_INVALID_POINTER;
  std::memset(block, 0, sizeof *block);
  const int rc = ts_next_pixels(stream, block);
  if (rc) std::memset(block, 0, sizeof *block);
  if (rc == QO_NO_MORE_ROWS) return rc;
  return ts_tile_result(stream, "DB_stream_next_pixel_data", rc);
}

int DB_execute_insert_tile(DB_STREAM* stream, int32_t raster_id, int32_t rasterband_id, int32_t level, int32_t row,
                           int32_t column, unsigned char* data, int32_t length) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return ts_tile_result(stream, "DB_execute_insert_tile",
                        ts_insert_tile(stream, raster_id, rasterband_id, level, row, column, data, length));
}

int DB_stream_save_conflict_tile(DB_STREAM* stream, const QO_RASTERTILE* tile) {
  if (!stream || !stream->common.instance || !tile) return QO_INVALID_POINTER;
  return ts_tile_result(stream, "DB_stream_save_conflict_tile", ts_save_conflict_tile(stream, *tile));
}

}  // extern "C"
