// Oracle's grid index cells: the rule the back-end gives (grid sizes in system units,
// MAXGRIDSPERFEAT, the overflow row from release 10.1 compared as a pair) over the one
// cell computation every back-end calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stream/ora_grid_cells.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace ora_grid_cells_test {

using namespace vyr::ora;
using vyr::common::GridCell;
using vyr::common::GridRule;

// Builds a grid rule from a layer, a server configuration and a release number, then has the
// shared cell computation fill rows for feature 7 and compares them as text. Most cases use a
// coordinate system in which layer units equal system units, so cell numbers can be worked out by
// dividing the envelope by the grid size. The last test uses another origin and scale to check the
// conversion itself. The coordinate reference has to outlive the layers and shapes that point to
// it.
constexpr int64_t L2 = 0x1000000;

// "(fid,gx,gy)" per row, the envelope checked apart.
std::string rows_text(const std::vector<GridCell>& rows) {
  // The text keeps the order of the rows, so a missing, repeated or reordered cell fails the
  // comparison.
  std::string s;
  for (const GridCell& r : rows)
    s += "(" + std::to_string(r.fid) + "," + std::to_string(r.gx) + "," + std::to_string(r.gy) + ")";
  return s;
}

// A layer in system units: origin 0, one unit per coordinate.
struct UnitLayer {
  KxCoordRef* ref = nullptr;
  QO_LAYER layer{};
  UnitLayer(double g1, double g2, double g3) {
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(KxCoordRefCreate(&ref), 0);
    EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
    layer.coordref = ref;
    layer.gsize1 = g1, layer.gsize2 = g2, layer.gsize3 = g3;
  }
  ~UnitLayer() { KxCoordRefFree(ref); }
};

// Owns a shape parsed from text.
struct Shape {
  KxShape s = nullptr;
  Shape(KxCoordRef* ref, const char* wkt) {
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
  }
  ~Shape() { KxShapeFree(s); }
};

// A null rows field means the list is too long to write out and only its count of 8,000 is
// checked. With a grid of 10, x from 0 to 79999 covers cells 0 to 7999, and 80000 adds the
// 8,001st. Level-2 cells have 16777216 added to both numbers, so they cannot be confused with
// level-1 cells.
struct CellCase {
  const char* what;
  double grid[3];
  int32_t maxgridsperfeat;  // 0: no server configuration
  int32_t major, minor;
  int32_t layer_mask;
  const char* wkt;          // the shape of a shape-tested case, else null
  int64_t envelope[4];
  int rc;
  const char* rows;
};

