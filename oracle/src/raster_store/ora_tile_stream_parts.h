// The parts of a stream's tiles the raster folder's own code shares: the tile inserts,
// the batch of buffered tiles, and the pieces of every storage kind's tile query.
#pragma once

#include <cstdint>
#include <string>

#include "statement/ora_cursor.h"
#include "stream/ora_tile_stream.h"
#include "vyr/raster_records.h"

struct DB_STREAM;

namespace vyr::ora {

// The tile inserts of a stream's raster column in block tables, prepared once: the
// single-row statement and the array one. Nothing for a GeoRaster column.
int db_init_insert_raster(DB_STREAM* stream);
// Writes the tiles still buffered (without commit); 0 when none.
int db_stream_flush_tiles(DB_STREAM* stream);

// Shared by the tile queries of each storage kind : a constraint's bands
// as "AND <column> = :<column> " for one, "AND (<column> IN (:<column>1, ...)) " for
// several, nothing for none; its window and tile order over the names a text gives the
// block row, block column and band.
std::u16string band_condition(const std::u16string& column, int32_t bands);
std::u16string ts_window_and_order(const QO_RASTERCONSTRAINT& c, const std::u16string& row,
                                   const std::u16string& col, const std::u16string& band);
// Column `col` of the current row as an integer (0 when NULL).
int ts_int_column(OraCursor& c, int col, int32_t* v);
// The current row's block as stored into tiles.block; -294 above `most` bytes (none when 0).
int ts_read_bytes(OraCursor& c, int col, int64_t most, OraTileStream& tiles);
// Written bytes counted towards the stream's commit interval (none in a user transaction).
int ts_count_written(DB_STREAM* stream, OraCursor& c, int64_t bytes);

// The raster folder's calls behind the session's tiles (connection/ora_instance.h).
const OraSessionTiles& db_raster_session_tiles();

}  // namespace vyr::ora
