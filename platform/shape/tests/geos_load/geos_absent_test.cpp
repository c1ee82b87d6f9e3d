// The shape library built to open a GEOS that is not installed: what needs GEOS answers
// KX_GEOMETRY_ENGINE (never a crash, nor a shape judged by a stand-in), and what does
// not need it still works.
#include "fixtures.h"
#include "vyr/shape/errors.h"

TEST(ShapesWithoutGeos, WorkNeedingGeosAnswersTheEngineCode) {
  TestRef r;
  const double square[] = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0};
  const double bow[] = {0, 0, 10, 10, 10, 0, 0, 10, 0, 0};
  const int32_t offs[] = {0};
  for (const double* xy : {square, bow}) {
    TestShape s(r.ref), clean(r.ref);
    EXPECT_EQ(KxShapeGeneratePolygon(5, 1, offs, xy, nullptr, nullptr, s.s), KX_GEOMETRY_ENGINE);
    EXPECT_EQ(KxShapeIsNil(s.s), 1);
    EXPECT_EQ(KxShapeGenerateCleanPolygon(5, 1, offs, xy, nullptr, nullptr, clean.s), KX_GEOMETRY_ENGINE);
  }
}

TEST(ShapesWithoutGeos, PointsNeedNoGeosAndLinesAreNotJudgedWithout) {
  TestRef r;
  TestShape s(r.ref), line(r.ref);
  const double pts[] = {1, 2, 3, 4, 1, 4};
  ASSERT_EQ(KxShapeGeneratePoint(3, pts, nullptr, nullptr, s.s), 0);
  EXPECT_EQ(s.wkt(), "MULTIPOINT ((1 2), (3 4), (1 4))");
  EXPECT_EQ(KxsShapeVerify(s.s), 0);
  // A simple line is one GEOS finds simple: not taken on trust without it.
  EXPECT_EQ(KxShapeGenerateSimpleLine(3, pts, nullptr, nullptr, line.s), KX_GEOMETRY_ENGINE);
}
