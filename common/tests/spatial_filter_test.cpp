/*
 * Checks the two stages that select features by spatial filters: the envelope stage over flat
 * grid-index rows and the shape stage over whole features. A Group turns its filters into search
 * records and owns those records, while the shapes the filters point at stay with the test, so
 * they are declared before the Group. run_envelopes and run_shapes call one stage and hand back
 * its return code and the ids it kept. The stages meet in the result slots, one per row and
 * filter: the envelope stage writes DB_SPATIAL_ENVELOPE_PROVEN there, and the shape stage reads it
 * to skip a comparison.
 */
#include <vyr/common/spatial_filter.h>

#include "../../platform/shape/tests/fixtures.h"

#include <gtest/gtest.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// The shape library's test reference: system units are exact.
using Ref = TestRef;

// Owns one library shape built from WKT. Pass it by reference or pointer: the destructor frees the
// handle, and a copy would hold the same one.
struct Shape {
  KxShape s = nullptr;
  // Failures are reported with EXPECT because gtest's ASSERT macros return from the function,
  // which does not compile in a constructor.
  Shape(KxCoordRef* ref, const char* wkt, int64_t fid = 0) {
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
    // The shape stage reports kept features by this id, so features under test get distinct ones;
    // search shapes stay at 0.
    s->fid = fid;
  }
  ~Shape() { KxShapeFree(s); }
};

// A filter group over filters that stay alive with it.
struct Group {
  std::vector<QO_FILTER> filters;
  SPATIAL_FILTER_GROUP g{};
  explicit Group(std::vector<QO_FILTER> f, int32_t detail = 0) : filters(std::move(f)) {
    // Count and pointer come from the member, not from f, which has been moved from by now.
    // g.filters points into that vector, so the vector must not grow or be replaced while the
    // group is in use.
    g.count = static_cast<int16_t>(filters.size());
    g.filters = filters.data();
    g.relation_detail = detail;
    EXPECT_EQ(db_spatial_filters_make(g.count, g.filters, &g.records), 0);
  }
  // The filters are still valid here, since a destructor's body runs before its members are
  // destroyed.
  ~Group() { db_spatial_filters_free(g.count, g.filters, g.records); }
};

// Borrows the shape handle, so the Shape has to outlive the filter. A truth of 1 keeps what
// matches and 0 keeps what does not. The pattern matters for method 8; snprintf cuts one that is
// too long and still terminates it.
QO_FILTER filter(const Shape& s, int32_t method, int32_t truth, const char* pattern = "") {
  QO_FILTER f{};
  f.filter_kind = QO_FILTER_KIND_SHAPE;
  f.shape = s.s;
  f.method = method;
  f.truth = truth;
  std::snprintf(f.relation, sizeof f.relation, "%s", pattern);
  return f;
}

// A grid-index row with a plane envelope turned into system units.
std::array<int64_t, 7> row(KxCoordRef* ref, int64_t fid, double x0, double y0, double x1, double y1) {
  double plane[4] = {x0, y0, x1, y1};
  int64_t sys[4] = {};
  EXPECT_EQ(KxsEnvelopeToSystem(ref, plane, sys), 0);
  // Seven values per row: the id at 0, min x and min y at 3 and 4, max x and max y at 5 and 6. The
  // error test swaps 3 and 5 by these positions.
  return {fid, 0, 0, sys[0], sys[1], sys[2], sys[3]};
}

// The tests read results[k] together with ids[k], that is, by position among the kept rows and not
// among the rows passed in.
struct EnvRun {
  int32_t rc = 0;
  std::vector<int64_t> ids;
  std::vector<std::vector<int32_t>> results;
};

