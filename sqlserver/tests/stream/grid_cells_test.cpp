// Grid cells of binary layers, worked by hand: the level a feature's envelope chooses,
// the overflow row and the release that allows it, the ranges a search reads, and the
// shape-exact cells of a few shapes compared with their squares by the shape library.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream/mss_grid_index.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace {

using namespace vyr::sqlserver;

// Added to both gx and gy, so gx alone tells the level of a cell: on a 400-unit level-2 grid, x
// 450 falls in 450 / 400 = 1 and is stored as L2 + 1.
constexpr int64_t L2 = 0x1000000, L3 = 0x2000000;

struct Cell {
  int64_t gx, gy;
  bool operator==(const Cell& o) const { return gx == o.gx && gy == o.gy; }
};

// Comparing one string checks count, order and values together, and a mismatch prints both lists
// in full.
std::string text(const std::vector<Cell>& cells) {
  std::string s;
  for (const Cell& c : cells) s += "(" + std::to_string(c.gx) + "," + std::to_string(c.gy) + ")";
  return s;
}

// Keeps the row order, so the expected lists must be written in the order the rows are produced, x
// outer and y inner.
std::vector<Cell> cells_of(const std::vector<MssGridCell>& rows) {
  std::vector<Cell> out;
  for (const MssGridCell& r : rows) out.push_back({r.gx, r.gy});
  return out;
}

// Every 2-D range of cells, x outer, y inner.
std::vector<Cell> range(int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t offset) {
  // Both ends are inclusive and the offset goes on both axes: range(0, 5, 0, 2, L2) gives 6 * 3 =
  // 18 cells, from (L2, L2) to (L2 + 5, L2 + 2).
  std::vector<Cell> out;
  for (int64_t x = x0; x <= x1; ++x)
    for (int64_t y = y0; y <= y1; ++y) out.push_back({x + offset, y + offset});
  return out;
}

// The envelope is minx, miny, maxx, maxy. A grid size of 0 means the level is absent, and cells
// stays empty where rc is an error.
struct EnvelopeCase {
  const char* what;
  int64_t grid[3];
  int32_t max_cells;
  bool overflow_allowed;
  int64_t envelope[4];
  int rc;
  std::vector<Cell> cells;
};

TEST(MssGridCells, EnvelopeMethodChoosesTheLevelAndItsCells) {
  // More than 4 cells move a feature up a level if the next size is set: x 50 to 450 covers cells
  // 0 to 4 at size 100, but only 0 and 1 at size 400. The limit applies to the count at the chosen
  // level, so 2 * 4 = 8 passes a limit of 8 and 3 * 3 = 9 does not. The huge envelope has 2^62
  // cells on each axis; their product modulo 2^64 is 0, which would look like a small count.
  const EnvelopeCase cases[] = {
      {"a point lies in one level-1 cell", {100, 400, 0}, 8000, true, {150, 250, 150, 250}, 0, {{1, 2}}},
      {"4 cells stay at level 1", {100, 400, 0}, 8000, true, {50, 50, 150, 150}, 0, range(0, 1, 0, 1, 0)},
      {"5 cells move to level 2", {100, 400, 0}, 8000, true, {50, 50, 450, 50}, 0, {{L2, L2}, {L2 + 1, L2}}},
      {"5 cells stay at level 1 without gsize2", {100, 0, 0}, 8000, true, {50, 50, 450, 50}, 0,
       range(0, 4, 0, 0, 0)},
      {"level 2 keeps many cells without gsize3", {100, 200, 0}, 8000, true, {0, 0, 1000, 500}, 0,
       range(0, 5, 0, 2, L2)},
      {"level 3 whatever its count", {100, 200, 1600}, 8000, true, {0, 0, 1000, 1000}, 0, {{L3, L3}}},
      {"exactly the limit is cells", {100, 0, 0}, 8, true, {0, 0, 199, 399}, 0, range(0, 1, 0, 3, 0)},
      {"past the limit the overflow row", {100, 0, 0}, 8, true, {0, 0, 299, 299}, 0, {{-1, -1}}},
      {"past the limit before release 10.1", {100, 0, 0}, 8, false, {0, 0, 299, 299}, QO_GRID_SIZE_TOO_SMALL, {}},
      {"no grid is the overflow row", {0, 0, 0}, 8000, true, {0, 0, 10, 10}, 0, {{-1, -1}}},
      {"a huge envelope does not wrap its count", {1, 0, 0}, 8000, true, {0, 0, INT64_MAX / 2, INT64_MAX / 2}, 0,
       {{-1, -1}}},
  };
  for (const EnvelopeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MssGridRule rule{{c.grid[0], c.grid[1], c.grid[2]}, c.max_cells, c.overflow_allowed};
    std::vector<MssGridCell> rows;
    // A fatal check leaves the whole test, so later cases do not run after a wrong return code;
    // the trace names the case that stopped it.
    ASSERT_EQ(db_spix_feature_cells(rule, 42, c.envelope, &rows), c.rc);
    EXPECT_EQ(text(cells_of(rows)), text(c.cells));
    for (const MssGridCell& r : rows) {
      EXPECT_EQ(r.fid, 42);
      // Holds for the overflow row too: its cell is (-1, -1), but it still carries the feature's
      // real envelope.
      EXPECT_EQ(r.eminx, c.envelope[0]);
      EXPECT_EQ(r.emaxy, c.envelope[3]);
    }
  }
}

