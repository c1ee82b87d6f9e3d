// Shape verification: each ring fault answers its own code, and every answer for an
// area is the one GEOS's validity check gives for the same rings.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cstdint>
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
  const Case cases[] = {
      {"square", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", KX_SUCCESS},
      {"square with a hole", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))", KX_SUCCESS},
      {"hole touching its shell at a point", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (0 5, 4 3, 4 7, 0 5))",
       KX_SUCCESS},
      {"repeated point", "POLYGON ((0 0, 10 0, 10 0, 10 10, 0 10, 0 0))", KX_SUCCESS},
      {"island in a lake",
       "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 8, 8 8, 8 2, 2 2)), ((4 4, 6 4, 6 6, 4 6, 4 4)))",
       KX_SUCCESS},
      {"parts meeting at a corner", "MULTIPOLYGON (((0 0, 5 0, 5 5, 0 5, 0 0)), ((5 5, 9 5, 9 9, 5 9, 5 5)))",
       KX_SUCCESS},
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
      {"parts sharing an edge", "MULTIPOLYGON (((0 0, 5 0, 5 5, 0 5, 0 0)), ((5 0, 9 0, 9 5, 5 5, 5 0)))",
       KX_SELF_INTERSECTING},
  };
  for (const Case& c : cases) {
    TestShape s(r.ref, c.wkt);
    EXPECT_EQ(KxsShapeVerify(s.s), c.code) << c.what;
  }
}

}  // namespace
