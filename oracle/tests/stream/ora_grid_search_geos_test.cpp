// The grid index searched for real: the index rows the cell rule files for a few hundred
// shapes, a small evaluator that answers the search condition with its bound values, and
// the shape library's exact relation (GEOS) over the same shapes. Nothing the relation
// finds may be missed, and the candidates that pass the relation are exactly its hits.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "stream/ora_grid_cells.h"
#include "stream/ora_grid_search.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/relation.h"
#include "vyr/shape/shape.h"

namespace ora_grid_search_geos_test {

using namespace vyr::ora;
using vyr::common::GridCell;
using vyr::common::GridRule;

// Owns one shape handle read from WKT in the given coordref. KxsNvelop runs before envelope()
// reads the bounds. The destructor frees the handle, so an instance must not be copied: the test
// keeps them behind unique_ptr or as a local.
struct Shape {
  KxShape s = nullptr;
  Shape(KxCoordRef* ref, const std::string& wkt) {
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt.c_str(), &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
  }
  ~Shape() { KxShapeFree(s); }
  void envelope(int64_t e[4]) const { e[0] = s->minx, e[1] = s->miny, e[2] = s->maxx, e[3] = s->maxy; }
};

// The first corner is repeated at the end to close the ring. With x0 < x1 and y0 < y1 the corners
// run counterclockwise; equal corners would give a polygon without area.
std::string rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  auto p = [](int64_t x, int64_t y) { return std::to_string(x) + " " + std::to_string(y); };
  return "POLYGON ((" + p(x0, y0) + ", " + p(x1, y0) + ", " + p(x1, y1) + ", " + p(x0, y1) + ", " + p(x0, y0) + "))";
}

// Points, lines and areas (thin diagonals and large ones among them) over 0..5000.
std::vector<std::string> shapes_wkt(size_t n) {
  // The fixed seed gives the same shapes on every run of a build, so a reported feature number can
  // be traced back to its shape.
  std::mt19937 rng(113);
  auto u = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    const int64_t x = u(0, 5000), y = u(0, 5000);
    switch (i % 4) {
      case 0:
        out.push_back("POINT (" + std::to_string(x) + " " + std::to_string(y) + ")");
        break;
      case 1: {
        // One line in five (i = 1, 21, 41...) may run up to 3000 units each way, so shapes can
        // reach past 5000.
        const int64_t span = i % 20 == 1 ? 3000 : 300;
        out.push_back("LINESTRING (" + std::to_string(x) + " " + std::to_string(y) + ", " +
                      std::to_string(x + u(1, span)) + " " + std::to_string(y + u(1, span)) + ")");
        break;
      }
      case 2: {
        const int64_t w = u(1, 400), h = u(1, 400);
        out.push_back(rect(x, y, x + w, y + h));
        break;
      }
      default: {
        // A triangle whose envelope is much larger than the area near one corner.
        const int64_t s = i % 12 == 3 ? u(1000, 4000) : u(10, 600);
        out.push_back("POLYGON ((" + std::to_string(x) + " " + std::to_string(y) + ", " + std::to_string(x + s) + " " +
                      std::to_string(y) + ", " + std::to_string(x) + " " + std::to_string(y + s / 20 + 1) + ", " +
                      std::to_string(x) + " " + std::to_string(y) + "))");
      }
    }
  }
  return out;
}

// Answers the search condition over the index rows with the values bound to it.
std::set<int64_t> candidates(const std::vector<GridCell>& rows, int32_t levels, const std::vector<int64_t>& v) {
  const size_t e = size_t(levels < 1 ? 1 : levels) * 4;
  std::set<int64_t> out;
  for (const GridCell& r : rows) {
    // A row with both cell numbers negative matches whatever the window's cells are; only its
    // envelope can rule it out.
    bool cell = r.gx < 0 && r.gy < 0;
    for (size_t k = 0; k < e && !cell; k += 4)
      cell = r.gx >= v[k] && r.gx <= v[k + 1] && r.gy >= v[k + 2] && r.gy <= v[k + 3];
    // A feature filed in several cells matches on several rows; the set keeps its id once.
    if (cell && r.eminx <= v[e] && r.eminy <= v[e + 1] && r.emaxx >= v[e + 2] && r.emaxy >= v[e + 3])
      out.insert(r.fid);
  }
  return out;
}