// The minor number counts only when the major is 10: 9.5 must fail although 5 >= 1, and 11.0 must
// pass although 0 < 1.
TEST(MssGridCells, OverflowRowFromRelease10Point1AsAPair) {
  const struct {
    int32_t major, minor;
    bool allowed;
  } cases[] = {{9, 5, false}, {10, 0, false}, {10, 1, true}, {10, 3, true}, {11, 0, true}, {12, 3, true}};
  for (const auto& c : cases)
    EXPECT_EQ(db_spix_overflow_allowed(c.major, c.minor), c.allowed) << c.major << "." << c.minor;
}

TEST(MssGridCells, SearchRangesPerLevelAndLevelsFromGx) {
  const int64_t grid[3] = {100, 400, 0};
  const int64_t envelope[4] = {150, 250, 950, 1250};
  // Start values that no level uses, so an offset left unwritten shows up.
  int64_t offsets[3] = {-7, -7, -7};
  MssCellRange ranges[3] = {};
  // Two sizes are set, so two ranges come back, yet all three offsets are filled. Level 1 divides
  // by 100 (950 gives 9, 1250 gives 12); level 2 divides by 400 (950 gives 2, 1250 gives 3) and
  // then adds L2.
  ASSERT_EQ(db_spix_level_ranges(grid, envelope, offsets, ranges), 2);
  EXPECT_EQ(offsets[0], 0);
  EXPECT_EQ(offsets[1], L2);
  EXPECT_EQ(offsets[2], L3);
  EXPECT_EQ(ranges[0].minx, 1);
  EXPECT_EQ(ranges[0].miny, 2);
  EXPECT_EQ(ranges[0].maxx, 9);
  EXPECT_EQ(ranges[0].maxy, 12);
  EXPECT_EQ(ranges[1].minx, L2);
  EXPECT_EQ(ranges[1].miny, L2);
  EXPECT_EQ(ranges[1].maxx, L2 + 2);
  EXPECT_EQ(ranges[1].maxy, L2 + 3);
  // A zero first size ends the levels at once, even though the second size is set.
  const int64_t none[3] = {0, 400, 0};
  EXPECT_EQ(db_spix_level_ranges(none, envelope, offsets, ranges), 0);

  // Values on each side of both offsets; the overflow row's gx of -1 counts as level 1.
  const struct {
    int64_t gx;
    int32_t level;
  } levels[] = {{-1, 1}, {0, 1}, {L2 - 1, 1}, {L2, 2}, {L3 - 1, 2}, {L3, 3}, {L3 + 5, 3}};
  for (const auto& l : levels) EXPECT_EQ(db_spix_level_of(l.gx), l.level) << l.gx;
}