EnvRun run_envelopes(Group& g, const std::vector<std::array<int64_t, 7>>& rows) {
  std::vector<int64_t> flat;
  for (const auto& r : rows) flat.insert(flat.end(), r.begin(), r.end());
  EnvRun out;
  // Each slot starts at -7, so one that the stage leaves unwritten cannot pass for the 0 the tests
  // expect.
  out.results.assign(rows.size(), std::vector<int32_t>(g.filters.size(), -7));
  std::vector<int32_t*> cursor;
  for (auto& r : out.results) cursor.push_back(r.data());
  std::vector<int64_t> ids(rows.size(), -1);
  int32_t kept = -1;
  out.rc = db_spatial_test_envelopes(static_cast<int32_t>(rows.size()), flat.data(), &g.g, cursor.data(), &kept,
                                     ids.data());
  // The stage has to set kept even when it returns an error: a remaining -1 would turn into a huge
  // size and resize would throw.
  ids.resize(kept);
  out.ids = ids;
  return out;
}

// Method 1 compares envelopes with their edges included: row 2 meets the square only along x = 10
// and row 3 only at (10, 10), yet both overlap. Truth 0 keeps exactly the rest, row 4.
TEST(SpatialEnvelopes, EdgeTouchOverlapsAndTruthFlagSelects) {
  Ref r;
  Shape square(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  std::vector<std::array<int64_t, 7>> rows = {
      row(r.ref, 1, 2, 2, 4, 4),      // inside
      row(r.ref, 2, 10, 0, 20, 10),   // shares the right edge
      row(r.ref, 3, 10, 10, 12, 12),  // shares a corner
      row(r.ref, 4, 11, 0, 20, 10),   // apart
      row(r.ref, 5, -5, -5, 15, 15),  // around
  };
  struct Case {
    int32_t truth;
    std::vector<int64_t> ids;
  } cases[] = {{1, {1, 2, 3, 5}}, {0, {4}}};
  for (const auto& c : cases) {
    Group g({filter(square, 1, c.truth)});
    EnvRun run = run_envelopes(g, rows);
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.ids, c.ids) << "truth " << c.truth;
    for (size_t k = 0; k < run.ids.size(); ++k) EXPECT_EQ(run.results[k][0], 0);
  }
}

