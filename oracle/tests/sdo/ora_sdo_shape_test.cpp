// Fetched records made shapes: arcs densified for the shape, null values and
// collections nil, registered polygons taken as trusted rings and repaired where their
// fault allows, faults of others and of the reader answered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ora_sdo_fixture.h"
#include "sdo/ora_sdo_shape.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace vyr::ora::ora_sdo_shape_test {
namespace {

using namespace vyr::ora::testing;

class OraSdoShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1e6, -1000, 1000, -1000, 1000), 0);
    ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  }
  void TearDown() override {
    std::free(buffer);
    KxShapeFree(shape);
    KxCoordRefFree(ref);
  }
  int to_shape(SdoGEOMETRY* r, const SdoShapeOptions& o = {}) {
    return db_sdo_record_to_shape(r, o, &capacity, &buffer, shape);
  }
  KxCoordRef* ref = nullptr;
  KxShape shape = nullptr;
  int32_t capacity = 0;
  uint8_t* buffer = nullptr;
};

TEST_F(OraSdoShapeTest, ArcsAreDensifiedForTheShape) {
  Record r = make_record(2002, {1, 2, 2}, {1, 0, 0, 1, -1, 0});
  ASSERT_EQ(to_shape(r.get()), 0);
  EXPECT_EQ(KxShapeGetNumPoints(shape), 90);  // 89 along the arc and its end
  double env[4];
  ASSERT_EQ(KxShapeGetExtent(shape, env), 0);
  EXPECT_NEAR(env[3], 1, 1e-6);
  EXPECT_NEAR(env[0], -1, 1e-6);
}

TEST_F(OraSdoShapeTest, ValuesWithoutAShapeAreNil) {
  for (const int32_t gtype : {2000, 2004, 3304, 5001}) {
    Record r = make_record(gtype, {1, 1, 1}, {1, 2});
    ASSERT_EQ(to_shape(r.get()), 0) << gtype;
    EXPECT_TRUE(KxShapeIsNil(shape)) << gtype;
  }
}

TEST_F(OraSdoShapeTest, PolygonsOfRegisteredLayersAreTrustedAndRepaired) {
  SdoShapeOptions registered;
  registered.registered = true;
  // A rectangle stored counter-clockwise: area 2.
  Record box = make_record(2003, {1, 1003, 3}, {0, 0, 2, 1});
  ASSERT_EQ(to_shape(box.get(), registered), 0);
  double area = 0;
  ASSERT_EQ(KxShapeGetArea(shape, 0, &area), 0);
  EXPECT_NEAR(area, 2, 1e-9);
  // A ring crossing itself: repaired for a registered layer, a fault for another.
  const std::vector<double> bowtie = {0, 0, 2, 2, 2, 0, 0, 2, 0, 0};
  Record crossed = make_record(2003, {1, 1003, 1}, bowtie);
  EXPECT_EQ(to_shape(crossed.get(), registered), 0);
  EXPECT_FALSE(KxShapeIsNil(shape));
  Record unregistered = make_record(2003, {1, 1003, 1}, bowtie);
  EXPECT_LT(to_shape(unregistered.get()), 0);
  // The reader's own refusal comes through.
  Record bad = make_record(2002, {1, 4, 1, 1, 2, 3}, {0, 0, 1, 1});
  EXPECT_EQ(to_shape(bad.get()), QO_GEOMETRY_TYPE_UNKNOWN);
}

TEST_F(OraSdoShapeTest, MultipointsGetTheirEnvelope) {
  Record r = make_record(2005, {1, 1, 3}, {0, 5, 3, -1, 2, 2});
  ASSERT_EQ(to_shape(r.get()), 0);
  double env[4];
  ASSERT_EQ(KxShapeGetExtent(shape, env), 0);
  EXPECT_EQ(env[0], 0);
  EXPECT_EQ(env[1], -1);
  EXPECT_EQ(env[2], 3);
  EXPECT_EQ(env[3], 5);
}

}  // namespace
}  // namespace vyr::ora::ora_sdo_shape_test
