// The SDO_GEOMETRY record's names and ring reversal, the binary shape form (sizes,
// parsing that never reads past its bytes, the byte-order swap) and the arc geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ora_sdo_fixture.h"
#include "sdo/ora_sdo_arcs.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;
using namespace vyr::ora::testing;
constexpr double kPi = std::numbers::pi;

TEST(OraSdoGeometryTest, GeometryAndElementTypesPrintByTheirNames) {
  // The thousands digit is the number of dimensions, the hundreds digit the position of the
  // measure, and the last two the kind of shape: 4306 is 4D with its measure third. 4004 has no
  // name although 4401 has one, so a 4D type with a zero hundreds digit must fall through to the
  // fallback text.
  const std::pair<int32_t, const char*> gtypes[] = {
      {2001, "sdoPOINT_2D"},          {3007, "sdoMULTIPOLYGON_3D"},        {3304, "sdoCOLLECTION_3D_dltt"},
      {4306, "sdoMULTILINESTRING_4D_dltt_3M"}, {4401, "sdoPOINT_4D_dltt_4M"}, {4004, "unrecognized gtype"},
      {2008, "unrecognized gtype"},   {0, "unrecognized gtype"}};
  for (const auto& [g, name] : gtypes) EXPECT_STREQ(db_sdo_gtype_name(g), name) << g;
  // 4 has a name and 1004 has none, so the name cannot be found by first dropping the thousands
  // digit.
  const std::pair<int32_t, const char*> etypes[] = {
      {1, "sdoPOINT"}, {4, "sdoCOMPOUND_LINESTRING"}, {1005, "sdoCOMPOUND_POLYGON_EXTERIOR"},
      {2003, "sdoPOLYGON_INTERIOR"}, {0, "unrecognized etype"}, {1004, "unrecognized etype"}};
  for (const auto& [e, name] : etypes) EXPECT_STREQ(db_sdo_etype_name(e), name) << e;
}

