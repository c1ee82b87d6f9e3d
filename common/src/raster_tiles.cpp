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
