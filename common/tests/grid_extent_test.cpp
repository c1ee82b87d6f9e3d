// The extent of a grid index from its levels' least and greatest cells: masks, the cell
// size of each level, the 2^53 cap, the levels a layer uses, and no cell at all.
#include <gtest/gtest.h>

#include <vector>

#include "vyr/common/grid_cells.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace grid_extent_test {

using namespace vyr::common;

class GridExtentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, 64), 0);
    // Origin 0, one system unit a layer unit: cells read back as they are.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(layer.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
  }
  void TearDown() override { db_coordref_free_with_text(layer.coordref); }
  // Each level's cells as given; `asked` the levels read.
  int extent(const std::vector<std::vector<int64_t>>& levels, double env[4]) {
    asked.clear();
    return db_spix_extent(
        &layer,
        [&](int32_t level, int64_t cells[4], bool* found) {
          asked.push_back(level);
          const auto& c = levels[size_t(level - 1)];
          *found = !c.empty();
          for (size_t k = 0; k < c.size(); ++k) cells[k] = c[k];
          return 0;
        },
        env);
  }
  QO_LAYER layer{};
  std::vector<int32_t> asked;
};

TEST_F(GridExtentTest, LevelsMasksAndTheCap) {
  layer.gsize1 = 100, layer.gsize2 = 1000, layer.gsize3 = 0;
  double env[4] = {-1, -1, -1, -1};
  // Level 2 cell 0x1000005 is cell 5 of that level: 5 x 1000.
  ASSERT_EQ(extent({{2, 3, 4, 9}, {0x1000005, 0x1000001, 0x1000006, 0x1000002}, {}}, env), 0);
  EXPECT_EQ(asked, (std::vector<int32_t>{1, 2}));
  EXPECT_DOUBLE_EQ(env[0], 200);
  EXPECT_DOUBLE_EQ(env[1], 300);
  EXPECT_DOUBLE_EQ(env[2], 7000);
  EXPECT_DOUBLE_EQ(env[3], 3000);
  // Level 3 masks with 0x1FFFFFF, and a maximum past 2^53 is held at 2^53.
  layer.gsize3 = 1e9;
  ASSERT_EQ(extent({{}, {}, {0x2000001, 0x2000001, 0x3ffffff, 0x2000002}}, env), 0);
  EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(env[0], 1e9);
  EXPECT_DOUBLE_EQ(env[2], 9007199254740992.0);
  EXPECT_DOUBLE_EQ(env[3], 3e9);
}

TEST_F(GridExtentTest, NoCellLeavesTheEnvelopeAndFailuresPassThrough) {
  layer.gsize1 = 100;
  double env[4] = {7, 7, 6, 6};
  ASSERT_EQ(extent({{}, {}, {}}, env), 0);
  EXPECT_EQ(asked, (std::vector<int32_t>{1}));
  EXPECT_EQ(env[0], 7);
  EXPECT_EQ(env[2], 6);
  const int rc = db_spix_extent(&layer, [](int32_t, int64_t*, bool*) { return QO_DB_IO_ERROR; }, env);
  EXPECT_EQ(rc, QO_DB_IO_ERROR);
  QO_LAYER bare{};
  EXPECT_EQ(db_spix_extent(&bare, [](int32_t, int64_t*, bool*) { return 0; }, env), QO_INVALID_POINTER);
}

}  // namespace grid_extent_test
