// What every back-end's tile storage shares: the block a tile is stored as (a
// little-endian 32-bit payload length, then the payload) and the runs of rows a tile
// range is worked off in outside a user transaction.
#pragma once

#include <cstdint>
#include <functional>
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

// A window's bounds, which the server sends as 64 bits, as the 32-bit tile numbers they
// name: first column, first row, last column, last row; -66 when one does not fit.
int db_tile_window_bounds(const QO_TILE_WINDOW& window, int32_t* c0, int32_t* r0, int32_t* c1, int32_t* r1);

// One statement's share of a tile range: a level's rows first_row..last_row between
// columns first_col..last_col.
struct TileLevelRows {
  int32_t level;
  int32_t first_row;
  int32_t last_row;
  int32_t first_col;
  int32_t last_col;
};

// The tiles of levels first_level..last_level of the window c0, r0 (first column and
// row) to c1, r1 (last ones) of the first level, each next level's bounds the previous
// one's halved. Inside a user transaction `run` takes each level whole; else it takes
// each run of rows (db_tile_row_runs) and `commit` follows each. The first failure ends
// the walk and is returned.
int db_tile_levels_walk(int32_t first_level, int32_t last_level, int32_t c0, int32_t r0, int32_t c1, int32_t r1,
                        bool in_user_transaction, const std::function<int(const TileLevelRows&)>& run,
                        const std::function<int()>& commit);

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
