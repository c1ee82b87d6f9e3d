// Fetched records made shapes: arcs densified for the shape with the curved binary kept
// for the feature's CAD part (and taken back only while it still describes the feature),
// null values and collections nil, registered polygons taken as trusted rings and
// repaired where their fault allows, faults of others and of the reader answered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ora_sdo_fixture.h"
#include "sdo/ora_sdo_shape.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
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
  int to_shape(SdoGEOMETRY* r, const SdoShapeOptions& o = {}, int32_t* curved = nullptr) {
    return db_sdo_record_to_shape(r, o, &capacity, &buffer, shape, curved);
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

// The reader's curved binary stays in the buffer for the feature's CAD part; a value
// without arcs leaves none.
TEST_F(OraSdoShapeTest, TheCurvedBinaryStaysBesideTheDensifiedShape) {
  int32_t curved = -1;
  Record arc = make_record(2002, {1, 2, 2}, {1, 0, 0, 1, -1, 0});
  ASSERT_EQ(to_shape(arc.get(), {}, &curved), 0);
  ASSERT_GT(curved, 0);
  ShapeBinary kept;
  ASSERT_EQ(db_shape_buffer_parse(buffer, size_t(curved), &kept), 0);
  EXPECT_EQ(kept.type, uint32_t(kShapeGeneralPolyline) | kShapeHasCurves);
  EXPECT_EQ(kept.vertex_count(), 2);
  ASSERT_EQ(kept.curves.size(), 1u);
  EXPECT_EQ(kept.curves[0].bits, kArcCounterClockwise | kArcMinor | kArcByVertex);
  EXPECT_EQ(KxShapeGetNumPoints(shape), 90);

  Record straight = make_record(2002, {1, 2, 1}, {1, 0, 0, 1, -1, 0});
  ASSERT_EQ(to_shape(straight.get(), {}, &curved), 0);
  EXPECT_EQ(curved, 0);
}

// The curved binary set as a feature's CAD part comes back for the writer, also through
// the feature's transfer form; it is refused when it is not a shape of curves the layer
// may hold or no longer describes the feature's own vertices.
TEST_F(OraSdoShapeTest, TheCadBytesAreTakenBackOnlyWhileTheyStillDescribeTheFeature) {
  int32_t curved = 0;
  Record arc = make_record(2003, {1, 1005, 3, 1, 2, 1, 5, 2, 2, 9, 2, 1}, {0, 0, 2, 0, 2, 2, 1, 3, 0, 2, 0, 0});
  ASSERT_EQ(to_shape(arc.get(), {}, &curved), 0);
  ASSERT_GT(curved, 0);
  const std::vector<uint8_t> binary(buffer, buffer + curved);
  auto cad_of = [](const std::vector<uint8_t>& payload, int32_t declared) {
    std::vector<uint8_t> out(MUB_VARLONG_SIZE);
    MUB_encode_varLONG(declared, out.data(), out.data() + out.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  };
  std::vector<uint8_t> block = cad_of({0xac, 0xdb, 0x91, 0x3a, 1, 2, 3, 4}, 8);
  struct Case {
    const char* what;
    std::function<void(COMPRESSED_FEATURE*)> change;
    bool geodetic, taken;
  } cases[] = {
      {"as read", [](COMPRESSED_FEATURE*) {}, false, true},
      {"on a geodetic layer", [](COMPRESSED_FEATURE*) {}, true, false},
      {"a vertex moved after the read", [](COMPRESSED_FEATURE* f) { f->pts[2] += 10; }, false, false},
      {"a CAD block", [&](COMPRESSED_FEATURE* f) { MUB_set_cad_buffer(f, block.data(), int32_t(block.size())); },
       false, false},
      {"a size beyond the bytes",
       [&](COMPRESSED_FEATURE* f) {
         const std::vector<uint8_t> c = cad_of(binary, curved + 1);
         MUB_set_cad_buffer(f, c.data(), int32_t(c.size()));
       },
       false, false},
      {"a binary cut short",
       [&](COMPRESSED_FEATURE* f) {
         const std::vector<uint8_t> cut(binary.begin(), binary.end() - 3);
         const std::vector<uint8_t> c = cad_of(cut, int32_t(cut.size()));
         MUB_set_cad_buffer(f, c.data(), int32_t(c.size()));
       },
       false, false},
      {"no CAD part", [](COMPRESSED_FEATURE* f) { MUB_set_cad_buffer(f, nullptr, 0); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COMPRESSED_FEATURE f{};
    f.coordref = ref;
    ASSERT_EQ(MUB_comp_feature_alloc2(&f, shape), 0);
    ASSERT_EQ(KxsShapeMemcpy(&f, shape), 0);
    ASSERT_EQ(db_sdo_copy_cad_to_feature(&f, buffer, curved), 0);
    c.change(&f);
    std::vector<uint8_t> out;
    EXPECT_EQ(db_sdo_cad_shape_binary(&f, &f, c.geodetic, &out), c.taken);
    if (c.taken) EXPECT_EQ(out, binary);
    else EXPECT_TRUE(out.empty());
    MUB_comp_feature_free(&f);
  }

  // Through the transfer form, as a client sends the feature back.
  COMPRESSED_FEATURE read{};
  read.coordref = ref;
  ASSERT_EQ(MUB_comp_feature_alloc2(&read, shape), 0);
  ASSERT_EQ(KxsShapeMemcpy(&read, shape), 0);
  ASSERT_EQ(db_sdo_copy_cad_to_feature(&read, buffer, curved), 0);
  ASSERT_EQ(MUB_feature_compress(&read, MUB_COMP_ANNO_CAD), 0);
  COMPRESSED_FEATURE sent{};
  sent.coordref = ref;
  ASSERT_EQ(MUB_comp_feature_alloc_by_size(&sent, 0, read.data_size), 0);
  std::memcpy(sent.data, read.data, size_t(read.data_size));
  sent.data_size = read.data_size;
  ASSERT_EQ(MUB_feature_uncompress(1, &sent, nullptr), 0);
  std::vector<uint8_t> out;
  EXPECT_TRUE(db_sdo_cad_shape_binary(&sent, &sent, false, &out));
  EXPECT_EQ(out, binary);
  MUB_comp_feature_free(&read);
  MUB_comp_feature_free(&sent);
}

// The shapes the reader builds keep the vertex order of its binary, so that the curved
// binary it kept is taken back for them: lines, compound rings, round holes, registered
// layers' trusted rings and verified ones.
TEST_F(OraSdoShapeTest, TheCurvesOfEveryReadShapeAreTakenBack) {
  struct Case {
    const char* what;
    int32_t gtype;
    std::vector<int32_t> elements;
    std::vector<double> ordinates;
  } cases[] = {
      {"a compound line", 2002, {1, 4, 2, 1, 2, 1, 3, 2, 2}, {-3, 0, 1, 0, 0, 1, -1, 0}},
      {"two lines, the second of two arcs", 2006, {1, 2, 1, 5, 2, 2}, {9, 9, 8, 8, 1, 0, 0, 1, -1, 0, -2, -1, -3, 0}},
      {"a square with a round hole", 2003, {1, 1003, 1, 11, 2005, 1, 11, 2, 2},
       {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 3, 2, 2, 1, 1, 2, 2, 3, 3, 2}},
      {"a disc beside a square", 2007, {1, 1005, 1, 1, 2, 2, 11, 1003, 1},
       {1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 5, 5, 6, 5, 6, 6, 5, 6, 5, 5}},
  };
  for (const Case& c : cases) {
    for (const bool registered : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (registered ? ", registered" : ", unregistered"));
      SdoShapeOptions o;
      o.registered = registered;
      int32_t curved = 0;
      Record r = make_record(c.gtype, c.elements, c.ordinates);
      ASSERT_EQ(to_shape(r.get(), o, &curved), 0);
      ASSERT_GT(curved, 0);
      COMPRESSED_FEATURE f{};
      f.coordref = ref;
      ASSERT_EQ(MUB_comp_feature_alloc2(&f, shape), 0);
      ASSERT_EQ(KxsShapeMemcpy(&f, shape), 0);
      ASSERT_EQ(db_sdo_copy_cad_to_feature(&f, buffer, curved), 0);
      std::vector<uint8_t> out;
      EXPECT_TRUE(db_sdo_cad_shape_binary(&f, &f, false, &out));
      EXPECT_EQ(out, std::vector<uint8_t>(buffer, buffer + curved));
      MUB_comp_feature_free(&f);
    }
  }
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
