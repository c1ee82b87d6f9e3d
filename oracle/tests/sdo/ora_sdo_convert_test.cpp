// The two SDO_GEOMETRY converters: fetched records into binary shapes (every kind, the
// dimension rule, arcs, rectangles, refused element-info arrays), binary shapes into
// records (gtypes, elements, arcs, null shapes, search windows), and round trips
// through the shape library's own binary form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ora_sdo_fixture.h"
#include "sdo/ora_sdo_arcs.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace {

using namespace vyr::ora;
using namespace vyr::ora::testing;

// --- the reader -----------------------------------------------------------------------

TEST(OraSdoReaderTest, RecordsBecomeBinaryShapesOfTheirKind) {
  // Elements are triplets of a 1-based ordinate offset, an etype and an interpretation. The offset
  // counts ordinates, not vertices: in the 4D multipolygon 17 means (17 - 1) / 4 = 4, so the
  // second part starts at vertex 4; in the 2D polygon with a hole 11 means (11 - 1) / 2 = 5.
  struct Case {
    const char* what;
    int32_t gtype;
    std::vector<int32_t> elements;
    std::vector<double> ordinates;
    // These flags and the gtype together decide what a third ordinate is. 3301 in a layer with
    // measures turns {3, 4, 9} into measure 9, while 3001 in a layer without flags turns the same
    // values into height 9.
    bool layer_z, layer_m;
    uint32_t type;
    // Parts hold the first vertex index of each line or ring; points and multipoints have none.
    std::vector<int32_t> parts;
    std::vector<double> xy, z, m;
    double box[4];
  } cases[] = {
      {"a null value", 2000, {}, {}, false, false, 0, {}, {}, {}, {}, {0, 0, 0, 0}},
      {"a 2D point in a layer with heights", 2001, {1, 1, 1}, {3, 4}, true, false, 1, {}, {3, 4}, {}, {}, {}},
      {"3301 in a layer with measures only", 3301, {1, 1, 1}, {3, 4, 9}, false, true, 21, {}, {3, 4}, {}, {9}, {}},
      {"a 3D point in a layer without flags reads heights", 3001, {1, 1, 1}, {3, 4, 9}, false, false, 9, {},
       {3, 4}, {9}, {}, {}},
      {"a 4D point", 4401, {1, 1, 1}, {3, 4, 9, 10}, true, true, 11, {}, {3, 4}, {9}, {10}, {}},
      {"a multipoint with heights", 3005, {1, 1, 2}, {0, 5, 1, 2, 7, 2}, true, false, 20, {}, {0, 5, 2, 7}, {1, 2},
       {}, {0, 5, 2, 7}},
      {"a line string", 2002, {1, 2, 1}, {0, 0, 2, 1, 4, -1}, false, false, 3, {0}, {0, 0, 2, 1, 4, -1}, {}, {},
       {0, -1, 4, 1}},
      {"a measured multiline", 3306, {1, 2, 1, 7, 2, 1}, {0, 0, 1, 1, 1, 2, 5, 5, 3, 6, 6, 4}, false, true, 23,
       {0, 2}, {0, 0, 1, 1, 5, 5, 6, 6}, {}, {1, 2, 3, 4}, {0, 0, 6, 6}},
      {"a counter-clockwise ring comes out clockwise", 2003, {1, 1003, 1}, {0, 0, 2, 0, 2, 2, 0, 2, 0, 0}, false,
       false, 5, {0}, {0, 0, 0, 2, 2, 2, 2, 0, 0, 0}, {}, {}, {0, 0, 2, 2}},
      {"an optimised rectangle", 2003, {1, 1003, 3}, {0, 0, 2, 1}, false, false, 5, {0},
       {0, 0, 0, 1, 2, 1, 2, 0, 0, 0}, {}, {}, {0, 0, 2, 1}},
      {"a rectangle's heights by its corners", 3003, {1, 1003, 3}, {0, 0, 5, 2, 1, 6}, true, false, 19, {0},
       {0, 0, 0, 1, 2, 1, 2, 0, 0, 0}, {5, 5, 6, 6, 5}, {}, {0, 0, 2, 1}},
      {"a polygon with a hole, two parts", 2003, {1, 1003, 1, 11, 2003, 1},
       {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 1, 1, 1, 2, 2, 2, 1, 1}, false, false, 5, {0, 5},
       {0, 0, 0, 4, 4, 4, 4, 0, 0, 0, 1, 1, 2, 2, 1, 2, 1, 1}, {}, {}, {0, 0, 4, 4}},
      {"a 4D multipolygon", 4407, {1, 1003, 1, 17, 1003, 1},
       {0, 0, 1, 9, 1, 0, 1, 9, 1, 1, 1, 9, 0, 0, 1, 9, 5, 5, 2, 8, 6, 5, 2, 8, 6, 6, 2, 8, 5, 5, 2, 8}, true, true,
       15, {0, 4}, {0, 0, 1, 1, 1, 0, 0, 0, 5, 5, 6, 6, 6, 5, 5, 5}, {1, 1, 1, 1, 2, 2, 2, 2},
       {9, 9, 9, 9, 8, 8, 8, 8}, {0, 0, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An optimised rectangle has two corners and comes out as five clockwise vertices. With
    // heights 5 at (0, 0) and 6 at (2, 1), the two vertices at x = 0 take 5, the two at x = 2 take
    // 6, and the closing one takes 5 again.
    Record r = make_record(c.gtype, c.elements, c.ordinates, c.layer_z, c.layer_m);
    const ReadShape got = read_shape(r.get());
    ASSERT_EQ(got.rc, 0);
    EXPECT_EQ(static_cast<uint32_t>(got.type), c.type);
    EXPECT_EQ(got.shape.type, c.type);
    EXPECT_EQ(got.shape.parts, c.parts);
    EXPECT_EQ(got.shape.xy, c.xy);
    EXPECT_EQ(got.shape.z, c.z);
    EXPECT_EQ(got.shape.m, c.m);
    // Null shapes and single points are left out, since their rows give no box to compare with.
    if (c.type != 0 && c.type != 1 && c.type != 9 && c.type != 11 && c.type != 21)
      for (int i = 0; i < 4; ++i) EXPECT_EQ(got.shape.box[i], c.box[i]) << i;
  }
}

TEST(OraSdoReaderTest, AValueWithOnlyItsPointReadsSdoPoint) {
  // Both arrays are empty, so the coordinates can come only from the point fields set below.
  Record r = make_record(3001, {}, {}, true, false);
  r->point_x = 5, r->point_y = 6, r->point_z = 7;
  const ReadShape got = read_shape(r.get());
  ASSERT_EQ(got.rc, 0);
  EXPECT_EQ(got.type, 9);
  // 4 bytes of type and three doubles: 4 + 3 * 8 = 28.
  EXPECT_EQ(got.size, 28);
  EXPECT_EQ(got.shape.xy, (std::vector<double>{5, 6}));
  EXPECT_EQ(got.shape.z, (std::vector<double>{7}));
}

TEST(OraSdoReaderTest, ArcsBecomeCurveRecordsByVertexOrByCentre) {
  // One arc (1, 2, 2) through (1, 0), (0, 1), (-1, 0).
  for (const bool by_vertex : {true, false}) {
    SCOPED_TRACE(by_vertex ? "by vertex" : "by centre");
    Record r = make_record(2002, {1, 2, 2}, {1, 0, 0, 1, -1, 0});
    const ReadShape got = read_shape(r.get(), by_vertex);
    ASSERT_EQ(got.rc, 0);
    EXPECT_EQ(static_cast<uint32_t>(got.type), kShapeGeneralPolyline | kShapeHasCurves);
    // The arc's middle vertex (0, 1) is no vertex of the shape. Only the two ends stay, and the
    // curve record carries the rest.
    EXPECT_EQ(got.shape.xy, (std::vector<double>{1, 0, -1, 0}));
    ASSERT_EQ(got.shape.curves.size(), 1u);
    const ShapeCurve& c = got.shape.curves[0];
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.kind, kCurveCircularArc);
    EXPECT_NEAR(c.a, 0, 1e-12);
    // The pair (a, b) is a point on the arc, (0, 1), or its centre, (0, 0), according to
    // kArcByVertex. Here a is 0 either way, so b alone tells the forms apart.
    EXPECT_NEAR(c.b, by_vertex ? 1 : 0, 1e-12);
    // The direction and minor bits are the same in both forms. A half circle, which is neither the
    // shorter nor the longer way round, counts as minor.
    EXPECT_EQ(c.bits, kArcCounterClockwise | kArcMinor | (by_vertex ? kArcByVertex : 0));
    // The top edge, 1, comes from the curve: both remaining vertices have y = 0.
    const double box[4] = {-1, 0, 1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.shape.box[i], box[i], 1e-12) << i;
  }
}

TEST(OraSdoReaderTest, CompoundElementsAreOnePartOfStraightRunsAndArcs) {
  // (1, 4, 2), (1, 2, 1), (5, 2, 2): a straight segment, then an arc, in one part.
  Record line = make_record(2002, {1, 4, 2, 1, 2, 1, 3, 2, 2}, {0, 0, 1, 0, 2, 1, 1, 2});
  // The header (1, 4, 2) announces two sub-elements. The second starts at offset 3, which is
  // vertex 1, so (1, 0) both ends the straight run and begins the arc through (2, 1) to (1, 2).
  ReadShape got = read_shape(line.get());
  ASSERT_EQ(got.rc, 0);
  EXPECT_EQ(got.shape.parts, (std::vector<int32_t>{0}));
  EXPECT_EQ(got.shape.xy, (std::vector<double>{0, 0, 1, 0, 1, 2}));
  ASSERT_EQ(got.shape.curves.size(), 1u);
  // A curve's start is an index into the vertices that remain: the straight segment runs from
  // vertex 0 to 1, and the arc from 1 to 2.
  EXPECT_EQ(got.shape.curves[0].start, 1);
  // A compound ring and a measured chain of two arcs, with heights carried.
  Record ring = make_record(3003, {1, 1005, 2, 1, 2, 1, 7, 2, 2},
                            {0, 0, 1, 2, 0, 2, 2, 2, 3, 0, 2, 4, 0, 0, 5}, true, false);
  // In three dimensions offset 7 is vertex (7 - 1) / 3 = 2, so the arc runs from (2, 2) through
  // (0, 2) to (0, 0).
  got = read_shape(ring.get());
  ASSERT_EQ(got.rc, 0);
  EXPECT_EQ(static_cast<uint32_t>(got.type), kShapeGeneralPolygon | kShapeHasCurves | kShapeHasZ);
  EXPECT_EQ(got.shape.parts, (std::vector<int32_t>{0}));
  // Reversed: the arc first, then the straight segment back to the start.
  EXPECT_EQ(got.shape.xy, (std::vector<double>{0, 0, 2, 2, 2, 0, 0, 0}));
  // Heights are reversed along with their vertices. The 4 is gone because it belonged to the arc's
  // middle vertex (0, 2).
  EXPECT_EQ(got.shape.z, (std::vector<double>{5, 3, 2, 1}));
  ASSERT_EQ(got.shape.curves.size(), 1u);
  EXPECT_EQ(got.shape.curves[0].start, 0);
  // An arc chain shares its ends: five vertices make two arcs, with (-1, 0) closing the first and
  // opening the second. Three vertices are left, and the arcs start at 0 and 1.
  Record chain = make_record(2002, {1, 2, 2}, {1, 0, 0, 1, -1, 0, 0, -1, 1, 0});
  got = read_shape(chain.get());
  ASSERT_EQ(got.rc, 0);
  EXPECT_EQ(got.shape.vertex_count(), 3);
  ASSERT_EQ(got.shape.curves.size(), 2u);
  EXPECT_EQ(got.shape.curves[1].start, 1);
  // The lowest point, (0, -1), is the second arc's middle vertex, so it shows in the box but not
  // among the vertices.
  EXPECT_NEAR(got.shape.box[1], -1, 1e-12);
}

TEST(OraSdoReaderTest, CollectionsAndUnknownGtypesGiveNoShape) {
  // The gtype's digits are dimensions, measure position and kind. 2004 is a collection, 5001 has
  // too many dimensions, and 3401 puts the measure in a fourth place that three dimensions lack.
  for (const int32_t gtype : {2004, 3004, 3304, 1999, 2008, 5001, 3401, 2101, 0, -2001}) {
    Record r = make_record(gtype, {1, 1, 1}, {1, 2, 3, 4});
    const ReadShape got = read_shape(r.get());
    // A gtype without a binary counterpart is no error: the code is 0, and size and type of 0 tell
    // the caller that there is no shape.
    EXPECT_EQ(got.rc, 0) << gtype;
    EXPECT_EQ(got.size, 0) << gtype;
    EXPECT_EQ(got.type, 0) << gtype;
  }
}

// Two codes are kept apart. Triplets that make no sense give QO_GEOMETRY_TYPE_UNKNOWN: offset 2 in
// two dimensions falls on a y, and offset 5 lies past four ordinates. Sensible triplets with the
// wrong number of ordinates give QO_INVALID_SHAPE: an arc chain needs an odd number of vertices,
// at least three, so four are refused, and five ordinates are not whole 3D vertices.
TEST(OraSdoReaderTest, ElementInfoAndOrdinatesThatDoNotFitAreRefused) {
  struct Case {
    const char* what;
    int32_t gtype;
    std::vector<int32_t> elements;
    std::vector<double> ordinates;
    int rc;
  } cases[] = {
      {"offset 0", 2002, {0, 2, 1}, {0, 0, 1, 1}, QO_GEOMETRY_TYPE_UNKNOWN},
      {"an offset past the ordinates", 2002, {1, 2, 1, 5, 2, 1}, {0, 0, 1, 1}, QO_GEOMETRY_TYPE_UNKNOWN},
      {"an offset inside a vertex", 2002, {2, 2, 1}, {0, 0, 1, 1}, QO_GEOMETRY_TYPE_UNKNOWN},
      {"offsets out of order", 2006, {3, 2, 1, 1, 2, 1}, {0, 0, 1, 1, 2, 2}, QO_GEOMETRY_TYPE_UNKNOWN},
      {"a compound without its sub-elements", 2002, {1, 4, 2, 1, 2, 1}, {0, 0, 1, 1}, QO_GEOMETRY_TYPE_UNKNOWN},
      {"a compound's sub-element of interpretation 3", 2002, {1, 4, 2, 1, 2, 1, 3, 2, 3}, {0, 0, 1, 1, 2, 2},
       QO_GEOMETRY_TYPE_UNKNOWN},
      {"a compound's sub-element that is not a line", 2003, {1, 1005, 1, 1, 1003, 1}, {0, 0, 1, 1, 0, 0},
       QO_GEOMETRY_TYPE_UNKNOWN},
      {"a point element in a line", 2002, {1, 1, 1}, {0, 0, 1, 1}, QO_GEOMETRY_TYPE_UNKNOWN},
      {"an unknown etype", 2003, {1, 1004, 1}, {0, 0, 1, 1}, QO_GEOMETRY_TYPE_UNKNOWN},
      {"an arc of two vertices", 2002, {1, 2, 2}, {0, 0, 1, 1}, QO_INVALID_SHAPE},
      {"an arc chain of four vertices", 2002, {1, 2, 2}, {0, 0, 1, 1, 2, 0, 3, 3}, QO_INVALID_SHAPE},
      {"a rectangle of one corner", 2003, {1, 1003, 3}, {0, 0}, QO_INVALID_SHAPE},
      {"ordinates not whole vertices", 3002, {1, 2, 1}, {0, 0, 1, 1, 1}, QO_INVALID_SHAPE},
      {"a point missing its y", 2001, {1, 1, 1}, {5}, QO_INVALID_SHAPE},
      {"a 4D point missing its measure", 4001, {1, 1, 1}, {5, 6, 7}, QO_INVALID_SHAPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r = make_record(c.gtype, c.elements, c.ordinates);
    const ReadShape got = read_shape(r.get());
    EXPECT_EQ(got.rc, c.rc);
    EXPECT_EQ(got.size, 0);
  }
  // Counts beyond the arrays themselves.
  Record r = make_record(2002, {1, 2, 1}, {0, 0, 1, 1});
  // Six ordinates would be three whole vertices, so it is the length of the array, four, that has
  // to refuse them.
  r->ordinate_count = 6;
  EXPECT_EQ(read_shape(r.get()).rc, QO_INVALID_SHAPE);
  // The true count goes back first, so that the next refusal is due to the element count alone.
  r->ordinate_count = 4;
  r->element_count = 2;
  EXPECT_EQ(read_shape(r.get()).rc, QO_INVALID_SHAPE);
}

TEST(OraSdoReaderTest, TheCallersBufferIsReusedAndGrownToTheExactSize) {
  // A null buffer with capacity 0 is a valid start; the first call allocates.
  int32_t capacity = 0, size = 0, type = 0;
  uint8_t* buffer = nullptr;
  Record line = make_record(2002, {1, 2, 1}, {0, 0, 1, 1, 2, 2});
  ASSERT_EQ(db_sdo_to_shape_buffer(line.get(), true, &capacity, &buffer, &size, &type), 0);
  // Type 4, box 32, the two counts 8, one part 4 and three vertices of 16 bytes make 96.
  EXPECT_EQ(size, 4 + 32 + 8 + 4 + 48);
  EXPECT_EQ(capacity, size);
  uint8_t* first = buffer;
  Record point = make_record(2001, {1, 1, 1}, {7, 8});
  ASSERT_EQ(db_sdo_to_shape_buffer(point.get(), true, &capacity, &buffer, &size, &type), 0);
  EXPECT_EQ(buffer, first);  // big enough: kept
  EXPECT_EQ(size, 20);
  // Capacity keeps telling what is allocated, 96, and not the 20 bytes in use. If it shrank with
  // the size, a later call would grow the buffer needlessly.
  EXPECT_EQ(capacity, 96);
  // Forty ordinates are 20 vertices, or 320 bytes. The total of 368 exceeds 96, so the buffer has
  // to grow and may move; the pointer in first must not be used from here on.
  Record longer = make_record(2002, {1, 2, 1}, std::vector<double>(40, 1.5));
  ASSERT_EQ(db_sdo_to_shape_buffer(longer.get(), true, &capacity, &buffer, &size, &type), 0);
  EXPECT_EQ(capacity, size);
  EXPECT_EQ(size, 4 + 32 + 8 + 4 + 320);
  // The buffer belongs to the caller across all the calls and is freed once, at the end.
  std::free(buffer);
}

// --- the writer -----------------------------------------------------------------------

struct WriterCase {
  const char* what;
  ShapeBinary shape;
  SdoWriteOptions options;
  int32_t gtype;
  std::vector<int32_t> elements;
  std::vector<double> ordinates;
};

// The type is not adjusted to the arrays, so the caller must pass one that fits them, such as 9
// for a point with a height or 11 for one with height and measure.
ShapeBinary with(ShapeBinary s, std::vector<double> z, std::vector<double> m) {
  s.z = std::move(z);
  s.m = std::move(m);
  return s;
}
// A curve is given as start vertex, kind, a, b and bits: {1, 1, 0, 0, kArcCounterClockwise} is an
// arc from vertex 1 to vertex 2 about the centre (0, 0).
ShapeBinary with_arcs(ShapeBinary s, std::vector<ShapeCurve> curves) {
  s.curves = std::move(curves);
  return s;
}
// With lrs the gtype names the measure's position, so a point in a layer with measures becomes
// 3301 instead of 3001.
SdoWriteOptions layer(bool z, bool m, bool lrs = false) {
  SdoWriteOptions o;
  o.layer_has_z = z, o.layer_has_m = m, o.lrs_digits = lrs;
  return o;
}

constexpr uint32_t kArcLineType = kShapeGeneralPolyline | kShapeHasCurves;

TEST(OraSdoWriterTest, ShapesBecomeRecordsOfTheirGtype) {
  SdoWriteOptions marker = layer(false, false);
  // The marker changes how a null shape is written: a 2001 with elements and the ordinates 1, 1
  // takes the place of a 2000 with empty arrays.
  marker.empty_marker = true;
  SdoWriteOptions tolerant = layer(false, false);
  // The half circle from (0.4, 0) to (-0.4, 0) rises 0.4 above its chord, under the tolerance of
  // 0.5, so it loses its middle vertex and becomes a plain segment. The chord itself is 0.8 long
  // and doesn't count.
  tolerant.xy_tolerance = 0.5;
  const WriterCase cases[] = {
      {"a null shape of a registered layer", polyline(0, {}, {}), marker, 2001, {1, 0, 998, 1, 1, 1}, {1, 1}},
      {"a null shape otherwise", polyline(0, {}, {}), layer(false, false), 2000, {}, {}},
      {"a null shape of a layer with heights and measures", polyline(0, {}, {}), layer(true, true), 4000, {}, {}},
      {"a 2D point in a measured layer", polyline(1, {}, {3, 4}), layer(false, true, true), 3301, {1, 1, 1}, {3, 4, 0}},
      {"a point with heights", with(polyline(9, {}, {3, 4}), {5}, {}), layer(true, false), 3001, {1, 1, 1}, {3, 4, 5}},
      {"a 4D point with lrs digits", with(polyline(11, {}, {3, 4}), {5}, {6}), layer(true, true, true), 4401,
       {1, 1, 1}, {3, 4, 5, 6}},
      {"a multipoint", polyline(8, {}, {0, 0, 1, 1, 2, 2}), layer(false, false), 2005, {1, 1, 3}, {0, 0, 1, 1, 2, 2}},
      {"a line in a layer with heights gets height 0", polyline(3, {0}, {0, 0, 1, 1}), layer(true, false), 3002,
       {1, 2, 1}, {0, 0, 0, 1, 1, 0}},
      {"two lines", polyline(3, {0, 2}, {0, 0, 1, 1, 5, 5, 6, 6}), layer(false, false), 2006, {1, 2, 1, 5, 2, 1},
       {0, 0, 1, 1, 5, 5, 6, 6}},
      {"a clockwise ring: reversed, exterior", polyline(5, {0}, {0, 0, 0, 1, 1, 1, 1, 0, 0, 0}), layer(false, false),
       2003, {1, 1003, 1}, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}},
      {"a second, counter-clockwise part is interior",
       polyline(5, {0, 5}, {0, 0, 0, 4, 4, 4, 4, 0, 0, 0, 1, 1, 2, 1, 2, 2, 1, 1}), layer(false, false), 2007,
       {1, 1003, 1, 11, 2003, 1}, {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 1, 1, 2, 2, 2, 1, 1, 1}},
      {"a line of one arc", with_arcs(polyline(kArcLineType, {0}, {1, 0, -1, 0}), {{0, 1, 0, 0, kArcCounterClockwise}}),
       layer(false, false), 2002, {1, 2, 2}, {1, 0, 0, 1, -1, 0}},
      {"an arc given by its vertex", with_arcs(polyline(kArcLineType, {0}, {1, 0, -1, 0}),
                                               {{0, 1, 0, -1, kArcByVertex}}),
       layer(false, false), 2002, {1, 2, 2}, {1, 0, 0, -1, -1, 0}},
      {"a closed arc as five vertices", with_arcs(polyline(kArcLineType, {0}, {1, 0, 1, 0}),
                                                  {{0, 1, 0, 0, kArcCounterClockwise}}),
       layer(false, false), 2002, {1, 2, 2}, {1, 0, 0, 1, -1, 0, 0, -1, 1, 0}},
      {"a straight run then an arc: compound", with_arcs(polyline(kArcLineType, {0}, {3, 0, 1, 0, -1, 0}),
                                                         {{1, 1, 0, 0, kArcCounterClockwise}}),
       layer(false, false), 2002, {1, 4, 2, 1, 2, 1, 3, 2, 2}, {3, 0, 1, 0, 0, 1, -1, 0}},
      {"an arc then a straight run", with_arcs(polyline(kArcLineType, {0}, {1, 0, -1, 0, -3, 0}),
                                               {{0, 1, 0, 0, kArcCounterClockwise}}),
       layer(false, false), 2002, {1, 4, 2, 1, 2, 2, 5, 2, 1}, {1, 0, 0, 1, -1, 0, -3, 0}},
      {"an arc within the tolerance is a straight segment",
       with_arcs(polyline(kArcLineType, {0}, {0.4, 0, -0.4, 0}), {{0, 1, 0, 0, kArcCounterClockwise}}), tolerant,
       2002, {1, 2, 1}, {0.4, 0, -0.4, 0}},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A dimension that the layer has and the shape lacks is filled with 0. Rings are turned the
    // other way, clockwise shells becoming counter-clockwise 1003 and counter-clockwise holes
    // clockwise 2003. Two parts make the gtype 2007 even when the second is only a hole.
    Record r = write_shape(c.shape, c.options);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->gtype, c.gtype);
    EXPECT_EQ(elements_of(r.get()), c.elements);
    const std::vector<double> got = ordinates_of(r.get());
    ASSERT_EQ(got.size(), c.ordinates.size());
    // The middle vertices of arcs are computed from centre and ends, so they are compared with a
    // tolerance.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ordinates[i], 1e-12) << i;
  }
}

