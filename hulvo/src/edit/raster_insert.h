// The raster value of a row a stream inserts, and the run of any raster operation of a
// row (svrRasterOperation, edit/svr_raster_operation.h): edit_workers.cpp runs them with
// the row.
#pragma once

#include <cstdint>

#include "edit/svr_raster_operation.h"

// The pyramid levels a raster of that size and tiling gets when it asks for all of them.
int32_t raster_auto_levels(int32_t width, int32_t height, int32_t block_width, int32_t block_height);

// Whether a band holds a stored tile of the level inside the window: 0 when it does, -4
// when not, else the failure. It reads through a stream of its own on the connection,
// closed before it returns, so no result is left pending on the connection.
int32_t raster_pyramid_probe_tiles(SVR_HANDLE* h, int32_t rastercolumn_id, int32_t rasterband_id,
                                   const IntEnvelope& window, int32_t level, int32_t tile_size);

// Runs a new operation of a row (taking it over): 0 with no operation when the row has no
// raster value, else the operation in *op (kept also when it failed, for its fail entry)
// and 0 or its code; an operation that could not be made is -12.
int32_t raster_operation_begin(svrRasterOperation* made, svrRasterOperation** op);

extern "C" {
// The insert stream of a table with a raster column: its column of that name is the
// raster column (described, sent and bound as one), and the stream takes its tiles.
int32_t raster_insert_column_set(SVR_STREAM* s, const VYRWCHAR* table);
// 0 with no operation when the row has no raster value; else the operation (kept in *op
// also when it failed, for raster_insert_fail) and 0 or its code.
int32_t raster_insert_begin(SVR_STREAM* s, svrRasterOperation** op);
void raster_insert_done(svrRasterOperation* op);
void raster_insert_fail(svrRasterOperation* op);
}
