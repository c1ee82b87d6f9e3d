// Shape verification: each ring fault answers its own code, and every answer for an
// area is the one GEOS's validity check gives for the same rings; areas and lengths are
// GEOS's to the last bit.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "fixtures.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace {

TEST(ShapeVerify, EachRingFaultAnswersItsCode) {
  TestRef r;
  struct Case {
    const char* what;
    const char* wkt;
    int32_t code;
  };
  // Rings may meet at points while the interior stays in one piece: a hole touching its shell once
  // passes, but one touching at 0 5 and 10 5 splits the square and answers KX_RINGS_OVERLAP. The
  // two chains of holes differ only in 9 5 against 10 5, which closes the cut. Crossing rings and
  // shared edges answer KX_SELF_INTERSECTING, while a ring that merely returns to its own point
  // answers KX_RING_SELF_TOUCH.
  const Case cases[] = {
      {"square", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", KX_SUCCESS},
      {"square with a hole", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))", KX_SUCCESS},
      {"hole touching its shell at a point", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (0 5, 4 3, 4 7, 0 5))",
       KX_SUCCESS},
      {"repeated point", "POLYGON ((0 0, 10 0, 10 0, 10 10, 0 10, 0 0))", KX_SUCCESS},
      {"island in a lake",
       "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 8, 8 8, 8 2, 2 2)), ((4 4, 6 4, 6 6, 4 6, 4 4)))",
       KX_SUCCESS},
      {"island touching its lake at a point",
       "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 8, 8 8, 8 2, 2 2)), ((2 2, 6 4, 6 6, 4 6, 2 2)))",
       KX_SUCCESS},
      {"island touching its lake at two points",
       "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 8, 8 8, 8 2, 2 2)), ((2 2, 6 4, 8 8, 4 6, 2 2)))",
       KX_SUCCESS},
      {"parts meeting at a corner", "MULTIPOLYGON (((0 0, 5 0, 5 5, 0 5, 0 0)), ((5 5, 9 5, 9 9, 5 9, 5 5)))",
       KX_SUCCESS},
      {"parts touching at two points",
       "MULTIPOLYGON (((0 0, 4 0, 4 1, 1 1, 1 3, 4 3, 4 4, 0 4, 0 0)), ((4 1, 6 1, 6 3, 4 3, 5 2, 4 1)))", KX_SUCCESS},
      {"holes touching each other and one the shell",
       "POLYGON ((0 0, 10 0, 10 5, 10 10, 0 10, 0 5, 0 0), (0 5, 5 5, 3 7, 0 5), (5 5, 9 5, 7 7, 5 5))", KX_SUCCESS},
      {"holes touching each other and both the shell",
       "POLYGON ((0 0, 10 0, 10 5, 10 10, 0 10, 0 5, 0 0), (0 5, 5 5, 3 7, 0 5), (5 5, 10 5, 7 7, 5 5))",
       KX_RINGS_OVERLAP},
      {"hole touching its shell at two points",
       "POLYGON ((0 0, 10 0, 10 5, 10 10, 0 10, 0 5, 0 0), (0 5, 5 3, 10 5, 5 7, 0 5))", KX_RINGS_OVERLAP},
      {"bow tie", "POLYGON ((0 0, 10 10, 10 0, 0 10, 0 0))", KX_SELF_INTERSECTING},
      {"ring touching itself", "POLYGON ((0 0, 10 0, 10 10, 5 0, 0 10, 0 0))", KX_RING_SELF_TOUCH},
      {"spike", "POLYGON ((0 0, 10 0, 10 10, 10 20, 10 10, 0 10, 0 0))", KX_RING_SELF_TOUCH},
      {"flat ring", "POLYGON ((0 0, 5 0, 10 0, 0 0))", KX_SELF_INTERSECTING},
      {"too few points", "POLYGON ((0 0, 10 0, 0 0, 0 0))", KX_RING_TOO_FEW_POINTS},
      {"hole outside its shell", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (20 20, 20 24, 24 24, 24 20, 20 20))",
       KX_HOLE_OUTSIDE},
      {"hole crossing its shell", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (8 8, 8 12, 12 12, 12 8, 8 8))",
       KX_SELF_INTERSECTING},
      {"hole inside a hole",
       "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 1 9, 9 9, 9 1, 1 1), (3 3, 3 6, 6 6, 6 3, 3 3))",
       KX_RINGS_OVERLAP},
      {"hole cutting the interior in two", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (0 5, 5 0, 10 5, 5 10, 0 5))",
       KX_RINGS_OVERLAP},
      {"overlapping parts", "MULTIPOLYGON (((0 0, 6 0, 6 6, 0 6, 0 0)), ((4 4, 9 4, 9 9, 4 9, 4 4)))",
       KX_SELF_INTERSECTING},
      {"part inside a part", "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0)), ((4 4, 6 4, 6 6, 4 6, 4 4)))",
       KX_RINGS_OVERLAP},
      {"part inside a part, beside its hole",
       "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 1 3, 3 3, 3 1, 1 1)), ((5 5, 7 5, 7 7, 5 7, 5 5)))",
       KX_RINGS_OVERLAP},
      {"parts sharing an edge", "MULTIPOLYGON (((0 0, 5 0, 5 5, 0 5, 0 0)), ((5 0, 9 0, 9 5, 5 5, 5 0)))",
       KX_SELF_INTERSECTING},
  };
  for (const Case& c : cases) {
    TestShape s(r.ref, c.wkt);
    EXPECT_EQ(KxsShapeVerify(s.s), c.code) << c.what;
  }
}