TEST(OraSdoWriterTest, PointsKeepSdoPointAndOneVertex) {
  Record r = write_shape(with(polyline(11, {}, {3, 4}), {5}, {6}), layer(true, true));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gtype, 4001);
  // A point counts as 1 whatever its dimensions. Its four values are read from the point fields,
  // so this count is not a number of doubles here.
  EXPECT_EQ(r->ordinate_count, 1);
  EXPECT_EQ(r->point_x, 3);
  EXPECT_EQ(r->point_y, 4);
  EXPECT_EQ(r->point_z, 5);
  EXPECT_EQ(r->point_m, 6);
  EXPECT_TRUE(r->has_z);
  EXPECT_TRUE(r->has_measures);
}

TEST(OraSdoWriterTest, ArcRingsAreCompoundAndHeightsOfAddedVerticesAreMeans) {
  // A clockwise half-disc: the arc over the top (clockwise), the diameter back.
  ShapeBinary s = polyline(kShapeGeneralPolygon | kShapeHasCurves | kShapeHasZ, {0}, {-1, 0, 1, 0, -1, 0});
  s.z = {2, 4, 2};
  // No bits set means clockwise and given by centre: from (-1, 0) over (0, 1) to (1, 0).
  s.curves = {{0, 1, 0, 0, 0}};
  Record r = write_shape(s, layer(true, false));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gtype, 3003);
  // Reversed into counter-clockwise: the straight run first, then the arc.
  EXPECT_EQ(elements_of(r.get()), (std::vector<int32_t>{1, 1005, 2, 1, 2, 1, 4, 2, 2}));
  // The added vertex (0, 1) lies between ends of height 4 and 2, so it gets (4 + 2) / 2 = 3. The
  // arc's offset 4 in the elements is vertex 1, (1, 0), in three dimensions.
  const std::vector<double> want = {-1, 0, 2, 1, 0, 4, 0, 1, 3, -1, 0, 2};
  const std::vector<double> got = ordinates_of(r.get());
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
  // The same ring counter-clockwise in the shape is a hole.
  s.curves[0].bits = kArcCounterClockwise;
  s.xy = {-1, 0, 1, 0, -1, 0};
  // Only the direction bit has changed. The arc now runs below the diameter through (0, -1), which
  // turns the whole ring counter-clockwise although its vertices are the same.
  Record hole = write_shape(s, layer(true, false));
  ASSERT_TRUE(hole);
  // Index 1 is the etype of the first triplet, the header of the compound ring.
  EXPECT_EQ(hole->elements[1], sdoCOMPOUND_POLYGON_INTERIOR);
}

