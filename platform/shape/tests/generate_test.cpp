// Building shapes from points, ring faults and their repair, measures, and the binary
// shape form.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "vyr/errors.h"
#include "vyr/shape/errors.h"

// Feeds flat x, y arrays to the generate calls and checks the shape by its text, type, measures or
// error code, then writes shapes to the binary form and reads them back. One handle is often
// refilled by several calls, so a check speaks of the latest call only. A refused generate must
// leave the handle nil, even where it held a good shape before.
TEST(ShapeGenerate, PointsLinesAndRectangles) {
  TestRef r;
  TestShape s(r.ref);
  const double pts[] = {1, 2, 3, 4, 1, 4};
  ASSERT_EQ(KxShapeGeneratePoint(1, pts, nullptr, nullptr, s.s), 0);
  EXPECT_EQ(s.wkt(), "POINT (1 2)");
  ASSERT_EQ(KxShapeGeneratePoint(3, pts, nullptr, nullptr, s.s), 0);
  EXPECT_EQ(s.wkt(), "MULTIPOINT ((1 2), (3 4), (1 4))");
  // Z has an array of its own, one value per vertex; with m null the text carries Z alone.
  const double z[] = {7, 8};
  ASSERT_EQ(KxShapeGenerateSimpleLine(2, pts, z, nullptr, s.s), 0);
  EXPECT_EQ(s.wkt(), "LINESTRING Z (1 2 7, 3 4 8)");
  // Part offsets count points, not doubles: offset 2 starts the second part at two[4], giving 5 5,
  // 6 5.
  const int32_t offs[] = {0, 2};
  const double two[] = {0, 0, 1, 1, 5, 5, 6, 5};
  ASSERT_EQ(KxShapeGenerateLine(4, 2, offs, two, nullptr, nullptr, s.s), 0);
  EXPECT_EQ(s.wkt(), "MULTILINESTRING ((0 0, 1 1), (5 5, 6 5))");
  // The order is min x, min y, max x, max y; the ring leaves the minimum corner upwards, so it
  // runs clockwise.
  const double env[] = {1, 2, 3, 5};
  ASSERT_EQ(KxShapeGenerateRectangle(env, s.s), 0);
  EXPECT_EQ(s.wkt(), "POLYGON ((1 2, 1 5, 3 5, 3 2, 1 2))");
  // Both y values are 2, so the rectangle has no height to enclose an area.
  const double flat[] = {1, 2, 3, 2};
  EXPECT_EQ(KxShapeGenerateRectangle(flat, s.s), KX_TOO_FEW_POINTS);
  EXPECT_EQ(KxShapeIsNil(s.s), 1);
  // A minimum above its maximum, in x or in y, is an envelope fault, not a shape's.
  for (const auto& inverted : {std::array<double, 4>{3, 2, 1, 5}, std::array<double, 4>{1, 5, 3, 2}}) {
    // Refilled with a good rectangle each time, so that nil afterwards proves the failed call
    // cleared it.
    ASSERT_EQ(KxShapeGenerateRectangle(env, s.s), 0);
    EXPECT_EQ(KxShapeGenerateRectangle(inverted.data(), s.s), KX_INVALID_ENVELOPE);
    EXPECT_EQ(KxShapeIsNil(s.s), 1);
  }
  EXPECT_EQ(MUB_map_shape_error_to_vyr(KX_INVALID_ENVELOPE), QO_INVALID_PARAM_VALUE);
  // A simple line may not cross itself; a line may.
  const double bow[] = {0, 0, 2, 2, 2, 0, 0, 2};
  // The first and last segments cross at 1 1.
  EXPECT_EQ(KxShapeGenerateSimpleLine(4, bow, nullptr, nullptr, s.s), KX_SELF_INTERSECTING);
  EXPECT_EQ(KxShapeIsNil(s.s), 1);
  EXPECT_EQ(KxShapeGenerateLine(4, 1, nullptr, bow, nullptr, nullptr, s.s), 0);
  EXPECT_EQ(KxShapeGenerateLine(1, 1, nullptr, bow, nullptr, nullptr, s.s), KX_TOO_FEW_POINTS);
}

