#include "vyr/common/raster_tiles.h"

#include "vyr/core/raster.h"
#include "vyr/errors.h"

namespace vyr::common {

std::vector<TileRowRun> db_tile_row_runs(int32_t first_row, int32_t last_row, int32_t first_col, int32_t last_col,
                                         int64_t limit) {
  std::vector<TileRowRun> runs;
  if (first_row > last_row || first_col > last_col) return runs;
  const int64_t per_row = int64_t(last_col) - first_col + 1;
  int64_t tiles = 0;
  int32_t start = first_row;
  for (int64_t row = first_row; row <= last_row; ++row) {
    tiles += per_row;
    if (tiles > limit) {
      runs.push_back({start, int32_t(row)});
      start = int32_t(row + 1);
      tiles = 0;
    }
  }
  if (tiles > 0) runs.push_back({start, last_row});
  return runs;
}

int db_tile_window_bounds(const QO_TILE_WINDOW& window, int32_t* c0, int32_t* r0, int32_t* c1, int32_t* r1) {
  for (int64_t bound : {window.min_col, window.min_row, window.max_col, window.max_row})
    if (bound < INT32_MIN || bound > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *c0 = int32_t(window.min_col), *r0 = int32_t(window.min_row);
  *c1 = int32_t(window.max_col), *r1 = int32_t(window.max_row);
  return 0;
}

int db_tile_levels_walk(int32_t first_level, int32_t last_level, int32_t c0, int32_t r0, int32_t c1, int32_t r1,
                        bool in_user_transaction, const std::function<int(const TileLevelRows&)>& run,
                        const std::function<int()>& commit) {
  for (int32_t level = first_level; level <= last_level; ++level) {
    if (in_user_transaction) {
      if (int rc = run({level, r0, r1, c0, c1})) return rc;
    } else {
      for (const TileRowRun& rows : db_tile_row_runs(r0, r1, c0, c1)) {
        if (int rc = run({level, rows.first_row, rows.last_row, c0, c1})) return rc;
        if (int rc = commit()) return rc;
      }
    }
    c0 >>= 1, r0 >>= 1, c1 >>= 1, r1 >>= 1;
  }
  return 0;
}

void db_tile_write_prefix(unsigned char* block, int32_t length) {
  const uint32_t n = uint32_t(length);
  block[0] = uint8_t(n);
  block[1] = uint8_t(n >> 8);
  block[2] = uint8_t(n >> 16);
  block[3] = uint8_t(n >> 24);
}

int db_tile_payload_length(const unsigned char* block, int64_t stored, int32_t* length) {
  *length = 0;
  if (!block || stored < 4) return QO_TILE_LENGTH_MISMATCH;
  const uint32_t prefix =
      uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
  if (int64_t(prefix) + 4 != stored) return QO_TILE_LENGTH_MISMATCH;
  *length = int32_t(prefix);
  return 0;
}

bool db_tile_constraint_replace(QO_RASTERCONSTRAINT** held, QO_RASTERCONSTRAINT* next) {
  const QO_RASTERCONSTRAINT* a = *held;
  const bool same = a && next && a->band_count == next->band_count &&
                    (a->has_window != 0) == (next->has_window != 0) && a->order == next->order;
  if (*held != next) clntRasterConstraint::handleFree(*held);
  *held = next;
  return same;
}

}  // namespace vyr::common