struct IndexSetup {
  const char* what;
  int64_t grid[3];
  int32_t max_cells;
  int32_t layer_mask;
};

TEST(OraGridSearchGeos, CandidatesHoldEveryHitAndTheTestLeavesExactlyTheHits) {
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
  std::vector<std::unique_ptr<Shape>> shapes;
  for (const std::string& wkt : shapes_wkt(320)) shapes.push_back(std::make_unique<Shape>(ref, wkt));
  // The fourth window reaches beyond the range of the start points, and the last is a single
  // point.
  const int64_t windows[][4] = {{1000, 1000, 1400, 1300}, {0, 0, 5000, 5000}, {2510, 2510, 2511, 2511},
                                {4900, 100, 6000, 900},   {300, 3000, 2600, 3100}, {1234, 4321, 1234, 4321}};
  const IndexSetup setups[] = {
      {"one level, envelope cells", {100, 0, 0}, 8000, 0},
      {"three levels, envelope cells", {50, 400, 3000}, 8000, 0},
      {"two levels, few cells a feature: many overflow rows", {50, 400, 0}, 3, 0},
      {"two levels, shape-tested cells", {100, 800, 0}, 8000, 0x20},
      {"three levels, shape-tested, a small limit", {50, 400, 3000}, 4, 0x20},
  };
  for (const IndexSetup& s : setups) {
    SCOPED_TRACE(s.what);
    GridRule rule{{s.grid[0], s.grid[1], s.grid[2]}, s.max_cells, true};
    std::vector<GridCell> rows;
    for (size_t i = 0; i < shapes.size(); ++i) {
      int64_t e[4];
      shapes[i]->envelope(e);
      std::vector<GridCell> cells;
      ASSERT_EQ(db_add_spix_rows(rule, s.layer_mask, int64_t(i + 1), e, shapes[i]->s, &cells), 0) << i;
      // A feature without a row could never become a candidate, so even one over the cell limit
      // must leave something here.
      ASSERT_FALSE(cells.empty()) << i;
      rows.insert(rows.end(), cells.begin(), cells.end());
    }
    const int32_t levels = db_ora_grid_levels(s.grid);
    for (const auto& w : windows) {
      SCOPED_TRACE(rect(w[0], w[1], w[2], w[3]));
      // Equal x bounds would make a polygon without area, so that window is searched as a point.
      Shape window(ref, w[0] == w[2] ? "POINT (" + std::to_string(w[0]) + " " + std::to_string(w[1]) + ")"
                                     : rect(w[0], w[1], w[2], w[3]));
      const std::set<int64_t> found = candidates(rows, levels, db_ora_grid_search_values(s.grid, w));
      KxSearchRecord search{};
      search.shape = window.s;
      search.method = KX_SM_INTERSECTS + 1;
      std::set<int64_t> exact, tested;
      for (size_t i = 0; i < shapes.size(); ++i) {
        // 0 is a hit and -1 a miss; anything else is an error and ends the test.
        const int32_t rc = KxsSrchComp(&search, shapes[i]->s, KX_SM_INTERSECTS, nullptr, nullptr, 0);
        ASSERT_TRUE(rc == 0 || rc == -1) << rc;
        if (rc == 0) exact.insert(int64_t(i + 1));
        if (rc == 0 && found.count(int64_t(i + 1))) tested.insert(int64_t(i + 1));
      }
      // The record refers to the window's shape, so it is released while the window still exists.
      KxsSearchRecordRelease(&search);
      for (int64_t fid : exact) EXPECT_TRUE(found.count(fid)) << "missed feature " << fid;
      EXPECT_EQ(tested, exact);
      EXPECT_LE(found.size(), shapes.size());
      // Applies to the windows 400, 1 and 0 wide: fewer than 160 of the 320 features may be
      // candidates.
      if (w[2] - w[0] < 1000) EXPECT_LT(found.size(), shapes.size() / 2) << "the grid narrows a small window";
    }
  }
  KxCoordRefFree(ref);
}

}  // namespace ora_grid_search_geos_test