// Random areas on a small grid, where rings often share points, touch, run along each
// other, cross, nest or lie apart: the verification's yes and no are GEOS's for every one, at
// small coordinates and at coordinates near the top of the exact range.
class RandomAreas {
 public:
  // The seed fixes the whole sequence of draws, so a failing shape comes back on the next run.
  explicit RandomAreas(uint64_t seed) : state_(seed) {}

  // As lines: every ring a path of its own.
  std::string next(double scale, bool lines = false) {
    // Points are shared only within one shape, though across its parts as well as its rings.
    used_.clear();
    const int parts = in(1, 3);
    std::string wkt = lines ? "MULTILINESTRING (" : "MULTIPOLYGON (";
    for (int p = 0; p < parts; ++p) {
      wkt += p ? ", " : "";
      wkt += lines ? "" : "(";
      // One part in four, on average, gets two or three rings; the rest have a shell alone. With
      // lines the same draws are made, and only the brackets around a part are left out.
      const int rings = in(0, 3) == 0 ? in(2, 3) : 1;
      for (int r = 0; r < rings; ++r) wkt += (r ? ", " : "") + ring(r > 0, scale);
      wkt += lines ? "" : ")";
    }
    return wkt + ")";
  }

 private:
  // A number from lo to hi, both included; hi must not be below lo, since hi = lo - 1 would divide
  // by zero. The multiplication wraps at 64 bits by design, and the shift drops the low bits,
  // which vary least in a generator of this form.
  int in(int lo, int hi) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return lo + int((state_ >> 33) % uint64_t(hi - lo + 1));
  }

  // A box, a star around a centre (simple unless its points line up), or any points.
  std::string ring(bool hole, double scale) {
    std::vector<std::pair<int, int>> pts;
    const int kind = in(0, 2);
    if (kind == 0) {
      // A hole's box is at most 3 wide and high against 8 for a shell, so it has a fair chance of
      // falling inside. The corners reach 17 at most (9 + 8).
      const int x = in(0, 9), y = in(0, 9), w = in(1, hole ? 3 : 8), h = in(1, hole ? 3 : 8);
      pts = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    } else if (kind == 1) {
      const int cx = in(3, 9), cy = in(3, 9), n = in(3, 7);
      std::vector<std::pair<double, std::pair<int, int>>> around;
      for (int i = 0; i < n; ++i) {
        const int x = cx + in(-3, 3), y = cy + in(-3, 3);
        // A point on the centre has no direction and is dropped. That may leave fewer than three
        // points, which the filling loop below makes up, as GEOS's reader refuses a ring of too
        // few points.
        if (x != cx || y != cy) around.push_back({std::atan2(double(y - cy), double(x - cx)), {x, y}});
      }
      // Ordering by angle makes the ring go once round its centre; points at equal angles fall
      // back to coordinate order.
      std::sort(around.begin(), around.end());
      for (const auto& a : around) pts.push_back(a.second);
    } else {
      const int n = in(3, 6);
      for (int i = 0; i < n; ++i) pts.push_back({in(0, 12), in(0, 12)});
    }
    while (pts.size() < 3) pts.push_back({in(0, 12), in(0, 12)});
    // Often a ring takes a point of an earlier one: rings that touch, or cross there.
    const int shared = used_.empty() ? 0 : std::max(0, in(-1, 2));
    // The draw from -1 to 2 gives no shared point half the time, and one or two otherwise. A taken
    // point replaces one of the ring's own, so the point count stays the same and a box may become
    // skewed.
    for (int k = 0; k < shared; ++k)
      pts[size_t(in(0, int(pts.size()) - 1))] = used_[size_t(in(0, int(used_.size()) - 1))];
    // Stored before the closing point is added, so that the first point is not twice as likely to
    // be picked later.
    used_.insert(used_.end(), pts.begin(), pts.end());
    // GEOS's reader accepts only closed polygon rings.
    pts.push_back(pts.front());
    std::string out = "(";
    for (size_t i = 0; i < pts.size(); ++i) {
      char b[64];
      std::snprintf(b, sizeof b, "%s%.0f %.0f", i ? ", " : "", pts[i].first * scale, pts[i].second * scale);
      out += b;
    }
    return out + ")";
  }

  uint64_t state_;
  std::vector<std::pair<int, int>> used_;  // points of the shape's rings so far
};

