// The bodies of a CLI build's stream raster exports over its raster host: the raster
// column set by id, tile inserts, the tile a conflicting write sets aside and the pixel
// reads of one band and level. The build hands in how a failed export is reported.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/raster_records.h"

namespace vyr::cli {

struct StreamRasterExports {
  const StreamRasterHost* host;
  // Bytes a row of the pixel read holds besides its block.
  int64_t pixel_row_overhead;
  // A failed export (not the end of rows): the stream's error taken, the failure logged
  // with `message`; the code returned.
  int (*failure)(DB_STREAM* stream, const char* message, int rc);
  // Bytes a row of the tile query holds besides its block.
  int64_t tile_row_overhead = 0;
};

int db_stream_raster_insert_tile(const StreamRasterExports& x, DB_STREAM* stream, int32_t rasterband_id,
                                 int32_t level, int32_t row, int32_t column, unsigned char* data, int32_t length);
int db_stream_raster_save_conflict_tile(const StreamRasterExports& x, DB_STREAM* stream, const QO_RASTERTILE* tile);
// Another column's kept statements go; the tiles of a raster operation then commit or
// roll back with its row, never on their own.
int db_stream_raster_set_column_id(const StreamRasterExports& x, DB_STREAM* stream, int32_t rastercolumn_id);
// The largest block rounds up to 8 bytes as the block buffer's rows do.
int db_stream_raster_query_pixels(const StreamRasterExports& x, DB_STREAM* stream, int32_t rasterband_id,
                                  int32_t level, const QO_TILE_WINDOW* window, int32_t column_origin,
                                  int32_t row_origin, int32_t tile_size);
int db_stream_raster_next_pixels(const StreamRasterExports& x, DB_STREAM* stream, StreamRaster* raster,
                                 QO_PIXELBLOCK_DATA* block);

// The stream takes the constraint over (freed here when it has no raster part); the
// largest tile rounds up to 8 bytes as the block buffer's rows do.
int db_stream_raster_set_constraint(const StreamRasterExports& x, DB_STREAM* stream, QO_RASTERCONSTRAINT* constraint,
                                    int32_t column_origin, int32_t row_origin, int32_t tile_size);
// The tile query of the stream's constraint on the raster column its query set-up found.
int db_stream_raster_init_query(const StreamRasterExports& x, DB_STREAM* stream);
// The next tile of a raster; a new raster id runs the query again. The end (-4) is no
// failure and leaves no log line; a failed fetch leaves the tile cleared.
int db_stream_raster_fetch_tile(const StreamRasterExports& x, DB_STREAM* stream, int32_t raster_id,
                                QO_RASTERTILE* tile);

}  // namespace vyr::cli
