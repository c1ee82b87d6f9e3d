// Binary shapes with circular arcs written as SDO_GEOMETRY values and read back: the
// element-info the writer chooses, the curve records the reader gives (by vertex and by
// centre), and the densified source and result held against GEOS: valid, the area and
// length of the true curves within the densifying tolerance, and the same figure.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "ora_sdo_fixture.h"
#include "sdo/ora_sdo_arcs.h"

namespace ora_sdo_arcs_geos_test {
namespace {

using namespace vyr::ora;
using namespace vyr::ora::testing;

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kCurvedLine = kShapeGeneralPolyline | kShapeHasCurves;
constexpr uint32_t kCurvedPolygon = kShapeGeneralPolygon | kShapeHasCurves;
constexpr int32_t kCcwMinor = kArcCounterClockwise | kArcMinor;

ShapeBinary curved(uint32_t type, std::vector<int32_t> parts, std::vector<double> xy, std::vector<ShapeCurve> arcs) {
  ShapeBinary s = polyline(type, std::move(parts), std::move(xy));
  s.curves = std::move(arcs);
  // The box is the writer's input only; the reader's own is checked against GEOS.
  s.box[0] = s.box[1] = -10, s.box[2] = s.box[3] = 10;
  return s;
}

std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// The densified shape as WKT: a line's parts as one multiline, a polygon's rings as one
// polygon (its first ring the shell).
std::string wkt_of(const ShapeBinary& s) {
  const bool line = s.info.family == ShapeFamily::Polyline;
  std::string out = line ? "MULTILINESTRING (" : "POLYGON (";
  const int32_t n = s.vertex_count();
  for (size_t p = 0; p < s.parts.size(); ++p) {
    const int32_t first = s.parts[p], stop = p + 1 < s.parts.size() ? s.parts[p + 1] : n;
    out += p ? ", (" : "(";
    for (int32_t i = first; i < stop; ++i)
      out += (i > first ? ", " : "") + number(s.xy[size_t(i) * 2]) + " " + number(s.xy[size_t(i) * 2 + 1]);
    out += ")";
  }
  return out + ")";
}

ShapeBinary densified(const ShapeBinary& s) {
  ShapeBinary out;
  EXPECT_TRUE(db_shape_densify(s, &out));
  return out;
}

struct Geos {
  GEOSContextHandle_t h = GEOS_init_r();
  ~Geos() { GEOS_finish_r(h); }
};

struct Geometry {
  GEOSContextHandle_t h;
  GEOSGeometry* g;
  Geometry(GEOSContextHandle_t ctx, const std::string& wkt) : h(ctx), g(GEOSGeomFromWKT_r(ctx, wkt.c_str())) {}
  ~Geometry() {
    if (g) GEOSGeom_destroy_r(h, g);
  }
};

TEST(OraSdoArcsGeosTest, ArcsComeBackAsArcsOfTheSameFigure) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* what;
    ShapeBinary shape;
    std::vector<int32_t> elements;  // as written
    int32_t vertices, arcs;         // read back
    double area, length;            // of the true curves
  } cases[] = {
      {"a semicircle", curved(kCurvedLine, {0}, {1, 0, -1, 0}, {{0, 1, 0, 0, kCcwMinor}}), {1, 2, 2}, 2, 1, 0, kPi},
      {"a quarter arc given by its vertex", curved(kCurvedLine, {0}, {1, 0, 0, 1}, {{0, 1, h, h, kCcwMinor | kArcByVertex}}),
       {1, 2, 2}, 2, 1, 0, kPi / 2},
      {"a straight run, an arc, a straight run",
       curved(kCurvedLine, {0}, {3, 0, 1, 0, -1, 0, -3, 0}, {{1, 1, 0, 0, kCcwMinor}}),
       {1, 4, 3, 1, 2, 1, 3, 2, 2, 7, 2, 1}, 4, 1, 0, 4 + kPi},
      {"a closed arc: two arcs of five vertices", curved(kCurvedLine, {0}, {2, 1, 2, 1}, {{0, 1, 1, 1, 0}}),
       {1, 2, 2}, 3, 2, 0, 2 * kPi},
      {"a clockwise arc after a line's first part",
       curved(kCurvedLine, {0, 2}, {-5, -5, -4, -5, -1, 0, 1, 0}, {{2, 1, 0, 0, kArcMinor}}),
       {1, 2, 1, 5, 2, 2}, 4, 1, 0, 1 + kPi},
      {"a half disc", curved(kCurvedPolygon, {0}, {-1, 0, 1, 0, -1, 0}, {{0, 1, 0, 0, kArcMinor}}),
       {1, 1005, 2, 1, 2, 1, 3, 2, 2}, 3, 1, kPi / 2, 2 + kPi},
      {"a disc", curved(kCurvedPolygon, {0}, {1, 0, 1, 0}, {{0, 1, 0, 0, 0}}), {1, 1005, 1, 1, 2, 2}, 3, 2, kPi,
       2 * kPi},
      {"a square with a round hole",
       curved(kCurvedPolygon, {0, 5}, {0, 0, 0, 4, 4, 4, 4, 0, 0, 0, 3, 2, 3, 2}, {{5, 1, 2, 2, kArcCounterClockwise}}),
       {1, 1003, 1, 11, 2005, 1, 11, 2, 2}, 8, 2, 16 - kPi, 16 + 2 * kPi},
      {"a square with a rounded side",
       curved(kCurvedPolygon, {0}, {0, 0, 0, 2, 2, 2, 2, 0, 0, 0}, {{1, 1, 1, 3, kArcMinor | kArcByVertex}}),
       {1, 1005, 3, 1, 2, 1, 5, 2, 2, 9, 2, 1}, 5, 1, 4 + kPi / 2, 6 + kPi},
  };
  Geos geos;
  SdoWriteOptions o;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record written = write_shape(c.shape, o);
    ASSERT_TRUE(written);
    EXPECT_EQ(elements_of(written.get()), c.elements);
    const ShapeBinary source = densified(c.shape);
    Geometry want(geos.h, wkt_of(source));
    ASSERT_TRUE(want.g) << wkt_of(source);
    ASSERT_EQ(GEOSisValid_r(geos.h, want.g), 1);
    for (const bool by_vertex : {true, false}) {
      SCOPED_TRACE(by_vertex ? "arcs by vertex" : "arcs by centre");
      Record fetched = as_fetched(written.get(), false, false);
      const ReadShape back = read_shape(fetched.get(), by_vertex);
      ASSERT_EQ(back.rc, 0);
      EXPECT_EQ(back.shape.type, c.shape.type);
      EXPECT_EQ(back.shape.vertex_count(), c.vertices);
      ASSERT_EQ(back.shape.curves.size(), size_t(c.arcs));
      for (const ShapeCurve& k : back.shape.curves) {
        EXPECT_EQ(k.kind, kCurveCircularArc);
        EXPECT_EQ((k.bits & kArcByVertex) != 0, by_vertex);
      }
      const ShapeBinary result = densified(back.shape);
      Geometry got(geos.h, wkt_of(result));
      ASSERT_TRUE(got.g) << wkt_of(result);
      EXPECT_EQ(GEOSisValid_r(geos.h, got.g), 1) << wkt_of(result);
      double area = 0, length = 0, apart = 1;
      ASSERT_EQ(GEOSArea_r(geos.h, got.g, &area), 1);
      ASSERT_EQ(GEOSLength_r(geos.h, got.g, &length), 1);
      // Chords of two degrees keep the area within 1e-3 and the length within 1e-4.
      EXPECT_NEAR(area, c.area, 1e-3 * c.area);
      EXPECT_NEAR(length, c.length, 1e-4 * c.length);
      // The same figure: the same vertices where the arcs came back as they went; a full
      // circle comes back as two arcs, whose chords part from the one arc's by at most
      // the sag of a four-degree chord.
      ASSERT_EQ(GEOSHausdorffDistance_r(geos.h, got.g, want.g, &apart), 1);
      const bool same_arcs = back.shape.curves.size() == c.shape.curves.size();
      EXPECT_LT(apart, same_arcs ? 1e-9 : 1 - std::cos(2 * kPi / 180) + 1e-9);
      // The reader's box holds the whole arcs, as GEOS's envelope of the densified curve.
      double env[4];
      ASSERT_EQ(GEOSGeom_getXMin_r(geos.h, got.g, &env[0]), 1);
      ASSERT_EQ(GEOSGeom_getYMin_r(geos.h, got.g, &env[1]), 1);
      ASSERT_EQ(GEOSGeom_getXMax_r(geos.h, got.g, &env[2]), 1);
      ASSERT_EQ(GEOSGeom_getYMax_r(geos.h, got.g, &env[3]), 1);
      // The box is the true arcs' (the chords lie inside it), within the chords' sag.
      EXPECT_LE(back.shape.box[0], env[0] + 1e-12);
      EXPECT_LE(back.shape.box[1], env[1] + 1e-12);
      EXPECT_GE(back.shape.box[2], env[2] - 1e-12);
      EXPECT_GE(back.shape.box[3], env[3] - 1e-12);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(back.shape.box[i], env[i], 1e-3) << i;
    }
  }
}

