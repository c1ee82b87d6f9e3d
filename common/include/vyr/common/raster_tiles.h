// What every back-end's tile storage shares: the block a tile is stored as (a
// little-endian 32-bit payload length, then the payload) and the runs of rows a tile
// range is worked off in outside a user transaction.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/raster_records.h"

namespace vyr::common {

// Outside a user transaction a level of a window is worked off in committed runs of
// whole rows, each ending at the row that brings it above this many tiles.
constexpr int64_t kTilesPerCommit = 8192;

struct TileRowRun {
  int32_t first_row;
  int32_t last_row;
};

// The runs of rows first_row..last_row of a window first_col..last_col wide; none when
// the window is empty.
std::vector<TileRowRun> db_tile_row_runs(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col,
                                         int64_t limit = kTilesPerCommit);

// Writes the payload length into the 4 bytes in front of the payload.
void db_tile_write_prefix(unsigned char* block, int32_t length);

// The payload length of a stored block of `stored` bytes: 0, or -295 when the block is
// shorter than its prefix or the prefix does not match the bytes behind it.
int db_tile_payload_length(const unsigned char* block, int64_t stored, int32_t* length);

// A stream's tile query takes a new constraint (the stream owns it from here and frees
// the one it held). False when its band count, window flag or order differ from the
// old one's: the SELECT kept for the old one no longer fits.
bool db_tile_constraint_replace(QO_RASTERCONSTRAINT** held, QO_RASTERCONSTRAINT* next);

}  // namespace vyr::common