// A record whose counts or offsets are broken is refused from its own arrays, without a
// read past them (the sanitizer build would see one).
TEST(ShapeVerify, RecordsWithBrokenCountsOrOffsetsAreRefused) {
  TestRef r;
  struct Case {
    const char* what;
    int32_t parts, subparts;
    // The intact offsets are 0, 1, 2, one point to each subpart; a 0 here no longer rises above
    // the first.
    int32_t second_offset;  // of the subparts
    int32_t code;
  };
  // There is one offset more than the count, so a count of -1 means no offsets at all and answers
  // KX_TOO_FEW_POINTS, while the lower counts here answer KX_FAILURE.
  const Case cases[] = {
      {"as made", 2, 2, 1, KX_SUCCESS},
      {"no part offsets", -1, 2, 1, KX_TOO_FEW_POINTS},
      {"no subpart offsets", 2, -1, 1, KX_TOO_FEW_POINTS},
      {"fewer than no parts", -5, 2, 1, KX_FAILURE},
      {"fewer than no subparts", 2, -3, 1, KX_FAILURE},
      {"subparts out of order", 2, 2, 0, KX_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestShape a(r.ref, "MULTIPOINT ((1 2), (3 4))");
    ASSERT_EQ(KxsShapeVerify(a.s), KX_SUCCESS);
    const int32_t parts = a.s->numparts, subparts = a.s->numsubparts;
    a.s->numparts = c.parts, a.s->numsubparts = c.subparts;
    a.s->subpart_offsets[1] = c.second_offset;
    EXPECT_EQ(KxsShapeVerify(a.s), c.code);
    // The true counts go back before the shape is released at the end of the loop body. The check
    // above is an expectation, not an assertion, so a failure cannot skip this.
    a.s->numparts = parts, a.s->numsubparts = subparts;
    a.s->subpart_offsets[1] = 1;
  }
}

TEST(ShapeVerify, EveryAnswerForAnAreaIsGeosOwn) {
  TestRef r;
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSWKTReader* reader = GEOSWKTReader_create_r(h);
  // 2^36: the system values reach about 2^49.5, differences' products about 2^99.
  for (double scale : {1.0, 68719476736.0}) {
    // Seeded anew for each scale: both passes see the same 20000 shapes, and only the size of the
    // coordinates differs.
    RandomAreas areas(0x5eed);
    int valid = 0, invalid = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::string wkt = areas.next(scale);
      GEOSGeometry* g = GEOSWKTReader_read_r(h, reader, wkt.c_str());
      ASSERT_NE(g, nullptr) << wkt;
      // GEOS answers 2 when the check itself fails, which counts as not valid here.
      const bool geos_valid = GEOSisValid_r(h, g) == 1;
      GEOSGeom_destroy_r(h, g);
      TestShape s(r.ref, wkt.c_str());
      ASSERT_EQ(KxShapeIsNil(s.s), 0) << wkt;
      const int32_t rc = KxsShapeVerify(s.s);
      // Only yes or no is compared; which code belongs to which fault is settled by the table of
      // cases above.
      ASSERT_EQ(rc == KX_SUCCESS, geos_valid) << wkt << " answered " << rc;
      (geos_valid ? valid : invalid)++;
    }
    // Both answers come often enough to mean something.
    EXPECT_GT(valid, 4000) << scale;
    // At least a fifth of the 20000 must fall on each side, or a change to the generator could
    // leave one answer hardly tested.
    EXPECT_GT(invalid, 4000) << scale;
  }
  GEOSWKTReader_destroy_r(h, reader);
  GEOS_finish_r(h);
}