TEST(OraSdoGeometryTest, RingReversalTurnsRingsAndRecomputesCompoundOffsets) {
  // Element offsets are 1-based and count ordinates, not vertices. In the compound case the line
  // covers vertices 1 to 3 and the arc 3 to 5; reversed, the arc comes first at offset 1 and the
  // line starts at the shared vertex, again offset 5. In the case with offset 41 over eight
  // ordinates the first ring is sound by itself, yet it must stay unreversed too.
  struct Case {
    const char* what;
    int32_t gtype;
    std::vector<int32_t> elements;
    std::vector<double> ordinates;
    std::vector<int32_t> want_elements;
    std::vector<double> want_ordinates;
  } cases[] = {
      {"a simple ring a b c d a", 2003, {1, 1003, 1}, {0, 0, 0, 1, 1, 1, 1, 0, 0, 0},
       {1, 1003, 1}, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}},
      {"a rectangle is left", 2003, {1, 1003, 3}, {0, 0, 2, 1}, {1, 1003, 3}, {0, 0, 2, 1}},
      {"the compound ring: the arc comes first", 2003, {1, 1005, 2, 1, 2, 1, 5, 2, 2},
       {0, 0, 1, 0, 2, 1, 1, 2, 0, 0}, {1, 1005, 2, 1, 2, 2, 5, 2, 1}, {0, 0, 1, 2, 2, 1, 1, 0, 0, 0}},
      {"3D rings: each reversed on its own", 3007, {1, 1003, 1, 13, 2003, 1},
       {0, 0, 7, 4, 0, 7, 4, 4, 7, 0, 0, 7, 1, 1, 8, 2, 1, 8, 2, 2, 8, 1, 1, 8},
       {1, 1003, 1, 13, 2003, 1},
       {0, 0, 7, 4, 4, 7, 4, 0, 7, 0, 0, 7, 1, 1, 8, 2, 2, 8, 2, 1, 8, 1, 1, 8}},
      {"a line is left", 2002, {1, 2, 1}, {0, 0, 1, 0, 1, 1}, {1, 2, 1}, {0, 0, 1, 0, 1, 1}},
      {"an offset past the ordinates is left", 2003, {1, 1003, 1, 41, 2003, 1}, {0, 0, 1, 0, 0, 1, 0, 0},
       {1, 1003, 1, 41, 2003, 1}, {0, 0, 1, 0, 0, 1, 0, 0}},
      {"a compound ring missing its sub-elements is left", 2003, {1, 1005, 3, 1, 2, 1}, {0, 0, 1, 0, 0, 0},
       {1, 1005, 3, 1, 2, 1}, {0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r = make_record(c.gtype, c.elements, c.ordinates);
    db_sdo_reverse_rings(r.get());
    EXPECT_EQ(elements_of(r.get()), c.want_elements);
    // The length comes from the record, so a reversal that changed the ordinate count would fail
    // here as well.
    EXPECT_EQ(std::vector<double>(r->ordinates, r->ordinates + r->ordinate_count), c.want_ordinates);
  }
}

TEST(OraSdoGeometryTest, RingReversalMovesVertexIdsWithTheirVertices) {
  Record r = make_record(2003, {1, 1003, 1}, {0, 0, 0, 1, 1, 1, 0, 0});
  // Ids go one to a vertex, not one to an ordinate. The array has room for eight, but only the
  // four set below hold values, so the comparison stops after four.
  r->ids = static_cast<int32_t*>(std::malloc(8 * sizeof(int32_t)));
  r->has_ids = 1;
  for (int i = 0; i < 4; ++i) r->ids[i] = 10 + i;
  db_sdo_reverse_rings(r.get());
  // The first and last vertex have the same coordinates but the ids 10 and 13, so the exchange of
  // the two closing vertices can be seen in the ids alone.
  EXPECT_EQ(std::vector<int32_t>(r->ids, r->ids + 4), (std::vector<int32_t>{13, 12, 11, 10}));
}

// A shape with every optional section: five vertices in parts starting at 0 and 3, with five
// heights, measures and ids to match. The size sum, the swapped point count and the arc moved to
// vertex 4 in the tests below all depend on these counts, so change them together.
ShapeBinary full_shape() {
  ShapeBinary s = polyline(kShapeGeneralPolyline | kShapeHasZ | kShapeHasM | kShapeHasIds | kShapeHasCurves,
                           {0, 3}, {0, 0, 1, 1, 2, 0, 5, 5, 6, 6});
  s.box[0] = 0, s.box[1] = 0, s.box[2] = 6, s.box[3] = 6;
  s.z = {1, 2, 3, 4, 5};
  s.zrange[0] = 1, s.zrange[1] = 5;
  s.m = {10, 20, 30, 40, 50};
  s.mrange[0] = 10, s.mrange[1] = 50;
  s.ids = {7, 8, 9, 10, 11};
  s.curves.push_back({0, kCurveCircularArc, 1, 0, kArcMinor});
  return s;
}

TEST(OraSdoGeometryTest, BinaryShapesHaveTheirSectionsAndSizes) {
  // The sizes follow the layout. A point is 4 bytes of type and 16 per vertex, without box, counts
  // or ranges. A polyline adds a 32-byte box, two 4-byte counts and 4 bytes per part: 4 + 32 + 8 +
  // 8 + 64 = 116. Heights or measures of five vertices take a 16-byte range and 5 * 8 bytes, which
  // is 56; curves take a 4-byte count and 28 bytes each.
  struct Case {
    const char* what;
    ShapeBinary shape;
    size_t size;
  } cases[] = {
      {"a point with heights", polyline(9, {}, {1, 2}), 28},
      {"a plain point", polyline(1, {}, {1, 2}), 20},
      {"a general point with heights, measures and ids",
       polyline(kShapeGeneralPoint | kShapeHasZ | kShapeHasM | kShapeHasIds, {}, {1, 2}), 40},
      {"a null shape", polyline(0, {}, {}), 4},
      {"a multipoint of two with measures", polyline(28, {}, {0, 0, 1, 1}), 4 + 32 + 4 + 32 + 16 + 16},
      {"a polyline of two parts", polyline(3, {0, 2}, {0, 0, 1, 1, 2, 2, 3, 3}), 4 + 32 + 8 + 8 + 64},
      {"everything and one arc", full_shape(), 4 + 32 + 8 + 8 + 80 + 56 + 56 + 20 + 4 + 28},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // polyline() sets only parts and coordinates. A type that announces heights, measures or ids
    // needs one value per vertex before it is written, so the arrays still empty are filled here.
    if (c.shape.info.z && c.shape.z.empty()) c.shape.z = std::vector<double>(c.shape.vertex_count(), 3);
    if (c.shape.info.m && c.shape.m.empty()) c.shape.m = std::vector<double>(c.shape.vertex_count(), 4);
    if (c.shape.info.ids && c.shape.ids.empty()) c.shape.ids = std::vector<int32_t>(c.shape.vertex_count(), 5);
    const std::vector<uint8_t> bytes = db_shape_buffer_write(c.shape);
    EXPECT_EQ(bytes.size(), c.size);
    ShapeBinary back;
    ASSERT_EQ(db_shape_buffer_parse(bytes.data(), bytes.size(), &back), 0);
    // Writing the parsed shape again compares all its sections at once, without a field-by-field
    // comparison.
    EXPECT_EQ(db_shape_buffer_write(back), bytes);
    // Every shorter length is refused, none is read past.
    for (size_t n = 0; n < bytes.size(); ++n) {
      // The prefix is copied into a buffer of its own. Passing a smaller length over the full
      // buffer would let a read past n land in valid memory and go unnoticed.
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(db_shape_buffer_parse(cut.data(), cut.size(), &back), QO_INVALID_SHAPE) << n;
    }
  }
}

TEST(OraSdoGeometryTest, BinaryShapesWithImpossibleCountsAreRefused) {
  const std::vector<uint8_t> good = db_shape_buffer_write(polyline(3, {0, 2}, {0, 0, 1, 1, 2, 2, 3, 3}));
  // Each call damages one field of a fresh copy, so a refusal can be traced to that field.
  // Offsets: type at 0, box at 4, part count at 36, point count at 40, part starts at 44 and 48,
  // coordinates from 52.
  auto patch = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &value, 4);
    ShapeBinary s;
    return db_shape_buffer_parse(b.data(), b.size(), &s);
  };
  EXPECT_EQ(patch(0, 77), QO_INVALID_SHAPE);          // unknown type
  EXPECT_EQ(patch(36, -1), QO_INVALID_SHAPE);         // part count
  // 2^28 points of 16 bytes are 2^32 bytes, which wraps to 0 in 32-bit arithmetic and would then
  // seem to fit.
  EXPECT_EQ(patch(40, 1 << 28), QO_INVALID_SHAPE);    // point count beyond the bytes
  EXPECT_EQ(patch(44, 1), QO_INVALID_SHAPE);          // first part not at 0
  EXPECT_EQ(patch(48, 9), QO_INVALID_SHAPE);          // part start past the points
  ShapeBinary arc = full_shape();
  // An arc runs from its start vertex to the following one, and vertex 4 is the last of five, so
  // there is no vertex for it to end at.
  arc.curves[0].start = 4;                            // an arc from the last vertex
  const std::vector<uint8_t> b = db_shape_buffer_write(arc);
  ShapeBinary s;
  EXPECT_EQ(db_shape_buffer_parse(b.data(), b.size(), &s), QO_INVALID_SHAPE);
}

