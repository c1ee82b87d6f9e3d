/*
 * Gathers per-level statistics of a grid index from its rows and picks a grid size for point data.
 * Rows pass one at a time through db_spix_stats_count_row, which keeps the current cell in a
 * GridStatsRun and adds to the block of that cell's level. Rows of one cell must arrive together,
 * since a changed cell starts a new run. After the last row the caller closes the run itself, or
 * its length never reaches the maximum.
 */
#include "vyr/common/grid_stats.h"

#include <cmath>

#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::common {

namespace {

constexpr int64_t kThresholds[] = {10, 25, 50, 100, 250, 500};  // counters 4..9
constexpr int64_t kPointGridMinSystem = 256;

}  // namespace

int32_t db_spix_stats_level(int64_t gx, int32_t levels) {
  if (levels < 2 || gx < kGridLevelOffsets[1]) return 1;
  if (levels == 2 || gx < kGridLevelOffsets[2]) return 2;
  return 3;
}

void db_spix_stats_close(QO_SI_STATS* stats, const GridStatsRun& run) {
  if (!run.started) return;
  int64_t& most = stats->level[run.level - 1][kGridStatMaxRows];
  if (run.rows > most) most = run.rows;
}

void db_spix_stats_count_row(QO_SI_STATS* stats, const int64_t grid[kGridLevels], int32_t levels, const int64_t r[6],
                             GridStatsRun* run) {
  if (!run->started || r[0] != run->gx || r[1] != run->gy) {
    if (run->started) db_spix_stats_close(stats, *run);
    run->started = true;
    run->gx = r[0], run->gy = r[1];
    run->level = db_spix_stats_level(r[0], levels);
    run->rows = 1;
    ++stats->level[run->level - 1][kGridStatCells];
  } else {
    ++run->rows;
  }
  int64_t* block = stats->level[run->level - 1];
  ++block[kGridStatRows];
  const int64_t g = grid[run->level - 1], o = kGridLevelOffsets[run->level - 1];
  // A row of a level without a grid size has no cells to count.
  if (g <= 0) return;
  // The feature's first cell: its lower-left one (the overflow row too).
  if (!(r[0] <= r[2] / g + o && r[1] <= r[3] / g + o)) return;
  ++block[kGridStatFeatures];
  // The counters overlap: a feature of 30 cells exceeds 10 and 25, so it raises counters 4 and 5
  // as well as the one for five cells or more.
  const int64_t c = db_spix_range_cells({r[2] / g, r[3] / g, r[4] / g, r[5] / g});
  if (c < 5) {
    ++block[kGridStatUnder5];
    if (c == 1) ++block[kGridStatOneCell];
  } else {
    ++block[kGridStatFrom5];
  }
  for (int i = 0; i < 6; ++i)
    if (c > kThresholds[i]) ++block[4 + i];
}

int db_spix_point_density_grid(double width, double height, int64_t rows, double xyunits, double* g1) {
  *g1 = 0;
  if (rows <= 0) return QO_NO_SPATIAL_COLUMN;
  // Sizes a square cell to hold one row on average: 1000 by 1000 with 100 rows gives 100.
  const double g = std::sqrt(width * height / double(rows));
  int64_t system = 0;
  if (int32_t krc = KxsValueToSystem(0, xyunits, g, &system)) return MUB_map_shape_error_to_vyr(krc);
  if (system >= kPointGridMinSystem) *g1 = g;
  return 0;
}

}  // namespace vyr::common