TEST(OraSdoWriterTest, SearchWindowsBecomeOptimisedRectangles) {
  const ShapeBinary box = polyline(5, {0}, {-190, 10, -190, 20, 200, 20, 200, 10, -190, 10});
  const ShapeBinary east = polyline(5, {0}, {181, 10, 181, 20, 190, 20, 190, 10, 181, 10});
  const ShapeBinary south = polyline(5, {0}, {10, -99, 10, -91, 20, -91, 20, -99, 10, -99});
  const ShapeBinary plain = polyline(5, {0}, {1, 2, 1, 4, 3, 4, 3, 2, 1, 2});
  const ShapeBinary box4 = with(polyline(15, {0}, {1, 2, 1, 4, 3, 4, 3, 2, 1, 2}), {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
  // An index_dims of -1 switches the index check off. The height range -5 to 50 is set for each
  // window but reaches the record only if the layer has heights; with measures only, the third
  // ordinate is 0.
  auto window = [](bool z, bool m, bool geodetic, int32_t index_dims) {
    SdoWriteOptions o = layer(z, m);
    o.window_mode = true;
    o.geodetic_window = geodetic;
    o.index_dims_check = index_dims != -1;
    o.index_dims = index_dims;
    o.window_z[0] = -5, o.window_z[1] = 50;
    return o;
  };
  // The dims result is a code and not a number of dimensions: 4D over a 3D index gives 1, 4D over
  // 2D gives 2, 3D over 2D gives 3, and -1 means that nothing was dropped to suit the index.
  struct Case {
    const char* what;
    ShapeBinary shape;
    SdoWriteOptions options;
    int32_t gtype;
    std::vector<double> ordinates;
    int32_t status, dims;
  } cases[] = {
      {"geodetic: clipped to 180", box, window(false, false, true, -1), 2003, {-180, 10, 180, 20}, 0, -1},
      {"geodetic: wholly east", east, window(false, false, true, -1), 2003, {180, 10, 180, 20},
       QO_OUTSIDE_GEOGRAPHIC_RANGE, -1},
      {"geodetic: wholly south", south, window(false, false, true, -1), 2003, {10, -90, 20, -90},
       QO_OUTSIDE_GEOGRAPHIC_RANGE, -1},
      {"geodetic 3D with heights", plain, window(true, false, true, -1), 3003, {1, 2, -5, 3, 4, 50}, 0, -1},
      {"geodetic 3D with measures only", plain, window(false, true, true, -1), 3003, {1, 2, 0, 3, 4, 0}, 0, -1},
      {"geodetic 4D", plain, window(true, true, true, -1), 4003, {1, 2, -5, 0, 3, 4, 50, 0}, 0, -1},
      {"a layer with heights", plain, window(true, false, false, -1), 3003, {1, 2, -5, 3, 4, 50}, 0, -1},
      {"4D over a 3D index", box4, window(true, true, false, 3), 3003, {1, 2, -5, 3, 4, 50}, 0, 1},
      {"4D over a 2D index", box4, window(true, true, false, 2), 2003, {1, 2, 3, 4}, 0, 2},
      {"3D over a 2D index", plain, window(true, false, false, 2), 2003, {1, 2, 3, 4}, 0, 3},
      {"a matching index changes nothing", plain, window(true, false, false, 3), 3003, {1, 2, -5, 3, 4, 50}, 0, -1},
      {"2D: the polygon as written", plain, window(false, false, false, -1), 2003,
       {1, 2, 3, 2, 3, 4, 1, 4, 1, 2}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SdoWindowResult w;
    Record r = write_shape(c.shape, c.options, &w);
    // A window wholly out of range still gives a record. Its edges are clamped, 181 to 190
    // becoming 180 to 180, and only the status reports it.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->gtype, c.gtype);
    // Ten ordinates are the five 2D vertices of a ring written out, with interpretation 1. A
    // rectangle has two corners, so 4, 6 or 8 ordinates, and interpretation 3.
    const std::vector<int32_t> want_elements =
        c.ordinates.size() == 10 ? std::vector<int32_t>{1, 1003, 1} : std::vector<int32_t>{1, 1003, 3};
    EXPECT_EQ(elements_of(r.get()), want_elements);
    EXPECT_EQ(ordinates_of(r.get()), c.ordinates);
    EXPECT_EQ(w.status, c.status);
    EXPECT_EQ(w.dims, c.dims);
  }
}

TEST(OraSdoWriterTest, MultipatchesAndUnreadableShapesGiveNoRecord) {
  const ShapeBinary patch = polyline(31, {0}, {0, 0, 1, 1, 2, 0});
  EXPECT_FALSE(write_shape(patch, layer(false, false)));
  const std::vector<uint8_t> bytes = db_shape_buffer_write(polyline(3, {0}, {0, 0, 1, 1}));
  // One byte short of the length its counts call for, the line is refused as a whole instead of
  // being read in part.
  EXPECT_EQ(db_sdo_from_shape_buffer(bytes.data(), bytes.size() - 1, layer(false, false), nullptr), nullptr);
  EXPECT_EQ(db_sdo_from_shape_buffer(nullptr, 0, layer(false, false), nullptr), nullptr);
}

TEST(OraSdoWriterTest, CurvesAreWrittenAsTheyAreOnlyWhenTheyAreArcsOffGeodeticLayers) {
  ShapeBinary arc = with_arcs(polyline(kArcLineType, {0}, {1, 0, -1, 0}), {{0, 1, 0, 0, kArcCounterClockwise}});
  std::vector<uint8_t> other = db_shape_buffer_write(arc);
  const int32_t bezier = 4;
  // A curve record ends the buffer when there are no heights or measures. Its kind is followed by
  // two doubles and the bits, 16 + 4 bytes, so it begins 4 + 16 + 4 = 24 bytes from the end.
  std::memcpy(other.data() + other.size() - 24, &bezier, 4);  // the record's kind
  const int32_t unknown = -999999;
  std::vector<uint8_t> odd(4);
  std::memcpy(odd.data(), &unknown, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool geodetic;
    int ok;
    bool densify;
  } cases[] = {
      {"an arc", db_shape_buffer_write(arc), false, 1, false},
      {"an arc on a geodetic layer", db_shape_buffer_write(arc), true, 0, true},
      {"a curve that is not an arc", other, false, 0, true},
      {"a multipatch", db_shape_buffer_write(polyline(54, {0}, {0, 0})), false, 0, true},
      {"type -999999", odd, false, 0, true},
      {"a polyline without curves, geodetic", db_shape_buffer_write(polyline(3, {0}, {0, 0, 1, 1})), true, 1, false},
      {"a point", db_shape_buffer_write(polyline(1, {}, {0, 0})), true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from the opposite value shows that the call sets the flag in each case. In these
    // rows densify is true exactly where ok is 0.
    bool densify = !c.densify;
    EXPECT_EQ(db_sdo_shape_buffer_curves_ok(c.bytes.data(), c.bytes.size(), c.geodetic, &densify), c.ok);
    EXPECT_EQ(densify, c.densify);
  }
}

// --- round trips ----------------------------------------------------------------------

struct Ref {
  // The reference must outlive the shapes made from it. In the test it is declared before the
  // loop, and the shapes are freed inside it.
  KxCoordRef* ref = nullptr;
  Ref() {
    // The checks here are EXPECT because GoogleTest's ASSERT macros return from the function and
    // can't be used in a constructor.
    EXPECT_EQ(KxCoordRefCreate(&ref), 0);
    EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  }
  ~Ref() { KxCoordRefFree(ref); }
};

std::string text_of(KxShape s) {
  int32_t size = 0;
  if (KxShapeGetTextSize(s, &size)) return "<size failed>";
  std::string out(static_cast<size_t>(size), '\0');
  if (KxShapeToText(s, 0, size - 1, out.data())) return "<text failed>";
  // The string is cut at its terminator, because comparing std::string values would count the
  // trailing zero bytes too.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

TEST(OraSdoRoundTripTest, ShapesComeBackThroughTheShapeLibrarysBinaryForm) {
  struct Case {
    const char* wkt;
    bool layer_z, layer_m;
    // POINT M gives 3001 and not 3301, because layer() is called here without lrs.
    int32_t gtype;
  } cases[] = {
      {"POINT (1 2)", false, false, 2001},
      {"POINT Z (1 2 3)", true, false, 3001},
      {"POINT M (1 2 4)", false, true, 3001},
      {"POINT ZM (1 2 3 4)", true, true, 4001},
      {"MULTIPOINT ((1 2), (3 4))", false, false, 2005},
      {"LINESTRING (0 0, 1 1, 2 0)", false, false, 2002},
      {"LINESTRING ZM (0 0 1 5, 1 1 2 6)", true, true, 4002},
      {"MULTILINESTRING ((0 0, 1 1), (5 5, 6 7))", false, false, 2006},
      {"POLYGON ((0 0, 0 4, 4 4, 4 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1))", false, false, 2007},
      {"POLYGON Z ((0 0 1, 0 4 2, 4 4 3, 4 0 4, 0 0 1))", true, false, 3003},
      {"MULTIPOLYGON (((0 0, 0 1, 1 1, 1 0, 0 0)), ((5 5, 5 6, 6 6, 6 5, 5 5)))", false, false, 2007},
  };
  Ref ref;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wkt);
    KxShape in = nullptr, out = nullptr;
    ASSERT_EQ(KxShapeCreate(ref.ref, &in), 0);
    ASSERT_EQ(KxShapeCreate(ref.ref, &out), 0);
    int32_t kind = 0;
    ASSERT_EQ(KxShapeFromText(0, c.wkt, &kind, in), 0);
    int32_t size = 0;
    ASSERT_EQ(KxShapeGetBinarySize(in, &size), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ASSERT_EQ(KxShapeToBinaryByteOrder(in, 1, size, &size, bytes.data()), 0);
    Record written(db_sdo_from_shape_buffer(bytes.data(), static_cast<size_t>(size), layer(c.layer_z, c.layer_m),
                                            nullptr));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->gtype, c.gtype);
    // The reader takes records in their fetched form, so the written one is converted first, with
    // the same layer flags as the writer had.
    Record fetched = as_fetched(written.get(), c.layer_z, c.layer_m);
    const ReadShape back = read_shape(fetched.get());
    ASSERT_EQ(back.rc, 0);
    const std::vector<uint8_t> again = db_shape_buffer_write(back.shape);
    ASSERT_EQ(KxShapeFromBinaryByteOrder(again.data(), static_cast<int32_t>(again.size()), 0, out), 0);
    // Writer and reader each reverse the rings, so the two turns cancel out and the vertices come
    // back in their first order.
    EXPECT_EQ(text_of(out), text_of(in));
    KxShapeFree(in);
    KxShapeFree(out);
  }
}

TEST(OraSdoRoundTripTest, ArcsComeBackAsTheSameCurveRecords) {
  // A compound ring of an arc and two straight sides, clockwise, with measures.
  ShapeBinary s = polyline(kShapeGeneralPolygon | kShapeHasCurves | kShapeHasM, {0},
                           {0, 0, 0, 2, 2, 2, 2, 0, 0, 0});
  s.m = {1, 2, 3, 4, 1};
  s.box[0] = 0, s.box[1] = 0, s.box[2] = 2, s.box[3] = 2;
  // The arc goes from vertex 1, (0, 2), through (1, 2.5) to vertex 2, (2, 2), and is the ring's
  // top side.
  s.curves = {{1, 1, 1, 2.5, kArcMinor | kArcByVertex}};
  Record written = write_shape(s, layer(false, true));
  ASSERT_TRUE(written);
  Record fetched = as_fetched(written.get(), false, true);
  const ReadShape back = read_shape(fetched.get());
  ASSERT_EQ(back.rc, 0);
  EXPECT_EQ(back.shape.type, s.type);
  EXPECT_EQ(back.shape.xy, s.xy);
  // The writer gives the added vertex a measure of its own, but the reader drops that vertex
  // again, so the five source measures return exactly.
  EXPECT_EQ(back.shape.m, s.m);
  ASSERT_EQ(back.shape.curves.size(), 1u);
  EXPECT_EQ(back.shape.curves[0].start, 1);
  // The arc's point passes through a computation on the way, hence the tolerance, while the ring's
  // own vertices are compared exactly.
  EXPECT_NEAR(back.shape.curves[0].a, 1, 1e-12);
  EXPECT_NEAR(back.shape.curves[0].b, 2.5, 1e-12);
  EXPECT_EQ(back.shape.curves[0].bits, kArcMinor | kArcByVertex);
  // The source box ends at y = 2. The reader works out its own from the arc and reaches 2.5.
  EXPECT_NEAR(back.shape.box[3], 2.5, 1e-12);
}

}  // namespace
