// Tile queries of a stream: the constraint a caller sets, the tile SELECT it gives, the
// tiles of one raster after another handed out of the stream's tile buffer, and tiles a
// conflicting write sets aside.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raster_store/pg_raster_stream.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/raster.h"

namespace vyr::pg {

namespace {

// Bytes a tile row holds besides its data: the integer columns of the binary SELECT, and
// of the ST_Raster one.
constexpr size_t kTileRowFixedBytes = 24;
constexpr size_t kStTileRowFixedBytes = 12;

DB_INSTANCE* tile_query_instance(DB_STREAM* stream) { return stream ? stream->common.instance : nullptr; }

RasterText tile_query_marker(int n) {
  std::string s = "$" + std::to_string(n);
  return RasterText(s.begin(), s.end());
}

// The tile buffer for tiles of up to `size` bytes plus the fixed columns: -294 above the
// stream's tile limit.
void tile_query_alloc_buffer(DB_STREAM* stream, PgStreamRaster& r, int64_t size, size_t fixed) {
  r.query_rows = r.query_delivered = 0;
  const int32_t limit = stream->rec.settings[9];
  if (size < 0 || (limit > 0 && size > limit)) throw int(QO_ROW_TOO_LARGE);
  const size_t bytes = size_t(size) + fixed;
  if (r.tile_capacity >= bytes) return;
  auto* grown = static_cast<unsigned char*>(std::realloc(r.tile_buffer, bytes));
  if (!grown) throw int(QO_OUT_OF_MEMORY);
  r.tile_buffer = grown;
  r.tile_capacity = bytes;
}

// The level as marker k, the window (first row, last row, first column, last column) as
// the next four, then the order: rows first, bands first by `band`, or none.
RasterText tile_query_level_window_order(const QO_RASTERCONSTRAINT& c, int k, const RasterText& band) {
  RasterText sql = u"AND rrd_factor = " + tile_query_marker(k);
  if (c.has_window)
    sql += u" AND (row_nbr >= " + tile_query_marker(k + 1) + u" AND row_nbr <= " + tile_query_marker(k + 2) +
           u" AND col_nbr >= " + tile_query_marker(k + 3) + u" AND col_nbr <= " + tile_query_marker(k + 4) + u")";
  if (c.order == 1) sql += u" ORDER BY row_nbr, col_nbr, " + band;
  else if (c.order != -1) sql += u" ORDER BY " + band + u", row_nbr, col_nbr";
  return sql;
}

// The binary tile SELECT of the constraint: raster $1, the bands' sequence numbers, the
// level, then the window (first row, last row, first column, last column).
RasterText tile_query_text(const PgStreamRaster& r) {
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  RasterText sql = u"SELECT blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, block_width*block_height, "
                   u"block_data FROM " +
                   db_raster_side_table(r.column, RasterSideTable::band) + u" bnd, " +
                   db_raster_side_table(r.column, RasterSideTable::block) +
                   u" blk WHERE bnd.rasterband_id = blk.rasterband_id AND raster_id = $1 ";
  const int bands = c.band_count > 0 ? c.band_count : 0;
  if (bands == 1) {
    sql += u"AND sequence_nbr = $2 ";
  } else if (bands > 1) {
    sql += u"AND (sequence_nbr IN ($2";
    for (int i = 1; i < bands; ++i) sql += u", " + tile_query_marker(i + 2);
    sql += u")) ";
  }
  return sql + tile_query_level_window_order(c, bands + 2, u"sequence_nbr");
}

// The level, then the window (first row, last row, first column, last column), from the
// constraint, at parameter i onwards.
void tile_query_bind_level_and_window(PgThrowingStatement* cur, const QO_RASTERCONSTRAINT& c, int i) {
  cur->setInt(i++, c.level);
  if (c.has_window) {
    cur->setInt(i++, c.window[1]);
    cur->setInt(i++, c.window[3]);
    cur->setInt(i++, c.window[0]);
    cur->setInt(i++, c.window[2]);
  }
}

void tile_query_prepare(DB_STREAM* stream, PgStreamRaster& r) {
  if (!r.constraint) throw int(QO_INVALID_POINTER);
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  if (c.band_count > 0 && !c.bands) throw int(QO_INVALID_POINTER);
  PgThrowingStatement* cur = db_stream_get_raster_cursor(stream, kRasterCursorTileRead);
  if (r.tile_sql.empty()) r.tile_sql = tile_query_text(r);
  cur->setStatement(r.tile_sql.c_str());
  cur->setInt(0, 0);
  int i = 1;
  for (int b = 0; b < c.band_count; ++b) cur->setInt(i++, c.bands[b]);
  tile_query_bind_level_and_window(cur, c, i);
  r.tile_raster_id = 0;  // the next fetch binds its raster
  tile_query_alloc_buffer(stream, r, r.query_tile_size, kTileRowFixedBytes);
  r.tile_query_ready = true;
}

// ST_Raster storage: the tile SELECT of `bands` band ids, on the block table alone (the
// row's value holds the bands; there is no band table to join).
RasterText st_tile_query_text(const PgStreamRaster& r, size_t bands) {
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  RasterText sql = u"SELECT rasterband_id, row_nbr, col_nbr, block_data FROM " +
                   db_raster_side_table(r.column, RasterSideTable::block) + u" WHERE ";
  if (bands == 1) {
    sql += u"rasterband_id = $1 ";
  } else {
    sql += u"(rasterband_id IN ($1";
    for (size_t i = 1; i < bands; ++i) sql += u", " + tile_query_marker(int(i) + 1);
    sql += u")) ";
  }
  return sql + tile_query_level_window_order(c, int(bands) + 1, u"rasterband_id");
}

// A new raster for the ST_Raster tile query: the bands of the latest fetched row that
// holds it (-65 when no fetched row does), the ids of the bands the constraint names by
// number (every band for none; a number the raster lacks is refused, -66, rather than
// leaving its marker unbound), and the statement over them.
void st_tile_query_reset(DB_STREAM* stream, PgStreamRaster& r, int32_t raster_id) {
  r.tile_query_ready = false;
  r.tile_bands.clear();
  if (!r.constraint) throw int(QO_INVALID_POINTER);
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  if (c.band_count > 0 && !c.bands) throw int(QO_INVALID_POINTER);
  const PgStreamRaster::RasterItem* item = nullptr;
  const size_t n = r.raster_items.size();
  for (size_t k = 0; raster_id != 0 && !item && k < n; ++k) {
    const PgStreamRaster::RasterItem& at = r.raster_items[(r.next_item + n - 1 - k) % n];
    if (at.raster_id == raster_id && !at.bands.empty()) item = &at;
  }
  if (!item) throw int(QO_INVALID_POINTER);
  std::vector<int32_t> ids;
  if (c.band_count < 1) {
    for (const QO_RASTERBAND& b : item->bands) ids.push_back(b.rasterband_id);
  } else {
    for (int32_t k = 0; k < c.band_count; ++k) {
      const QO_RASTERBAND* found = nullptr;
      for (const QO_RASTERBAND& b : item->bands)
        if (b.sequence_nbr == c.bands[k]) found = &b;
      if (!found) throw int(QO_INVALID_PARAM_VALUE);
      ids.push_back(found->rasterband_id);
    }
  }
  PgThrowingStatement* cur = db_stream_get_raster_cursor(stream, kRasterCursorTileRead);
  cur->setStatement(st_tile_query_text(r, ids.size()).c_str());
  int i = 0;
  for (int32_t id : ids) cur->setInt(i++, id);
  tile_query_bind_level_and_window(cur, c, i);
  tile_query_alloc_buffer(stream, r, r.query_tile_size, kStTileRowFixedBytes);
  r.tile_bands = item->bands;
  r.tile_query_ready = true;
}

// The stream's next tile of raster `raster_id`; false after the last one.
bool tile_query_next(DB_STREAM* stream, int32_t raster_id, QO_RASTERTILE* tile) {
  PgStreamRaster& r = db_stream_raster(stream);
  if (r.position < 0) throw int(QO_NO_RASTER_COLUMN);
  const bool in_value = r.storage == kRasterStorageStRaster;
  if (!in_value && !r.tile_query_ready) throw int(QO_NOT_SET_UP);
  PgThrowingStatement* cur = db_stream_get_raster_cursor(stream, kRasterCursorTileRead);
  if (raster_id != r.tile_raster_id) {
    r.tile_raster_id = raster_id;
    r.query_rows = r.query_delivered = 0;
    if (in_value) {
      try {
        st_tile_query_reset(stream, r, raster_id);
      } catch (...) {
        // The next fetch of this raster builds its statement again.
        r.tile_raster_id = 0;
        throw;
      }
    } else {
      cur->setInt(0, raster_id);
    }
  }
  if (!r.tile_query_ready) throw int(QO_NOT_SET_UP);
  if (r.query_delivered >= r.query_rows) {
    if (r.query_rows != 0 || r.query_delivered != 0) {
      r.query_rows = r.query_delivered = 0;
      return false;
    }
    cur->execute();
    r.query_rows = cur->getRowCount();
    if (r.query_rows == 0) return false;
  }
  int data_column = 6;
  if (in_value) {
    // The level is the constraint's; types and block size are the raster's first band's.
    const QO_RASTERBAND& first = r.tile_bands.front();
    const int64_t pixels = int64_t(first.block_width) * first.block_height;
    if (pixels < 0 || pixels > INT32_MAX) throw int(QO_INVALID_PARAM_VALUE);
    tile->rasterband_id = cur->getInt(0);
    tile->level = r.constraint->level;
    tile->row = cur->getInt(1) - r.query_row_origin;
    tile->column = cur->getInt(2) - r.query_col_origin;
    tile->band_types = first.band_types;
    tile->pixels = int32_t(pixels);
    data_column = 3;
  } else {
    tile->rasterband_id = cur->getInt(0);
    tile->level = cur->getInt(1);
    tile->row = cur->getInt(2) - r.query_row_origin;
    tile->column = cur->getInt(3) - r.query_col_origin;
    tile->band_types = cur->getInt(4);
    tile->pixels = cur->getInt(5);
  }
  int32_t stored = 0;
  const unsigned char* bytes = cur->getBytesInPlace(data_column, &stored);
  if (size_t(stored) > r.tile_capacity) throw int(QO_FAILURE);
  if (stored > 0) std::memcpy(r.tile_buffer, bytes, size_t(stored));
  if (int rc = vyr::common::db_tile_payload_length(r.tile_buffer, stored, &tile->length)) throw rc;
  tile->data = r.tile_buffer + 4;
  ++r.query_delivered;
  cur->nextRow();
  return true;
}

}  // namespace

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

VYR_EXPORT int DB_stream_set_raster_constraint(DB_STREAM* stream, QO_RASTERCONSTRAINT* constraint,
                                               int32_t column_origin, int32_t row_origin, int32_t tile_size) {
  if (!stream) {
    clntRasterConstraint::handleFree(constraint);
    return QO_INVALID_POINTER;
  }
  return db_raster_entry(tile_query_instance(stream), stream, "DB_stream_set_raster_constraint", [&] {
    PgStreamRaster* r = nullptr;
    try {
      r = &db_stream_raster(stream);
    } catch (int) {
      clntRasterConstraint::handleFree(constraint);
      throw;
    }
    if (!vyr::common::db_tile_constraint_replace(&r->constraint, constraint)) r->tile_sql.clear();
    r->tile_query_ready = false;
    r->query_col_origin = column_origin;
    r->query_row_origin = row_origin;
    r->query_tile_size = tile_size;
  });
}

VYR_EXPORT int DB_stream_init_raster_query(DB_STREAM* stream) {
  if (!stream) return QO_INVALID_POINTER;
  return db_raster_entry(tile_query_instance(stream), stream, "RasterTileQuery::initialize", [&] {
    PgStreamRaster& r = db_stream_raster(stream);
    if (r.position < 0) throw int(QO_NO_RASTER_COLUMN);
    if (r.storage == kRasterStorageStRaster) {
      // Its statement is made for each raster, from the bands of the row that holds it.
      r.tile_raster_id = 0;
      r.tile_query_ready = false;
      return;
    }
    tile_query_prepare(stream, r);
  });
}

VYR_EXPORT int DB_stream_fetch_tile(DB_STREAM* stream, int32_t raster_id, QO_RASTERTILE* tile) {
  if (!stream || !tile) return QO_INVALID_POINTER;
  std::memset(tile, 0, sizeof *tile);
  bool more = false;
  int rc = db_raster_entry(tile_query_instance(stream), stream, "DB_stream_fetch_tile",
                           [&] { more = tile_query_next(stream, raster_id, tile); });
  if (rc == 0 && !more) {
    std::memset(tile, 0, sizeof *tile);
    return QO_NO_MORE_ROWS;
  }
  return rc;
}

// Sets the level-0 tile at the tile's band, row and column aside (its band id negated),
// for the band's restore or delete of saved tiles to bring back or drop.
VYR_EXPORT int DB_stream_save_conflict_tile(DB_STREAM* stream, const QO_RASTERTILE* tile) {
  if (!stream || !tile) return QO_INVALID_POINTER;
  return db_raster_entry(tile_query_instance(stream), stream, "DB_stream_save_conflict_tile", [&] {
    PgStreamRaster& r = db_stream_raster(stream);
    if (r.column.rastercolumn_id <= 0) throw int(QO_NO_RASTER_COLUMN);
    PgThrowingStatement* cur = db_stream_get_raster_cursor(stream, kRasterCursorConflict);
    if (!r.conflict_prepared) {
      cur->setStatement((u"UPDATE " + db_raster_side_table(r.column, RasterSideTable::block) +
                         u" SET rasterband_id = -rasterband_id WHERE rasterband_id = $1 AND rrd_factor = $2 AND "
                         u"row_nbr = $3 AND col_nbr = $4")
                            .c_str());
      r.conflict_prepared = true;
    }
    cur->setInt(0, tile->rasterband_id);
    cur->setInt(1, 0);
    cur->setInt(2, tile->row);
    cur->setInt(3, tile->column);
    cur->execute();
  });
}

}  // extern "C"