// The shape's system values as text GEOS reads exactly.
std::string system_wkt(const COMPRESSED_FEATURE* s) {
  // The multipart flag is masked off so that single and multipart areas take the same path;
  // anything else is written as lines.
  const bool area = (s->entity & ~KX_SHAPE_MULTIPART) == KX_SHAPE_AREA;
  std::string out = area ? "MULTIPOLYGON (" : "MULTILINESTRING (";
  for (int32_t p = 0; p < s->numparts; ++p) {
    out += p ? ", " : "";
    out += area ? "(" : "";
    // An area's part owns a range of rings through part_offsets. For lines, part p is taken to be
    // subpart p, which holds while each part is one path.
    const int32_t r0 = area ? s->part_offsets[p] : p, r1 = area ? s->part_offsets[p + 1] : p + 1;
    for (int32_t r = r0; r < r1; ++r) {
      out += r > r0 ? ", (" : "(";
      // Subpart offsets count points, and pts holds x and y in turn, hence 2 * i. Printing whole
      // numbers loses no digits, so GEOS measures the very values the shape stores.
      for (int32_t i = s->subpart_offsets[r]; i < s->subpart_offsets[r + 1]; ++i)
        out += (i > s->subpart_offsets[r] ? ", " : "") + std::to_string(s->pts[2 * i]) + " " +
               std::to_string(s->pts[2 * i + 1]);
      out += ")";
    }
    out += area ? ")" : "";
  }
  return out + ")";
}

TEST(ShapeMeasures, AreaAndLengthAreGeosOwnToTheLastBit) {
  TestRef r;
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSWKTReader* reader = GEOSWKTReader_create_r(h);
  const double u = r.ref->xyunits;
  for (double scale : {1.0, 0.001, 68719476736.0}) {
    RandomAreas areas(0xa7ea);
    for (int i = 0; i < 3000; ++i) {
      // Each third shape is made of lines. None is filtered for validity, so the measures must
      // agree on crossing and overlapping rings too.
      const std::string wkt = areas.next(scale, i % 3 == 0);
      TestShape s(r.ref, wkt.c_str());
      ASSERT_EQ(KxShapeIsNil(s.s), 0) << wkt;
      GEOSGeometry* g = GEOSWKTReader_read_r(h, reader, system_wkt(s.s).c_str());
      ASSERT_NE(g, nullptr) << wkt;
      // The shape's measures start at -1, a value no area or length can have, so a call that
      // succeeds without writing its result cannot pass.
      double geos_area = 0, geos_length = 0, area = -1, length = -1;
      ASSERT_EQ(GEOSArea_r(h, g, &geos_area), 1);
      ASSERT_EQ(GEOSLength_r(h, g, &geos_length), 1);
      GEOSGeom_destroy_r(h, g);
      ASSERT_EQ(KxShapeGetArea(s.s, 0, &area), KX_SUCCESS) << wkt;
      ASSERT_EQ(KxShapeGetLength(s.s, 0, &length), KX_SUCCESS) << wkt;
      // Exact equality of doubles: GEOS measures in system units and the result is divided once,
      // by u squared for an area and by u for a length. Summing in another order or multiplying by
      // a reciprocal could change the last bit.
      EXPECT_EQ(area, geos_area / (u * u)) << wkt;
      EXPECT_EQ(length, geos_length / u) << wkt;
    }
  }
  GEOSWKTReader_destroy_r(h, reader);
  GEOS_finish_r(h);
  // An area with an open ring has no measures, as no geometry could be made of it.
  struct Open {
    const char* wkt;
    int32_t code;
    double length;
  };
  // One open ring is enough to refuse the whole area, even when only the hole is open. Open lines
  // are fine: 0 0 to 3 4 gives 5, and the path of two equal points adds nothing.
  const Open open[] = {{"POLYGON ((0 0, 10 0, 10 10, 0 10))", KX_CORRUPT, 0},
                       {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 2 1, 2 2, 1 2))", KX_CORRUPT, 0},
                       {"MULTILINESTRING ((0 0, 3 4), (1 1, 1 1))", KX_SUCCESS, 5}};
  for (const Open& o : open) {
    TestShape s(r.ref, o.wkt);
    double area = -1, length = -1;
    EXPECT_EQ(KxShapeGetArea(s.s, 0, &area), o.code) << o.wkt;
    EXPECT_EQ(KxShapeGetLength(s.s, 0, &length), o.code) << o.wkt;
    // The length began at -1, so an expected 0 means that a refused call still sets its output.
    EXPECT_EQ(length, o.length) << o.wkt;
  }
}

}  // namespace
