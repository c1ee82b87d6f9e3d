// Grid index statistics over index-row fixtures, and the point-density grid size.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "vyr/common/grid_stats.h"
#include "vyr/errors.h"

namespace grid_stats_test {

using namespace vyr::common;

constexpr int64_t L2 = 0x1000000, L3 = 0x2000000;

// `sentinel`: the run starts as the cell (-1, -1) of no rows.
QO_SI_STATS count(const std::vector<std::array<int64_t, 6>>& rows, const int64_t grid[3], int32_t levels,
                  bool sentinel = false) {
  QO_SI_STATS stats{};
  GridStatsRun run;
  if (sentinel) run.started = true, run.gx = run.gy = -1;
  for (const auto& r : rows) db_spix_stats_count_row(&stats, grid, levels, r.data(), &run);
  db_spix_stats_close(&stats, run);
  return stats;
}

TEST(GridStats, OneFeaturePerCellOnOneLevel) {
  const int64_t grid[3] = {100, 0, 0};
  std::vector<std::array<int64_t, 6>> rows;
  // 12 features, each inside its own cell, in (gx, gy) order.
  for (int64_t x = 0; x < 4; ++x)
    for (int64_t y = 0; y < 3; ++y) rows.push_back({x, y, x * 100 + 10, y * 100 + 10, x * 100 + 90, y * 100 + 90});
  const QO_SI_STATS s = count(rows, grid, 1);
  const int64_t* l1 = s.level[0];
  for (int k : {kGridStatFeatures, kGridStatRows, kGridStatUnder5, kGridStatCells, kGridStatOneCell})
    EXPECT_EQ(l1[k], 12) << "counter " << k + 1;
  EXPECT_EQ(l1[kGridStatMaxRows], 1);
  EXPECT_EQ(l1[kGridStatFrom5], 0);
  for (int lv = 1; lv < 3; ++lv)
    for (int k = 0; k < QO_SI_STATS_VALUES; ++k) EXPECT_EQ(s.level[lv][k], 0) << lv << "/" << k;
}

TEST(GridStats, RowsOfAFeatureCountItOnceWithItsCellClasses) {
  const int64_t grid[3] = {10, 1000, 0};
  std::vector<std::array<int64_t, 6>> rows;
  // A feature over 4 x 3 = 12 level-1 cells (filed at level 1 for the fixture) and a
  // second feature sharing its first cell.
  for (int64_t x = 0; x < 4; ++x)
    for (int64_t y = 0; y < 3; ++y) rows.push_back({x, y, 5, 5, 35, 25});
  rows.insert(rows.begin() + 1, {0, 0, 1, 1, 2, 2});
  // A level-2 row and the overflow row, which sorts first: a cell of its own.
  rows.insert(rows.begin(), {-1, -1, 0, 0, 50000, 50000});
  rows.push_back({L2, L2, 0, 0, 900, 900});
  const QO_SI_STATS s = count(rows, grid, 2);
  const int64_t* l1 = s.level[0];
  EXPECT_EQ(l1[kGridStatRows], 14);
  EXPECT_EQ(l1[kGridStatFeatures], 3) << "the 12-cell one, the small one, the overflow row";
  EXPECT_EQ(l1[kGridStatOneCell], 1);
  EXPECT_EQ(l1[kGridStatFrom5], 2);
  EXPECT_EQ(l1[4], 2) << "more than 10 cells";
  EXPECT_EQ(l1[9], 1) << "only the overflow row's envelope covers more than 500";
  EXPECT_EQ(l1[kGridStatMaxRows], 2) << "cell (0,0) holds two rows";
  EXPECT_EQ(l1[kGridStatCells], 13);
  EXPECT_EQ(s.level[1][kGridStatRows], 1);
  EXPECT_EQ(s.level[1][kGridStatOneCell], 1);
  // Started as the cell (-1, -1), the overflow row continues it: one cell fewer, the
  // rest the same.
  const QO_SI_STATS t = count(rows, grid, 2, true);
  EXPECT_EQ(t.level[0][kGridStatCells], 12);
  for (int k = 0; k < QO_SI_STATS_VALUES; ++k)
    if (k != kGridStatCells) EXPECT_EQ(t.level[0][k], l1[k]) << k;
}

TEST(GridStats, LevelOfARowFollowsTheLayersLevels) {
  const struct {
    int64_t gx;
    int32_t levels, level;
  } cases[] = {{-1, 3, 1}, {L2 - 1, 3, 1}, {L2, 1, 1}, {L2, 2, 2}, {L3, 2, 2}, {L3, 3, 3}, {L3 - 1, 3, 2}};
  for (const auto& c : cases) EXPECT_EQ(db_spix_stats_level(c.gx, c.levels), c.level) << c.gx << " " << c.levels;
}

TEST(GridStats, PointDensityGrid) {
  double g = -1;
  // 10,000 points over 1,000 x 1,000: 10 layer units, 10,000 system units at 1,000 a unit.
  ASSERT_EQ(db_spix_point_density_grid(1000, 1000, 10000, 1000, &g), 0);
  EXPECT_DOUBLE_EQ(g, 10);
  // 10 layer units are 100 system units at 10 a unit: below 256, the estimator decides.
  ASSERT_EQ(db_spix_point_density_grid(1000, 1000, 10000, 10, &g), 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(db_spix_point_density_grid(1000, 1000, 0, 1000, &g), QO_NO_SPATIAL_COLUMN);
}

}  // namespace grid_stats_test