// The left envelope spans x 0 to 10 and the right one 8 to 20. Row 1 (x 1 to 2) passes only the
// left, row 3 (15 to 16) only the right, and row 2 (9 to 9.5) both. Running both orders catches a
// stage that lets the first or the last filter decide alone.
TEST(SpatialEnvelopes, EveryFilterMustPassInAnyOrder) {
  Ref r;
  Shape left(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  Shape right(r.ref, "POLYGON ((8 0, 8 10, 20 10, 20 0, 8 0))");
  std::vector<std::array<int64_t, 7>> rows = {row(r.ref, 1, 1, 1, 2, 2), row(r.ref, 2, 9, 1, 9.5, 2),
                                              row(r.ref, 3, 15, 1, 16, 2)};
  Group ab({filter(left, 1, 1), filter(right, 1, 1)});
  Group ba({filter(right, 1, 1), filter(left, 1, 1)});
  EXPECT_EQ(run_envelopes(ab, rows).ids, std::vector<int64_t>{2});
  EXPECT_EQ(run_envelopes(ba, rows).ids, std::vector<int64_t>{2});
}

TEST(SpatialEnvelopes, ShapeMethodsAskTheShapeLibrary) {
  Ref r;
  Shape square(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  std::vector<std::array<int64_t, 7>> rows = {
      row(r.ref, 1, 2, 2, 4, 4),    // in the interior: intersecting is proven
      row(r.ref, 2, 8, 8, 12, 12),  // across the boundary: left open
      row(r.ref, 3, 30, 30, 40, 40),
  };
  Group must({filter(square, 2, 1)});
  EnvRun run = run_envelopes(must, rows);
  EXPECT_EQ(run.rc, 0);
  EXPECT_EQ(run.ids, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(run.results[0][0], DB_SPATIAL_ENVELOPE_PROVEN);
  EXPECT_EQ(run.results[1][0], 0);

  // Row 2 is kept under either truth, because an envelope across the boundary does not settle
  // whether the feature inside it intersects; the shape stage decides that. Row 3 is surely apart,
  // which satisfies the negated filter.
  Group must_not({filter(square, 2, 0)});
  run = run_envelopes(must_not, rows);
  EXPECT_EQ(run.ids, (std::vector<int64_t>{2, 3}));  // the proven one is dropped
}

TEST(SpatialEnvelopes, LibraryErrorEndsTheStageAfterTheRowsKept) {
  Ref r;
  Shape big(r.ref, "POLYGON ((0 0, 0 100, 100 100, 100 0, 0 0))");
  auto bad = row(r.ref, 3, 5, 5, 6, 6);
  std::swap(bad[3], bad[5]);  // min x above max x
  std::vector<std::array<int64_t, 7>> rows = {row(r.ref, 1, 1, 1, 2, 2), row(r.ref, 2, 3, 3, 4, 4), bad,
                                              row(r.ref, 4, 7, 7, 8, 8)};
  // The overlap test of method 1 cannot see that the third row is bad, since x from 6 to 5 still
  // falls within 0 to 100. Method 2 hands the envelope to the shape library, which refuses it. Row
  // 4 would pass, so its absence shows that the stage ended there.
  Group g({filter(big, 1, 1), filter(big, 2, 1)});
  EnvRun run = run_envelopes(g, rows);
  EXPECT_LT(run.rc, 0);
  EXPECT_NE(run.rc, -1);
  EXPECT_EQ(run.ids, (std::vector<int64_t>{1, 2}));
}

TEST(SpatialFilters, OnlyShapeFiltersCanBeSearched) {
  Ref r;
  Shape square(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  QO_FILTER fs[2] = {filter(square, 2, 1), filter(square, 2, 1)};
  fs[1].filter_kind = 2;  // an id filter
  SPATIAL_SEARCH_RECORD* recs = nullptr;
  EXPECT_EQ(db_spatial_filters_make(2, fs, &recs), QO_NOT_SHAPE_FILTER);
  // The records are handed out even though the call failed, so the caller has to free them in that
  // case too. The first one was already filled when the second filter was refused.
  ASSERT_NE(recs, nullptr);
  EXPECT_EQ(recs[0].shape, square.s);
  db_spatial_filters_free(2, fs, recs);
  db_spatial_filters_free(2, fs, nullptr);
  // recs still holds the freed address, so the null checked next shows that a count of 0 clears
  // the output.
  EXPECT_EQ(db_spatial_filters_make(0, fs, &recs), 0);
  EXPECT_EQ(recs, nullptr);
}

struct ShapeRun {
  int32_t rc;
  std::vector<int64_t> ids;
};

// Without results the stage gets no envelope findings and has to compare every feature itself.
// With them, each inner vector needs one slot per filter. The 0 after the shapes goes with plain
// features; the test with a compressed feature passes 1.
ShapeRun run_shapes(Group& g, std::vector<Shape*> features, std::vector<std::vector<int32_t>>* results = nullptr) {
  std::vector<COMPRESSED_FEATURE*> shapes;
  for (Shape* f : features) shapes.push_back(f->s);
  std::vector<int32_t*> cursor;
  if (results)
    for (auto& r : *results) cursor.push_back(r.data());
  std::vector<int64_t> ids(features.size(), -1);
  int32_t kept = -1;
  int32_t rc = db_spatial_test_shapes(static_cast<int32_t>(features.size()), shapes.data(), nullptr, 0, nullptr,
                                      &g.g, results ? cursor.data() : nullptr, &kept, ids.data());
  ids.resize(kept);
  return {rc, ids};
}

// Against the square of 0 to 10, one polygon lies inside, one shares the side x = 10, one starts
// at x = 12, and the line runs through from -5 to 15. Where a method is tried with both truths,
// the two id lists split the four features between them. The pattern T******** asks for interiors
// that meet, so the polygon touching along the side fails it although it intersects.
TEST(SpatialShapes, TruthFlagMatrixWithEdgeTouches) {
  Ref r;
  Shape square(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  Shape inside(r.ref, "POLYGON ((2 2, 2 4, 4 4, 4 2, 2 2))", 1);
  Shape edge(r.ref, "POLYGON ((10 0, 10 10, 20 10, 20 0, 10 0))", 2);
  Shape apart(r.ref, "POLYGON ((12 0, 12 10, 20 10, 20 0, 12 0))", 3);
  Shape across(r.ref, "LINESTRING (-5 5, 15 5)", 4);
  struct Case {
    int32_t method;  // client numbering
    int32_t truth;
    const char* pattern;
    std::vector<int64_t> ids;
  } cases[] = {
      {2, 1, "", {1, 2, 4}},  // intersects: an edge touch counts
      {2, 0, "", {3}},
      {3, 1, "", {2}},        // touches
      {3, 0, "", {1, 3, 4}},
      {5, 1, "", {4}},        // crosses
      {6, 1, "", {1}},        // feature within the search shape
      {8, 1, "T********", {1, 4}},  // interiors meet
      {8, 0, "T********", {2, 3}},
  };
  for (const auto& c : cases) {
    Group g({filter(square, c.method, c.truth, c.pattern)});
    ShapeRun run = run_shapes(g, {&inside, &edge, &apart, &across});
    EXPECT_EQ(run.rc, 0) << c.method << "/" << c.truth;
    EXPECT_EQ(run.ids, c.ids) << c.method << "/" << c.truth;
  }
}

TEST(SpatialShapes, FailedComparisonIsAnErrorInBothTruthModes) {
  Ref r;
  Shape square(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  Shape a(r.ref, "POINT (1 1)", 1);
  Shape b(r.ref, "POINT (2 2)", 2);
  // Truth 0 is the telling case: if a failed comparison counted as no match, the negated filter
  // would keep both points.
  for (int32_t truth : {1, 0}) {
    // Envelope-only first filter passes everything; the malformed pattern fails.
    Group g({filter(square, 1, 1), filter(square, 8, truth, "XYZ")});
    ShapeRun run = run_shapes(g, {&a, &b});
    EXPECT_LT(run.rc, 0) << truth;
    EXPECT_NE(run.rc, -1);
    EXPECT_TRUE(run.ids.empty()) << truth;  // never kept as a hit
  }
}

TEST(SpatialShapes, EnvelopeProofSparesTheComparison) {
  Ref r;
  Shape square(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  // The point lies outside the square, so a real comparison drops it. It is kept in the first run
  // only because its slot says the match is proven; with 0 in the slot the comparison takes place.
  Shape far(r.ref, "POINT (50 50)", 9);
  Group g({filter(square, 2, 1)});
  std::vector<std::vector<int32_t>> results = {{DB_SPATIAL_ENVELOPE_PROVEN}};
  EXPECT_EQ(run_shapes(g, {&far}, &results).ids, std::vector<int64_t>{9});
  results = {{0}};
  EXPECT_TRUE(run_shapes(g, {&far}, &results).ids.empty());
}

TEST(SpatialShapes, CompressedFeaturesAreUncompressedOnce) {
  Ref r;
  Shape square(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  Shape feature(r.ref, "POLYGON ((2 2, 2 4, 4 4, 4 2, 2 2))", 7);
  ASSERT_EQ(MUB_feature_compress(feature.s, 0), 0);
  // Two filters make the stage use the same feature twice, so it must not be uncompressed again
  // for the second. The feature is kept only if both comparisons see the proper shape.
  Group g({filter(square, 2, 1), filter(square, 6, 1)});
  COMPRESSED_FEATURE* shapes[1] = {feature.s};
  int64_t ids[1] = {-1};
  int32_t kept = -1;
  ASSERT_EQ(db_spatial_test_shapes(1, shapes, nullptr, 1, nullptr, &g.g, nullptr, &kept, ids), 0);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(ids[0], 7);
}

}  // namespace
