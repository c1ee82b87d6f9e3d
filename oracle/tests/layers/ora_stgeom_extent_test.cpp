// An ST_Geometry column's extent over the scripted client: only the aggregates that are
// not NULL are written, and names that are no identifiers never reach the text.
#include <gtest/gtest.h>

#include <string>

#include "layers/ora_stgeom_extent.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

const char* kExtent =
    "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
    "MAX(a.SHAPE.maxz), MIN(a.SHAPE.minm), MAX(a.SHAPE.maxm) FROM GIS.ROADS a WHERE a.SHAPE.entity != 0 AND "
    "(a.SHAPE.numpts != 0 OR (a.SHAPE.numpts = 0 AND a.SHAPE.len != 0))";

using OraStgeomExtentTest = vyr::ora::testing::OraInstanceTest;

TEST_F(OraStgeomExtentTest, OnlyTheAggregatesThatAreThereAreWritten) {
  script.expect(kExtent);
  // z values but no measures: the m range stays the caller's.
  script.row({"-10", "-20", "30", "40", "1", "5", nullptr, nullptr});
  double env[4] = {7, 7, 7, 7}, zm[4] = {9, 9, 9, 9};
  EXPECT_EQ(db_stgeom_get_spatial_extent(&inst, u"GIS", u"ROADS", u"SHAPE", env, zm), 0);
  EXPECT_EQ(env[0], -10);
  EXPECT_EQ(env[1], -20);
  EXPECT_EQ(env[2], 30);
  EXPECT_EQ(env[3], 40);
  EXPECT_EQ(zm[0], 1);  // minz
  EXPECT_EQ(zm[1], 9);  // minm
  EXPECT_EQ(zm[2], 5);  // maxz
  EXPECT_EQ(zm[3], 9);  // maxm
  EXPECT_EQ(script.faults(), "");

  script.expect(kExtent);
  script.fail(904, "ORA-00904: \"A\".\"SHAPE\".\"ENTITY\": invalid identifier");
  EXPECT_EQ(db_stgeom_get_spatial_extent(&inst, u"GIS", u"ROADS", u"SHAPE", env, zm), QO_COLUMN_NOEXIST);
  EXPECT_EQ(env[0], -10);
  EXPECT_EQ(script.faults(), "");

  const std::string sent = script.statements();
  EXPECT_NE(db_stgeom_get_spatial_extent(&inst, u"GIS", u"ROADS", u"SHAPE) --", env, zm), 0);
  EXPECT_EQ(script.statements(), sent);
}

}  // namespace
