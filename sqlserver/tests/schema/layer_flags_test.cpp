// The geometry type a layer's eflags give, as one table of cases.
#include <gtest/gtest.h>

#include "schema/mss_layer_flags.h"

namespace {

// The multi bit adds 6 to the type of a single shape: a point goes from 1 to 7, a line from 3 to 9
// and an area from 5 to 11. The nil bit changes nothing, and mixed kinds give 0.
TEST(MssLayerFlags, GeometryTypeOfTheShapeKinds) {
  constexpr int32_t kNil = 0x1, kPoint = 0x2, kLine = 0x4, kSimpleLine = 0x8, kArea = 0x10, kMulti = 0x40000;
  struct Case {
    int32_t eflags, type;
  };
  const Case cases[] = {
      {kPoint, 1},         {kPoint | kNil, 1},      {kPoint | kMulti, 7},          {kLine, 3},
      {kSimpleLine, 3},    {kLine | kSimpleLine, 3}, {kLine | kMulti | kNil, 9},   {kArea, 5},
      {kArea | kMulti, 11}, {kNil, 0},               {kPoint | kArea, 0},          {kLine | kArea | kMulti, 0},
      {0, 0},
  };
  for (const Case& c : cases) {
    int32_t type = -1;
    vyr::sqlserver::db_layer_flags_to_geometry_type(c.eflags, &type);
    EXPECT_EQ(type, c.type) << std::hex << c.eflags;
  }
}

}  // namespace