TEST(ShapeGenerate, RingsGroupIntoPolygonsWithHoles) {
  TestRef r;
  TestShape s(r.ref);
  // Hole first would not be a hole: it is given after its outer ring here, and a second
  // outer ring follows.
  const double xy[] = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0,
                       2, 2, 4, 2, 4, 4, 2, 4, 2, 2,
                       20, 20, 20, 30, 30, 30, 20, 20};
  // Rings start at points 0, 5 and 10, so the 14 points split into 5, 5 and 4.
  const int32_t offs[] = {0, 5, 10};
  ASSERT_EQ(KxShapeGeneratePolygon(14, 3, offs, xy, nullptr, nullptr, s.s), 0);
  EXPECT_EQ(KxShapeGetType(s.s), KX_SHAPE_AREA | KX_SHAPE_MULTIPART);
  // Parts count polygons and sub-parts count rings: the square with its hole is one part, the
  // triangle the other.
  EXPECT_EQ(KxShapeGetNumParts(s.s), 2);
  EXPECT_EQ(KxShapeGetNumSubParts(s.s), 3);
  double area = 0, len = 0;
  ASSERT_EQ(KxShapeGetArea(s.s, 0, &area), 0);
  ASSERT_EQ(KxShapeGetLength(s.s, 0, &len), 0);
  // The square less its 2 by 2 hole, plus half of a 10 by 10 square for the triangle.
  EXPECT_DOUBLE_EQ(area, 100 - 4 + 50);
  // The hole's outline counts towards the length too: 40 for the square, 8 for the hole, then the
  // triangle's two legs and its diagonal.
  EXPECT_NEAR(len, 40 + 8 + 20 + 10 * std::sqrt(2.0), 1e-9);
  double env[4];
  ASSERT_EQ(KxShapeGetExtent(s.s, env), 0);
  EXPECT_EQ(env[2], 30);
}

TEST(ShapeGenerate, RingFaultsAreReportedAndRepairable) {
  TestRef r;
  struct Fault { std::vector<double> xy; std::vector<int32_t> offs; int32_t code; };
  // In the third entry the second ring starts inside the square but runs up to y 20, so it crosses
  // the edge at y 10. The last goes out and back along one segment and encloses nothing.
  const Fault faults[] = {
      {{0, 0, 0, 10, 10, 10, 10, 0}, {0}, KX_RING_NOT_CLOSED},
      {{0, 0, 10, 10, 10, 0, 0, 10, 0, 0}, {0}, KX_SELF_INTERSECTING},  // bow tie
      {{0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 2, 2, 2, 20, 4, 20, 2, 2}, {0, 5}, KX_SELF_INTERSECTING},
      {{0, 0, 0, 1, 0, 0}, {0}, KX_RING_TOO_FEW_POINTS},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.code);
    TestShape s(r.ref), clean(r.ref);
    const int32_t n = static_cast<int32_t>(f.xy.size() / 2);
    EXPECT_EQ(KxShapeGeneratePolygon(n, static_cast<int32_t>(f.offs.size()), f.offs.data(),
                                     f.xy.data(), nullptr, nullptr, s.s),
              f.code);
    EXPECT_EQ(KxShapeIsNil(s.s), 1);
    const int32_t rc = KxShapeGenerateCleanPolygon(n, static_cast<int32_t>(f.offs.size()),
                                                   f.offs.data(), f.xy.data(), nullptr, nullptr, clean.s);
    if (f.code == KX_RING_TOO_FEW_POINTS) {
      EXPECT_NE(rc, 0);  // nothing left to repair
      continue;
    }
    ASSERT_EQ(rc, 0);
    // The outline a repair chooses is not pinned down, only that it verifies and keeps some area.
    EXPECT_EQ(KxsShapeVerify(clean.s), 0);
    double area = 0;
    ASSERT_EQ(KxShapeGetArea(clean.s, 0, &area), 0);
    EXPECT_GT(area, 0);
  }
}

TEST(ShapeBinary, RoundTripOfEveryKind) {
  TestRef r;
  for (const Case& c : kCases) {
    // One-part multi lines and areas read back as single ones: the form has no such mark.
    if ((c.kind == 258 || c.kind == 264) && c.parts == 1) continue;
    SCOPED_TRACE(c.wkt);
    TestShape a(r.ref, c.wkt);
    int32_t size = 0;
    ASSERT_EQ(KxShapeGetBinarySize(a.s, &size), 0);
    std::vector<uint8_t> buf(size);
    int32_t written = 0;
    ASSERT_EQ(KxShapeToBinaryByteOrder(a.s, 1, size, &written, buf.data()), 0);
    EXPECT_EQ(written, size);
    TestShape b(r.ref);
    ASSERT_EQ(KxShapeFromBinaryByteOrder(buf.data(), size, 0, b.s), 0);
    EXPECT_EQ(b.wkt(), c.wkt);
    // Every proper prefix, from no bytes to one short of the whole, must be refused. Each is
    // copied to a vector of exactly n bytes, so reading further would leave the allocation.
    for (int32_t n = 0; n < size; ++n) {
      std::vector<uint8_t> cut(buf.begin(), buf.begin() + n);
      TestShape t(r.ref);
      EXPECT_NE(KxShapeFromBinaryByteOrder(cut.data(), n, 0, t.s), 0) << n;
    }
  }
}