// Shapes in system units: origin 0 and one unit per coordinate.
struct UnitShape {
  KxCoordRef* ref = nullptr;
  KxShape s = nullptr;
  explicit UnitShape(const char* wkt) {
    // Non-fatal checks, because googletest's fatal ones cannot be used in a constructor.
    EXPECT_EQ(KxCoordRefCreate(&ref), 0);
    EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
  }
  ~UnitShape() {
    // The shape was created on ref, so it is freed first.
    KxShapeFree(s);
    KxCoordRefFree(ref);
  }
  void envelope(int64_t e[4]) const { e[0] = s->minx, e[1] = s->miny, e[2] = s->maxx, e[3] = s->maxy; }
};

// An L along the left column and the bottom row of a 4 x 4 block of 100-unit cells; its
// inner edges (x 90, y 90) stay clear of cell (1, 1).
constexpr const char* kEll = "POLYGON ((10 10, 390 10, 390 90, 90 90, 90 390, 10 390, 10 10))";

struct SparseCase {
  const char* what;
  const char* wkt;
  const int64_t* envelope;  // null: the shape's
  int64_t grid[3];
  int32_t max_cells;
  bool overflow_allowed;
  int rc;
  std::vector<Cell> cells;
};

TEST(MssGridCells, ShapeExactMethodKeepsTheCellsTheShapeMeets) {
  // A point whose envelope is given wider than the point: two cells, taken untested.
  static const int64_t two_cells[4] = {10, 10, 150, 10};
  // The L keeps 7 of 16 cells at size 100. With size 400 available the fifth kept cell abandons
  // level 1, and 390 / 400 = 0 leaves the single cell (L2, L2). With a limit of 6, the 7 kept
  // cells are too many. The diagonal passes exactly through (100, 100), (200, 200) and (300, 300),
  // so each corner adds its two side cells to the 4 on the diagonal, 10 in all.
  const SparseCase cases[] = {
      {"the cells the L meets, not its envelope's 16",
       kEll, nullptr, {100, 0, 0}, 8000, true, 0, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {2, 0}, {3, 0}}},
      {"the fifth kept cell moves on to level 2", kEll, nullptr, {100, 400, 0}, 8000, true, 0, {{L2, L2}}},
      {"a range of 2 cells is taken without a shape test", "POINT (10 10)", two_cells, {100, 0, 0}, 8000, true, 0,
       {{0, 0}, {1, 0}}},
      {"a diagonal meets the cells at its corners too", "LINESTRING (10 10, 390 390)", nullptr, {100, 0, 0}, 8000,
       true, 0, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}}},
      {"more kept cells than the limit: the overflow row", kEll, nullptr, {100, 0, 0}, 6, true, 0, {{-1, -1}}},
      {"the same before release 10.1", kEll, nullptr, {100, 0, 0}, 6, false, QO_GRID_SIZE_TOO_SMALL, {}},
      {"no grid: the overflow row", kEll, nullptr, {0, 0, 0}, 8000, true, 0, {{-1, -1}}},
  };
  for (const SparseCase& c : cases) {
    SCOPED_TRACE(c.what);
    UnitShape shape(c.wkt);
    int64_t e[4];
    shape.envelope(e);
    // Only the envelope is replaced; the shape passed below is still the point. Cell (1, 0), from
    // 150 / 100 = 1, is therefore expected although the point lies in (0, 0).
    if (c.envelope) std::copy(c.envelope, c.envelope + 4, e);
    const MssGridRule rule{{c.grid[0], c.grid[1], c.grid[2]}, c.max_cells, c.overflow_allowed};
    std::vector<MssGridCell> rows = {{1, 2, 3, 4, 5, 6, 7}};  // replaced, not appended to
    ASSERT_EQ(S_calc_sparse_cells(rule, 9, e, shape.s, &rows), c.rc);
    // In the error case the expected list is empty, so the row put in beforehand must be gone
    // there as well.
    EXPECT_EQ(text(cells_of(rows)), text(c.cells));
    for (const MssGridCell& r : rows) EXPECT_EQ(r.fid, 9);
  }
}

}  // namespace