TEST(OraSdoGeometryTest, ByteSwapReversesEveryFieldAndReadsCountsOnTheRightSide) {
  const std::vector<uint8_t> host = db_shape_buffer_write(full_shape());
  std::vector<uint8_t> b = host;
  // The last argument tells whether the bytes are in the other order on entry. With false the
  // counts are readable now and have to be taken before they are reversed, since they decide where
  // the later sections lie.
  ASSERT_EQ(db_shape_buffer_swap_bytes(b.data(), b.size(), false), 0);
  // The type word, the first box double and the point count, reversed.
  EXPECT_EQ(b[0], host[3]);
  EXPECT_EQ(b[3], host[0]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[4 + i], host[4 + 7 - i]);
  int32_t count_swapped = 0;
  std::memcpy(&count_swapped, b.data() + 40, 4);
  EXPECT_EQ(count_swapped, __builtin_bswap32(5));
  // Back from the other order: the counts are read after their reversal.
  ASSERT_EQ(db_shape_buffer_swap_bytes(b.data(), b.size(), true), 0);
  EXPECT_EQ(b, host);
  // A count that does not fit the bytes.
  std::vector<uint8_t> cut(host.begin(), host.end() - 10);
  // The ten bytes come off the one 28-byte curve record at the end, so the earlier sections still
  // fit and the curve count is what exceeds the bytes.
  EXPECT_EQ(db_shape_buffer_swap_bytes(cut.data(), cut.size(), false), QO_INVALID_SHAPE);
  // A point has neither box nor counts, so it takes a different way through the swap than the
  // polyline above.
  std::vector<uint8_t> point = db_shape_buffer_write(polyline(11, {}, {1, 2}));
  std::vector<uint8_t> swapped = point;
  ASSERT_EQ(db_shape_buffer_swap_bytes(swapped.data(), swapped.size(), false), 0);
  ASSERT_EQ(db_shape_buffer_swap_bytes(swapped.data(), swapped.size(), true), 0);
  EXPECT_EQ(swapped, point);
}