TEST(OraGridCells, CellsOfAFeatureByOraclesRule) {
  const CellCase cases[] = {
      {"four level-1 cells with the envelope kept", {100, 1000, 10000}, 0, 10, 1, 0, nullptr,
       {150, 150, 250, 250}, 0, "(7,1,1)(7,1,2)(7,2,1)(7,2,2)"},
      {"five level-1 cells move to one level-2 cell", {100, 1000, 10000}, 0, 10, 1, 0, nullptr,
       {0, 0, 499, 99}, 0, "(7,16777216,16777216)"},
      {"8,001 cells: the overflow row at 10.1", {10, 0, 0}, 0, 10, 1, 0, nullptr, {0, 0, 80000, 0}, 0,
       "(7,-1,-1)"},
      {"and at 11.0 (a pair, not minor >= 1)", {10, 0, 0}, 0, 11, 0, 0, nullptr, {0, 0, 80000, 0}, 0,
       "(7,-1,-1)"},
      {"and refused before 10.1", {10, 0, 0}, 0, 10, 0, 0, nullptr, {0, 0, 80000, 0}, QO_GRID_SIZE_TOO_SMALL,
       ""},
      {"8,000 cells are within the default limit", {10, 0, 0}, 0, 10, 0, 0, nullptr, {0, 0, 79999, 0}, 0,
       nullptr},
      {"MAXGRIDSPERFEAT of the configuration", {10, 0, 0}, 3, 10, 1, 0, nullptr, {0, 0, 39, 0}, 0, "(7,-1,-1)"},
      {"no grid: the overflow row", {0, 0, 0}, 0, 10, 1, 0, nullptr, {0, 0, 10, 10}, 0, "(7,-1,-1)"},
      {"shape-tested: a sparse shape meets 3 of its 9 cells", {100, 0, 0}, 0, 10, 1, 0x20,
       "MULTIPOINT ((10 10), (150 150), (290 290))", {10, 10, 290, 290}, 0, "(7,0,0)(7,1,1)(7,2,2)"},
      {"the envelope method over the same shape takes all 9", {100, 0, 0}, 0, 10, 1, 0,
       "MULTIPOINT ((10 10), (150 150), (290 290))", {10, 10, 290, 290}, 0,
       "(7,0,0)(7,0,1)(7,0,2)(7,1,0)(7,1,1)(7,1,2)(7,2,0)(7,2,1)(7,2,2)"},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.what);
    UnitLayer layer(c.grid[0], c.grid[1], c.grid[2]);
    DB_SERVER_CONFIG config{};
    config.maxgridsperfeat = c.maxgridsperfeat;
    GridRule rule{};
    // Without a configuration the limit is the default of 8,000. With one set to 3, the envelope 0
    // to 39 on a grid of 10 needs four cells and gets the overflow row.
    ASSERT_EQ(db_ora_grid_rule(c.maxgridsperfeat ? &config : nullptr, &layer.layer, c.major, c.minor, &rule), 0);
    // Declared after the layer so that it is destroyed first, while the coordinate reference is
    // still there.
    std::unique_ptr<Shape> shape;
    if (c.wkt) shape = std::make_unique<Shape>(layer.ref, c.wkt);
    std::vector<GridCell> rows;
    // The shape is handed over even where the mask is 0, which shows that the mask, not the
    // presence of a shape, selects the shape test.
    ASSERT_EQ(db_add_spix_rows(rule, c.layer_mask, 7, c.envelope, shape ? shape->s : nullptr, &rows), c.rc);
    if (c.rows) {
      // For the refused case the empty text also shows that no rows were added.
      EXPECT_EQ(rows_text(rows), c.rows);
    } else {
      EXPECT_EQ(rows.size(), 8000u);
    }
    // Every row carries the feature's full envelope, not the cell's, and so does the overflow row.
    for (const GridCell& r : rows) {
      EXPECT_EQ(r.eminx, c.envelope[0]);
      EXPECT_EQ(r.eminy, c.envelope[1]);
      EXPECT_EQ(r.emaxx, c.envelope[2]);
      EXPECT_EQ(r.emaxy, c.envelope[3]);
    }
  }
}

TEST(OraGridCells, GridSizesInSystemUnitsWithUnsetLevelsZero) {
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  // Origin -100, 10 units per coordinate: a grid of 25 is 250 system units.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -100, -100, 10, 0, 1, 0, 1), 0);
  QO_LAYER layer{};
  layer.coordref = ref;
  // Both 0 and a negative size stand for an unset level, and both must come out as 0.
  layer.gsize1 = 25, layer.gsize2 = 0, layer.gsize3 = -1;
  GridRule rule{};
  ASSERT_EQ(db_ora_grid_rule(nullptr, &layer, 12, 1, &rule), 0);
  // Only the scale applies to a size, 25 * 10 = 250; the origin of -100 shifts positions and must
  // not enter.
  EXPECT_EQ(rule.grid[0], 250);
  EXPECT_EQ(rule.grid[1], 0);
  EXPECT_EQ(rule.grid[2], 0);
  EXPECT_EQ(rule.max_cells, 8000);
  // Release 12.1 comes after 10.1, so the overflow row is permitted.
  EXPECT_TRUE(rule.overflow_allowed);
  KxCoordRefFree(ref);
}

}  // namespace ora_grid_cells_test