TEST(ShapeBinary, LayoutOfPointsAndRingOrientation) {
  TestRef r;
  struct Size { const char* wkt; int32_t size; int32_t type; };
  // A point is a 4-byte type and two doubles, 20 bytes, and Z or M adds 8 each. A multipoint has
  // type, 32 bytes of box, a count and 16 per point. An empty shape is just the type word 0.
  for (const Size& s : {Size{"POINT (1 2)", 20, 1}, Size{"POINT Z (1 2 3)", 28, 9},
                        Size{"POINT ZM (1 2 3 4)", 36, 11}, Size{"POINT M (1 2 3)", 28, 21},
                        Size{"MULTIPOINT ((1 2))", 4 + 32 + 4 + 16, 8}, Size{"POINT EMPTY", 4, 0}}) {
    TestShape a(r.ref, s.wkt);
    int32_t size = 0;
    ASSERT_EQ(KxShapeGetBinarySize(a.s, &size), 0);
    EXPECT_EQ(size, s.size) << s.wkt;
    std::vector<uint8_t> buf(size);
    ASSERT_EQ(KxShapeToBinaryByteOrder(a.s, 1, size, &size, buf.data()), 0);
    int32_t type;
    std::memcpy(&type, buf.data(), 4);
    EXPECT_EQ(type, s.type) << s.wkt;
  }
  // An anticlockwise exterior ring is written clockwise; its hole anticlockwise.
  TestShape poly(r.ref, "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))");
  std::vector<uint8_t> buf(512);
  int32_t size = 0;
  ASSERT_EQ(KxShapeToBinaryByteOrder(poly.s, 1, 512, &size, buf.data()), 0);
  double second_x, second_y;  // second vertex of the exterior ring
  // Skips the type, the box, the part and point counts, two part starts and the first vertex: 68
  // bytes. Clockwise from 0 0 the next vertex is 0 10, where the input text went to 10 0.
  std::memcpy(&second_x, buf.data() + 4 + 32 + 8 + 8 + 16, 8);
  std::memcpy(&second_y, buf.data() + 4 + 32 + 8 + 8 + 24, 8);
  EXPECT_EQ(second_x, 0);
  EXPECT_EQ(second_y, 10);
  TestShape back(r.ref);
  ASSERT_EQ(KxShapePolygonFromTrustedBinary(buf.data(), size, back.s), 0);
  double area = 0;
  ASSERT_EQ(KxShapeGetArea(back.s, 0, &area), 0);
  EXPECT_EQ(area, 96);
  TestShape line(r.ref, "LINESTRING (0 0, 1 1)");
  ASSERT_EQ(KxShapeToBinaryByteOrder(line.s, 1, 512, &size, buf.data()), 0);
  // This reader takes areas only, so a well-formed line is refused by its type.
  EXPECT_EQ(KxShapePolygonFromTrustedBinary(buf.data(), size, back.s), KX_INVALID_SHAPE_TYPE);
  const uint8_t patch[] = {31, 0, 0, 0};
  EXPECT_EQ(KxShapeFromBinaryByteOrder(patch, 4, 0, back.s), KX_INVALID_SHAPE_TYPE);
}

TEST(ShapeGenerate, ExtentAndRangesInPlaneUnits) {
  TestRef r;
  // Hides, inside this test, the Case that kCases is made of.
  struct Case { const char* wkt; double env[4]; double z[2]; double m[2]; };
  // A shape without Z or M reports 0 to 0 for that range, and so does an empty shape, whose extent
  // is all zeros as well.
  const Case cases[] = {
      {"LINESTRING ZM (0 0 1 5, 1 -1 2.5 6)", {0, -1, 1, 0}, {1, 2.5}, {5, 6}},
      {"POINT (3 4)", {3, 4, 3, 4}, {0, 0}, {0, 0}},
      {"MULTIPOINT M ((1 1 -2), (2 2 7))", {1, 1, 2, 2}, {0, 0}, {-2, 7}},
      {"POINT EMPTY", {0, 0, 0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wkt);
    TestShape s(r.ref, c.wkt);
    double env[4], z[2], m[2];
    ASSERT_EQ(KxShapeGetExtent(s.s, env), 0);
    ASSERT_EQ(KxShapeGetZRange(s.s, &z[0], &z[1]), 0);
    ASSERT_EQ(KxShapeGetMRange(s.s, &m[0], &m[1]), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(env[i], c.env[i]);
    EXPECT_EQ(z[0], c.z[0]);
    EXPECT_EQ(z[1], c.z[1]);
    EXPECT_EQ(m[0], c.m[0]);
    EXPECT_EQ(m[1], c.m[1]);
  }
}
