/*
 * Guards the raster calls of a stream: arguments are checked first, then the work runs inside one
 * wrapper that turns an exhausted heap into a return code and hands real failures to the exports'
 * failure callback. A raster column must be chosen before the tile query is initialized, which
 * refuses a stream without one. The pixel and tile outputs are zeroed before the work and again
 * after any non-zero answer, so a caller never sees a half-filled one.
 */
#include "vyr/cli/raster_store/stream_raster_exports.h"

#include <climits>
#include <cstring>
#include <new>

#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/common/state.h"
#include "vyr/core/raster.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

bool usable(DB_STREAM* s) { return s && common_state(s)->instance; }

// Runs the body and sorts its answer: 0 and QO_NO_MORE_ROWS go back untouched, since the end of
// the rows is a normal result, and any other code goes through x.failure, whose answer is returned
// instead. Only std::bad_alloc is caught; other exceptions pass through to the caller.
template <class Body>
int stream_export(const StreamRasterExports& x, DB_STREAM* s, const char* message, Body&& body) {
  int rc = 0;
  try {
    rc = body();
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return rc;
  return x.failure(s, message, rc);
}

}  // namespace

int db_stream_raster_insert_tile(const StreamRasterExports& x, DB_STREAM* s, int32_t rasterband_id, int32_t level,
                                 int32_t row, int32_t column, unsigned char* data, int32_t length) {
  if (!usable(s)) return QO_INVALID_POINTER;
  return stream_export(x, s, "DB_execute_insert_tile error %d\n", [&] {
    return stream_raster_tile_insert(*x.host, s, rasterband_id, level, row, column, data, length);
  });
}

int db_stream_raster_save_conflict_tile(const StreamRasterExports& x, DB_STREAM* s, const QO_RASTERTILE* tile) {
  if (!usable(s) || !tile) return QO_INVALID_POINTER;
  return stream_export(x, s, "DB_stream_save_conflict_tile error %d\n",
                       [&] { return stream_raster_conflict_tile(*x.host, s, tile); });
}

int db_stream_raster_set_column_id(const StreamRasterExports& x, DB_STREAM* s, int32_t rastercolumn_id) {
  if (!usable(s)) return QO_INVALID_POINTER;
  return stream_export(x, s, "DB_stream_set_rastercolumn_id error %d\n", [&] {
    StreamRaster* r = x.host->raster(s);
    // The int casts give the lambda's returns one type, which the deduction of its return type
    // needs.
    if (!r) return int(QO_OUT_OF_MEMORY);
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(common_state(s)->instance, rastercolumn_id, &column)) return rc;
    stream_raster_use_column(*r, column);
    return 0;
  });
}

int db_stream_raster_query_pixels(const StreamRasterExports& x, DB_STREAM* s, int32_t rasterband_id, int32_t level,
                                  const QO_TILE_WINDOW* window, int32_t column_origin, int32_t row_origin,
                                  int32_t tile_size) {
  if (!usable(s) || !window) return QO_INVALID_POINTER;
  // Rounds up to a multiple of 8: 100 becomes 107 & ~7 = 104, and 128 stays 128. Zero, negative
  // sizes and sizes above INT32_MAX - 7 go on unrounded, the last because adding 7 would overflow.
  const int32_t rounded = tile_size > 0 && tile_size <= INT32_MAX - 7 ? (tile_size + 7) & ~7 : tile_size;
  return stream_export(x, s, "DB_stream_query_pixel_data error %d\n", [&] {
    return stream_raster_pixel_query(*x.host, s, rasterband_id, level, *window, column_origin, row_origin, rounded, 0,
                                     x.pixel_row_overhead);
  });
}

int db_stream_raster_next_pixels(const StreamRasterExports& x, DB_STREAM* s, StreamRaster* raster,
                                 QO_PIXELBLOCK_DATA* block) {
  if (!usable(s) || !block) return QO_INVALID_POINTER;
  std::memset(block, 0, sizeof *block);
  const int rc = stream_export(x, s, "DB_stream_next_pixel_data error %d\n", [&] {
    return stream_raster_pixel_next(*x.host, s, raster, x.pixel_row_overhead, block);
  });
  // QO_NO_MORE_ROWS is non-zero too, so the block is also blank at the end of the rows.
  if (rc) std::memset(block, 0, sizeof *block);
  return rc;
}

int db_stream_raster_set_constraint(const StreamRasterExports& x, DB_STREAM* s, QO_RASTERCONSTRAINT* constraint,
                                    int32_t column_origin, int32_t row_origin, int32_t tile_size) {
  StreamRaster* r = usable(s) ? x.host->raster(s) : nullptr;
  // Without a raster part nothing can take the constraint, so it is freed here and the caller must
  // not use it again. The second usable test only tells the two causes apart.
  if (!r) {
    clntRasterConstraint::handleFree(constraint);
    return usable(s) ? QO_OUT_OF_MEMORY : QO_INVALID_POINTER;
  }
  const int32_t rounded = tile_size > 0 && tile_size <= INT32_MAX - 7 ? (tile_size + 7) & ~7 : tile_size;
  stream_raster_set_constraint(*r, constraint, column_origin, row_origin, rounded);
  return 0;
}

int db_stream_raster_init_query(const StreamRasterExports& x, DB_STREAM* s) {
  if (!usable(s)) return QO_INVALID_POINTER;
  return stream_export(x, s, "RasterTileQuery::initialize() error %d\n", [&] {
    StreamRaster* r = x.host->raster(s);
    if (!r) return int(QO_OUT_OF_MEMORY);
    // A position of -1 is what stream_raster_find_column leaves when no listed column is the
    // raster column.
    if (r->position < 0 || r->column.rastercolumn_id <= 0) return int(QO_NO_RASTER_COLUMN);
    return stream_raster_tile_prepare(*x.host, s, *r, x.tile_row_overhead);
  });
}

int db_stream_raster_fetch_tile(const StreamRasterExports& x, DB_STREAM* s, int32_t raster_id, QO_RASTERTILE* tile) {
  if (!usable(s) || !tile) return QO_INVALID_POINTER;
  std::memset(tile, 0, sizeof *tile);
  const int rc = stream_export(x, s, "DB_stream_fetch_tile error %d\n", [&] {
    StreamRaster* r = x.host->raster(s);
    if (!r || r->position < 0) return int(QO_NO_RASTER_COLUMN);
    return stream_raster_tile_fetch(*x.host, s, *r, raster_id, x.tile_row_overhead, tile);
  });
  if (rc) std::memset(tile, 0, sizeof *tile);
  return rc;
}

}  // namespace vyr::cli
