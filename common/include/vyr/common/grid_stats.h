// What the grid index of a binary layer holds, counted the same for every back-end: the
// statistics of its rows read in (gx, gy) order, and the point-density grid size that a
// layer of points gets before the core library's estimator is asked.
#pragma once

#include <cstdint>

#include "vyr/backend/statistics.h"
#include "vyr/common/grid_cells.h"

namespace vyr::common {

// Counter slots of a level's block (QO_SI_STATS).
constexpr int kGridStatFeatures = 0, kGridStatRows = 1, kGridStatUnder5 = 2, kGridStatFrom5 = 3,
              kGridStatMaxRows = 10, kGridStatCells = 11, kGridStatOneCell = 12;

// The run of rows of the current cell while the rows are counted. The first row opens a
// cell, the overflow row's (-1, -1) too; a back-end whose rows continue a cell (-1, -1)
// of no rows starts the run as that cell (started, gx = gy = -1).
struct GridStatsRun {
  bool started = false;
  int64_t gx = 0, gy = 0;
  int32_t level = 1;
  int64_t rows = 0;
};

// The statistics level of a stored gx on a layer of `levels` levels: 1 below the level-2
// offset or on a one-level layer, 2 below the level-3 offset or on a two-level layer,
// else 3.
int32_t db_spix_stats_level(int64_t gx, int32_t levels);

// Counts one index row (gx, gy, eminx, eminy, emaxx, emaxy; system units) into `stats`:
// its cell's run, and its feature's counters when the row is the feature's first cell.
// `grid` holds the grid sizes in system units.
void db_spix_stats_count_row(QO_SI_STATS* stats, const int64_t grid[kGridLevels], int32_t levels, const int64_t row[6],
                             GridStatsRun* run);
// Ends the last cell's run after the last row.
void db_spix_stats_close(QO_SI_STATS* stats, const GridStatsRun& run);

// The one-level grid of a layer of evenly spread points: sqrt(width * height / rows) in
// layer units, kept (in *g1) when it comes to at least 256 system units, else *g1 is 0
// and the estimator decides. -47 without rows; 0 or the mapped shape-library code.
int db_spix_point_density_grid(double width, double height, int64_t rows, double xyunits, double* g1);

}  // namespace vyr::common