// --- arcs ---------------------------------------------------------------------------

TEST(OraSdoArcsTest, TheArcThroughThreeVertices) {
  struct Case {
    const char* what;
    SdoVertex s, p, e;
    double cx, cy, radius;
    int32_t bits;
  } cases[] = {
      {"a semicircle counter-clockwise", {1, 0}, {0, 1}, {-1, 0}, 0, 0, 1, kArcCounterClockwise | kArcMinor},
      {"the same clockwise", {-1, 0}, {0, 1}, {1, 0}, 0, 0, 1, kArcMinor},
      {"a quarter off the origin", {12, 10}, {10 + std::sqrt(2.0), 10 + std::sqrt(2.0)}, {10, 12}, 10, 10, 2,
       kArcCounterClockwise | kArcMinor},
      {"a full circle: centre midway to the given vertex", {2, 0}, {4, 0}, {2, 0}, 3, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bits are compared whole, so an extra flag fails too. A half circle still counts as
    // minor. When start and end coincide the given vertex is taken as the opposite one: (2,0) and
    // (4,0) give centre (3,0) and radius 1, with no flag set.
    const SdoArc a = S_arc_from_three_points(c.s, c.p, c.e);
    EXPECT_NEAR(a.centre_x, c.cx, 1e-12);
    EXPECT_NEAR(a.centre_y, c.cy, 1e-12);
    EXPECT_NEAR(a.radius, c.radius, 1e-12);
    EXPECT_EQ(a.bits, c.bits);
  }
  const SdoArc line = S_arc_from_three_points({0, 0}, {1, 1}, {2, 2});
  EXPECT_EQ(line.bits & kArcLine, kArcLine);
  std::vector<SdoVertex> out;
  S_arc_densify(line, &out);
  // The end vertex is left out for a straight arc as for a curved one, which leaves the start
  // alone.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 0);
}

TEST(OraSdoArcsTest, ASemicircleDensifiesInTwoDegreeSteps) {
  const SdoArc a = S_arc_from_three_points({1, 0, 5, 7}, {0, 1, 6, 8}, {-1, 0, 7, 9});
  EXPECT_NEAR(std::fabs(a.end_angle - a.start_angle), kPi, 1e-12);
  std::vector<SdoVertex> out;
  S_arc_densify(a, &out);
  ASSERT_EQ(out.size(), 89u);  // 90 steps: the start and 88 between, the end left out
  EXPECT_EQ(out[0].x, 1);
  EXPECT_EQ(out[0].z, 5);
  EXPECT_NEAR(out[1].x, std::cos(kPi / 90), 1e-12);
  EXPECT_NEAR(out[1].y, std::sin(kPi / 90), 1e-12);
  // The height is not interpolated: going evenly from 5 to 7 in 90 steps would give about 5.02 at
  // this vertex.
  EXPECT_EQ(out[1].z, 6);  // the middle vertex's height
  // Vertex 88 lies at 176 degrees; n steps give n - 1 vertices, here 89 for 90.
  EXPECT_NEAR(out[88].x, std::cos(88 * kPi / 90), 1e-12);
  // A small arc still gets three steps.
  const SdoArc small = S_arc_from_three_points({1, 0}, {std::cos(0.01), std::sin(0.01)}, {std::cos(0.02), std::sin(0.02)});
  out.clear();
  S_arc_densify(small, &out);
  // The sweep of 0.02 radians is about 1.1 degrees, less than a single two-degree step, so the
  // minimum of three steps decides: the start and one vertex between.
  EXPECT_EQ(out.size(), 2u);
}

TEST(OraSdoArcsTest, CurveRecordsByCentreAndByVertexGiveTheSameArc) {
  const SdoVertex s{1, 0, 0, 0}, e{-1, 0, 10, 100};
  // Without kArcByVertex the record's coordinates are the centre, and the middle vertex is derived
  // halfway along the sweep: (0,1), with height 5 between 0 and 10 and measure 50 between 0 and
  // 100.
  const SdoArc by_centre = S_arc_from_curve_record(0, s, e, {0, kCurveCircularArc, 0, 0, kArcCounterClockwise | kArcMinor});
  EXPECT_NEAR(by_centre.mid.x, 0, 1e-12);
  EXPECT_NEAR(by_centre.mid.y, 1, 1e-12);
  EXPECT_EQ(by_centre.mid.z, 5);
  EXPECT_EQ(by_centre.mid.m, 50);
  // A vertex a quarter along the arc: its height and measure a quarter of the way.
  const double q = std::sqrt(0.5);
  const SdoArc by_vertex =
      S_arc_from_curve_record(0, s, e, {0, kCurveCircularArc, q, q, kArcCounterClockwise | kArcMinor | kArcByVertex});
  EXPECT_NEAR(by_vertex.centre_x, 0, 1e-12);
  EXPECT_NEAR(by_vertex.centre_y, 0, 1e-12);
  EXPECT_NEAR(by_vertex.mid.z, 2.5, 1e-12);
  EXPECT_NEAR(by_vertex.mid.m, 25, 1e-12);
  EXPECT_NEAR(by_vertex.end_angle - by_vertex.start_angle, by_centre.end_angle - by_centre.start_angle, 1e-12);
  // Tolerance: a radius within it makes a point, a bulge within it a line.
  EXPECT_EQ(S_arc_from_curve_record(0.5, {0.4, 0}, {-0.4, 0}, {0, 1, 0, 0, kArcCounterClockwise}).bits & kArcPoint,
            kArcPoint);
  // The radius is sqrt(10^2 + 100^2), about 100.499, and the chord lies 100 from the centre, so
  // the bulge of 0.499 is just within the tolerance of 0.5. With the centre on the chord, as in
  // the next case, the bulge is 10 and the arc stays.
  const SdoArc flat = S_arc_from_curve_record(0.5, {10, 0}, {-10, 0}, {0, 1, 0, -100, kArcCounterClockwise});
  EXPECT_EQ(flat.bits & (kArcLine | kArcPoint), kArcLine);
  const SdoArc round = S_arc_from_curve_record(0.5, {10, 0}, {-10, 0}, {0, 1, 0, 0, kArcCounterClockwise});
  EXPECT_EQ(round.bits & (kArcLine | kArcPoint), 0);
}

TEST(OraSdoArcsTest, EnvelopesTakeTheCircleExtremesWithinTheSweep) {
  struct Case {
    const char* what;
    SdoVertex s, p, e;
    double env[4];
  } cases[] = {
      {"upper semicircle", {1, 0}, {0, 1}, {-1, 0}, {-1, 0, 1, 1}},
      {"lower semicircle", {1, 0}, {0, -1}, {-1, 0}, {-1, -1, 1, 0}},
      {"three quarters across pi", {0, 1}, {-1, 0}, {1, 0}, {-1, -1, 1, 1}},
      {"an arc crossing no axis: its chord's ends", {std::cos(0.1), std::sin(0.1)}, {std::cos(0.3), std::sin(0.3)},
       {std::cos(0.5), std::sin(0.5)}, {std::cos(0.5), std::sin(0.1), std::cos(0.1), std::sin(0.5)}},
      {"a flat arc crossing the x axis reaches its extreme", {1, 0.1}, {1.05, 0.5}, {1, 0.9}, {1, 0.1, 1.05, 0.9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SdoArc a = S_arc_from_three_points(c.s, c.p, c.e);
    // The envelope begins as the start vertex alone, so the call has to bring in the end and the
    // extremes the sweep passes. The last case crosses the horizontal through its own centre at y
    // = 0.5, where x reaches 1.05 although both ends have x = 1.
    SdoEnvelope env = SdoEnvelope::at(a.start);
    S_arc_extend_envelope(a, &env, false, false);
    const double got[4] = {env.minx, env.miny, env.maxx, env.maxy};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.env[i], 1e-3) << i;
  }
}

TEST(OraSdoArcsTest, RingAreasCountTheSegmentsOfTheirArcs) {
  // A clockwise square is positive; its top side bulging outward as an arc adds the
  // segment, bulging inward takes it off.
  const double square[] = {0, 0, 0, 2, 2, 2, 2, 0, 0, 0};
  EXPECT_DOUBLE_EQ(S_ring_area(5, square), 4);
  // The segment's area is r^2 / 2 * (angle - sin angle); with r^2 = 2 and a right angle that is pi
  // / 2 - 1, about 0.571.
  const double segment = (kPi / 2 - 1) * 2 / 2;  // quarter-circle segment of radius sqrt 2
  struct Case {
    const char* what;
    SdoVertex mid;
    double area;
  } cases[] = {
      {"bulging out (clockwise arc)", {1, 2 + (std::sqrt(2.0) - 1)}, 4 + segment},
      {"bulging in (counter-clockwise arc)", {1, 2 - (std::sqrt(2.0) - 1)}, 4 - segment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SdoArc a = S_arc_from_three_points({0, 2}, c.mid, {2, 2});
    // The arc replaces the side that leaves vertex 1, from (0,2) to (2,2). Three points alone do
    // not say which side that is, so the index is set by hand.
    a.start_index = 1;
    size_t next = 0;
    EXPECT_NEAR(S_ring_area_with_arcs(5, square, 0, &next, {a}), c.area, 1e-12);
    // next is a cursor into the arc list that moves past the arcs counted, so the following ring
    // can go on from there.
    EXPECT_EQ(next, 1u);
  }
  // An arc of the next ring is not counted.
  SdoArc later = S_arc_from_three_points({0, 2}, {1, 2.4}, {2, 2});
  // The ring holds vertices 0 to 4, so index 5 lies beyond it; the cursor has to stay at 0 or the
  // next ring would lose this arc.
  later.start_index = 5;
  size_t next = 0;
  EXPECT_DOUBLE_EQ(S_ring_area_with_arcs(5, square, 0, &next, {later}), 4);
  EXPECT_EQ(next, 0u);
}

TEST(OraSdoArcsTest, FlatArcsAreDroppedAndCurvedShapesDensified) {
  ShapeBinary s = polyline(kShapeGeneralPolyline | kShapeHasCurves, {0}, {0.4, 0, -0.4, 0, -10, 0, 10, 0});
  s.curves = {{0, kCurveCircularArc, 0, 0, kArcCounterClockwise}, {2, kCurveCircularArc, 0, 0, kArcCounterClockwise}};
  EXPECT_TRUE(S_shape_buffer_drop_flat_arcs(0.5, &s));
  ASSERT_EQ(s.curves.size(), 1u);
  // The first arc has radius 0.4, within the tolerance of 0.5, and goes; the second has radius 10
  // and stays. Its start is still 2, because dropping an arc removes no vertices.
  EXPECT_EQ(s.curves[0].start, 2);
  // These are the x values of vertices 2 and 3. The remaining arc now has radius 0.3 and is
  // dropped too; the answer turns false because no curve is left.
  s.xy[4] = -0.3, s.xy[6] = 0.3;
  EXPECT_FALSE(S_shape_buffer_drop_flat_arcs(0.5, &s));

  // A 2D polygon with one arc densifies to a plain polygon without curves.
  ShapeBinary ring = polyline(kShapeGeneralPolygon | kShapeHasCurves, {0}, {-1, 0, 1, 0, -1, 0});
  // Two clockwise half circles about the origin, over the top and back underneath, make a full
  // circle out of three vertices.
  ring.curves = {{0, kCurveCircularArc, 0, 0, kArcMinor}, {1, kCurveCircularArc, 0, 0, kArcMinor}};
  const std::vector<uint8_t> bytes = db_shape_buffer_write(ring);
  std::vector<uint8_t> out;
  ASSERT_EQ(db_shape_buffer_densify_curves(bytes.data(), bytes.size(), &out), 1);
  ShapeBinary copy;
  ASSERT_EQ(db_shape_buffer_parse(out.data(), out.size(), &copy), 0);
  EXPECT_EQ(copy.type, 5u);
  EXPECT_TRUE(copy.curves.empty());
  // Each half circle gives 89 vertices without its end, and the closing vertex is added once: 179.
  EXPECT_EQ(copy.vertex_count(), 89 + 89 + 1);
  EXPECT_EQ(copy.xy[copy.xy.size() - 2], -1);
  // Measures survive as a measured plain type; points and shapes without curves need no copy.
  ring.type |= kShapeHasM;
  // info is derived from the type, so it has to be renewed after the type changes, and the
  // measures need one value per vertex.
  ring.info = db_shape_type_info(ring.type);
  ring.m = {1, 2, 3};
  const std::vector<uint8_t> measured = db_shape_buffer_write(ring);
  // out still holds the copy without measures, so the call must replace its contents for the parse
  // below to find type 25.
  ASSERT_EQ(db_shape_buffer_densify_curves(measured.data(), measured.size(), &out), 1);
  ASSERT_EQ(db_shape_buffer_parse(out.data(), out.size(), &copy), 0);
  EXPECT_EQ(copy.type, 25u);
  EXPECT_EQ(copy.m.front(), 1);
  EXPECT_EQ(copy.m.back(), 3);
  const std::vector<uint8_t> plain = db_shape_buffer_write(polyline(3, {0}, {0, 0, 1, 1}));
  EXPECT_EQ(db_shape_buffer_densify_curves(plain.data(), plain.size(), &out), 0);
  // Seven bytes hold the type word but only part of the box. The shape is refused although its
  // type has no curves, so the length is checked before the answer that no copy is needed.
  EXPECT_EQ(db_shape_buffer_densify_curves(plain.data(), 7, &out), QO_INVALID_SHAPE);
}

}  // namespace