// Heights and measures ride along the arcs: the writer's added vertices get the means of
// the arc's ends, and the reader's vertices keep their own values.
TEST(OraSdoArcsGeosTest, HeightsAndMeasuresOfArcChainsComeBack) {
  ShapeBinary s = curved(kCurvedLine | kShapeHasZ | kShapeHasM, {0}, {1, 0, -1, 0, -3, 0},
                         {{0, 1, 0, 0, kCcwMinor}, {1, 1, -2, 0, kArcMinor}});
  s.z = {10, 20, 40};
  s.m = {1, 3, 7};
  s.zrange[0] = 10, s.zrange[1] = 40, s.mrange[0] = 1, s.mrange[1] = 7;
  SdoWriteOptions o;
  o.layer_has_z = o.layer_has_m = true;
  Record written = write_shape(s, o);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->gtype, 4002);
  // Each arc its own sub-element of one compound line.
  EXPECT_EQ(elements_of(written.get()), (std::vector<int32_t>{1, 4, 2, 1, 2, 2, 9, 2, 2}));
  ASSERT_EQ(written->ordinate_count, 20);
  // Middle vertices: heights 15 and 30, measures 2 and 5.
  EXPECT_EQ(written->ordinates[6], 15);
  EXPECT_EQ(written->ordinates[7], 2);
  EXPECT_EQ(written->ordinates[14], 30);
  EXPECT_EQ(written->ordinates[15], 5);
  Record fetched = as_fetched(written.get(), true, true);
  const ReadShape back = read_shape(fetched.get());
  ASSERT_EQ(back.rc, 0);
  EXPECT_EQ(back.shape.type, s.type);
  EXPECT_EQ(back.shape.z, s.z);
  EXPECT_EQ(back.shape.m, s.m);
  ASSERT_EQ(back.shape.curves.size(), 2u);
  EXPECT_EQ(back.shape.curves[0].bits, kCcwMinor | kArcByVertex);
  EXPECT_EQ(back.shape.curves[1].bits, kArcMinor | kArcByVertex);
  EXPECT_EQ(back.shape.zrange[0], 10);
  EXPECT_EQ(back.shape.zrange[1], 40);
  Geos geos;
  Geometry got(geos.h, wkt_of(densified(back.shape)));
  double length = 0;
  ASSERT_EQ(GEOSLength_r(geos.h, got.g, &length), 1);
  EXPECT_NEAR(length, 2 * kPi, 1e-4 * 2 * kPi);
}

}  // namespace
}  // namespace ora_sdo_arcs_geos_test
