// An ST_Geometry column's extent over the scripted client: only the aggregates that are
// not NULL are written, and names that are no identifiers never reach the text.
#include <gtest/gtest.h>

#include <string>

#include "layers/ora_stgeom_extent.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/layer.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
// Declared by hand, so the signature must be kept equal to the definition it links to; the layer
// fixture below installs the result as the instance's backend.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// A shape without points still counts here when its length is not 0; it is left out only when both
// are 0. The z pair comes before the m pair, an order the caller's array does not share.
const char* kExtent =
    "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
    "MAX(a.SHAPE.maxz), MIN(a.SHAPE.minm), MAX(a.SHAPE.maxm) FROM GIS.ROADS a WHERE a.SHAPE.entity != 0 AND "
    "(a.SHAPE.numpts != 0 OR (a.SHAPE.numpts = 0 AND a.SHAPE.len != 0))";

using OraStgeomExtentTest = vyr::ora::testing::OraInstanceTest;

TEST_F(OraStgeomExtentTest, OnlyTheAggregatesThatAreThereAreWritten) {
  script.expect(kExtent);
  // z values but no measures: the m range stays the caller's.
  script.row({"-10", "-20", "30", "40", "1", "5", nullptr, nullptr});
  // The starting values 7 and 9 do not occur in the scripted row, so an element that was not
  // written can be told from one that was.
  double env[4] = {7, 7, 7, 7}, zm[4] = {9, 9, 9, 9};
  EXPECT_EQ(db_stgeom_get_spatial_extent(&inst, u"GIS", u"ROADS", u"SHAPE", env, zm), 0);
  EXPECT_EQ(env[0], -10);
  EXPECT_EQ(env[1], -20);
  EXPECT_EQ(env[2], 30);
  EXPECT_EQ(env[3], 40);
  // The array runs minz, minm, maxz, maxm while the query returns minz, maxz, minm, maxm: the
  // sixth column, 5, therefore lands in zm[2], and the two NULL measures leave zm[1] and zm[3] at
  // 9.
  EXPECT_EQ(zm[0], 1);  // minz
  EXPECT_EQ(zm[1], 9);  // minm
  EXPECT_EQ(zm[2], 5);  // maxz
  EXPECT_EQ(zm[3], 9);  // maxm
  EXPECT_EQ(script.faults(), "");

  script.expect(kExtent);
  // 904 is Oracle's invalid identifier, reported as a missing column.
  script.fail(904, "ORA-00904: \"A\".\"SHAPE\".\"ENTITY\": invalid identifier");
  EXPECT_EQ(db_stgeom_get_spatial_extent(&inst, u"GIS", u"ROADS", u"SHAPE", env, zm), QO_COLUMN_NOEXIST);
  // Still the value from the first call: a failed query writes nothing to the caller's arrays.
  EXPECT_EQ(env[0], -10);
  EXPECT_EQ(script.faults(), "");

  // Comparing the whole statement log before and after shows that the refused name caused no
  // statement at all.
  const std::string sent = script.statements();
  EXPECT_NE(db_stgeom_get_spatial_extent(&inst, u"GIS", u"ROADS", u"SHAPE) --", env, zm), 0);
  EXPECT_EQ(script.statements(), sent);
}

// Unlike kExtent, this filter asks for numpts != 0 without exception, so a shape with a length but
// no points does not count towards a layer's extent.
const char* kLayerExtent =
    "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
    "MAX(a.SHAPE.maxz), MIN(a.SHAPE.minm), MAX(a.SHAPE.maxm) FROM GIS.ROADS a WHERE a.SHAPE.entity != 0 and "
    "a.SHAPE.numpts != 0";

// The layer is both a record of the fixture's and an entry in the instance's layer cache. The
// session user GIS owns the table, while the package is called in the schema VYR.
class OraStgeomLayerExtentTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    layer.layer_id = 12;
    layer.eflags = QO_STORAGE_STGEOM_TYPE | 0x2;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    layer.minx = 0, layer.miny = 0, layer.maxx = 1, layer.maxy = 1;
    // The z range is inverted, minimum 1 above maximum 0, and so stands for no range; the m range
    // 7 to 8 is a real one that the test can see change.
    layer.minz = 1, layer.maxz = 0, layer.minm = 7, layer.maxm = 8;
    ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &layer, &cached, LAYER_STORE_ADD), 0);
  }
  void TearDown() override {
    db_coordref_free_with_text(layer.coordref);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  QO_LAYER layer{};
};

// The values' extent goes into the record and on to the stored one; an aggregate that is
// NULL (no z values here) keeps the record's own range, which the update writes as NULL.
TEST_F(OraStgeomLayerExtentTest, TheValuesExtentWidensTheLayers) {
  script.expect(kLayerExtent);
  // z is NULL and m runs from 2 to 9, so one call covers both an aggregate that is kept out and
  // one that is taken over.
  script.row({"-10", "-20", "30", "40", nullptr, nullptr, "2", "9"});
  // The expected text must match to the space, hence the uneven gaps. The loop follows the order
  // of the package's arguments, minz, minm, maxz, maxm, not that of the query's columns.
  std::string declare = "DECLARE layer_id  VYR.layers_util.layer_id_t; ";
  for (const char* b : {"minx", "miny", "maxx", "maxy", "minz", "minm", "maxz", "maxm"})
    declare += std::string(b) + "      VYR.layers." + b + "%TYPE; ";
  script.expect((declare +
                 "BEGIN /* Wendal plsql */ layer_id := :wanted_layer_id; minx := :new_minx; miny := :new_miny; maxx := "
                 ":new_maxx; maxy := :new_maxy; minz := :new_minz; minm := :new_minm; maxz := :new_maxz; maxm := "
                 ":new_maxm; VYR.layers_util.update_layer_extent (layer_id, minx, miny, maxx, maxy, minz, minm, maxz, "
                 "maxm); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
                 ":error_string := SQLERRM; END;")
                    .c_str());
  // Both z binds are null because the record still holds its inverted range of 1 to 0, while the m
  // binds carry the 2 and 9 just read.
  script.binds({":wanted_layer_id 3/4=12", ":new_minx 4/8=-10", ":new_miny 4/8=-20", ":new_maxx 4/8=30",
                ":new_maxy 4/8=40", ":new_minz 4/8=<null>", ":new_minm 4/8=2", ":new_maxz 4/8=<null>",
                ":new_maxm 4/8=9", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(db_stgeom_get_extents(&inst, &layer), 0);
  EXPECT_EQ(layer.minx, -10);
  EXPECT_EQ(layer.maxy, 40);
  // The null went only into the update; the record in memory keeps 1 and 0.
  EXPECT_EQ(layer.minz, 1);
  EXPECT_EQ(layer.maxz, 0);
  EXPECT_EQ(layer.minm, 2);
  EXPECT_EQ(layer.maxm, 9);
  EXPECT_EQ(script.faults(), "");
}

// A column without the attributes: -38, the layer's extent untouched and nothing written.
TEST_F(OraStgeomLayerExtentTest, AnUnknownAttributeLeavesTheLayer) {
  script.expect(kLayerExtent);
  script.fail(904, "ORA-00904: \"A\".\"SHAPE\".\"NUMPTS\": invalid identifier");
  EXPECT_EQ(db_stgeom_get_extents(&inst, &layer), QO_COLUMN_NOEXIST);
  EXPECT_EQ(layer.minx, 0);
  EXPECT_EQ(layer.maxm, 8);
  // The failure ends the call before the update block, so the stored extent is not touched either.
  EXPECT_EQ(script.statements().find("update_layer_extent"), std::string::npos);
  // A missing attribute is an answer to the caller, not something to log as a fetch error.
  EXPECT_EQ(log_text().find("Fetch Error"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

class OraStgeomGridTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  }
  void TearDown() override {
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  // Only the xy units differ between tests. ASSERT_EQ returns from this helper alone, so a failure
  // is recorded but the calling test goes on.
  void units(double xyunits) { ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, xyunits, 0, 1, 0, 1), 0); }
  int grids(int32_t flags, int64_t count, const double extent[4]) {
    // Presetting -1 makes sure that a size of 0 in a test was written by the call and not left
    // over.
    g[0] = g[1] = g[2] = -1;
    return db_stgeom_calculate_grid_sizes(&inst, u"GIS", u"ROADS", u"SHAPE", extent, ref, flags, count, &g[0], &g[1],
                                          &g[2]);
  }
  KxCoordRef* ref = nullptr;
  double g[3] = {};
};

// One row of four bounds for each shape that is not NULL, which is what the estimator is fed.
const char* kPerValue =
    "SELECT b.SHAPE.minx,b.SHAPE.miny,b.SHAPE.maxx,b.SHAPE.maxy FROM GIS.ROADS b WHERE b.SHAPE IS NOT NULL";

// Points spread evenly: sqrt(area / count), kept at 256 system units or more.
TEST_F(OraStgeomGridTest, EvenlySpreadPointsGetOneLevel) {
  const double extent[4] = {0, 0, 1000, 1000};
  units(1000);
  EXPECT_EQ(grids(0x1, 10000, extent), 0);
  // The area 1000 x 1000 over 10000 points is 100 per point, and its square root is 10. At 1000
  // units that is 10000 system units, well above 256, so the single level stands.
  EXPECT_EQ(g[0], 10);
  EXPECT_EQ(g[1], 0);
  EXPECT_EQ(g[2], 0);
  // The width is 5 - 5 = 0, so there is no area to divide: the call succeeds with a size of 0 and
  // asks the database nothing.
  const double empty[4] = {5, 5, 5, 9};
  EXPECT_EQ(grids(0x1, 10000, empty), 0);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(script.statements(), "") << "nothing asked";
}

// Too fine a level, a count of 0 and shapes other than points go to the estimator, which
// sees every value's envelope; no value at all is -47.
TEST_F(OraStgeomGridTest, TheEstimatorDecidesOtherwise) {
  const double extent[4] = {0, 0, 1000, 1000};
  const double envelopes[3][4] = {{0, 0, 10, 10}, {100, 100, 130, 120}, {500, 500, 505, 560}};
  // With 1 unit the same cell size of 10 is only 10 system units, below 256, so the shortcut is
  // not taken even for points.
  units(1);
  // The expected sizes come from the estimator itself, given the same envelopes as the scripted
  // rows. The test thus checks that every row reaches it, not the formula it uses.
  MUB_LAYER_GRID* expected = nullptr;
  ASSERT_EQ(MUB_LayerGrid_create_from_coordref(ref, &expected), 0);
  for (const auto& e : envelopes) ASSERT_EQ(MUB_LayerGrid_apply_envelope(expected, e[0], e[1], e[2], e[3]), 0);
  double want[3] = {};
  ASSERT_EQ(MUB_LayerGrid_get_grid_sizes(expected, &want[0], &want[1], &want[2]), 0);
  MUB_LayerGrid_free(expected);
  // If the estimator gave 0 for these envelopes, the comparisons below would prove nothing.
  ASSERT_GT(want[0], 0) << "the envelopes give the estimator something to size";
  // 10000 gives the level that is too fine; 0 has no points to divide the area by.
  for (int64_t count : {int64_t(10000), int64_t(0)}) {
    SCOPED_TRACE(count);
    script.expect(kPerValue);
    script.row({"0", "0", "10", "10"});
    script.row({"100", "100", "130", "120"});
    script.row({"500", "500", "505", "560"});
    EXPECT_EQ(grids(0x1, count, extent), 0);
    EXPECT_EQ(g[0], want[0]);
    EXPECT_EQ(g[1], want[1]);
    EXPECT_EQ(g[2], want[2]);
    EXPECT_EQ(script.faults(), "");
  }
  script.expect(kPerValue);
  // The column is described although no row follows, so the query runs normally and simply finds
  // no value.
  script.column("MINX", SQLT_NUM, 22);
  EXPECT_EQ(grids(0x4, 10, extent), QO_NO_SPATIAL_COLUMN);
  EXPECT_EQ(script.faults(), "");
  // One envelope of the whole column.
  script.expect(
      "SELECT MIN(b.SHAPE.minx),MIN(b.SHAPE.miny),MAX(b.SHAPE.maxx),MAX(b.SHAPE.maxy) FROM GIS.ROADS b WHERE b.SHAPE "
      "IS NOT NULL");
  // This is the union of the three envelopes above, 0 to 505 and 0 to 560. Adding 0x2 to the flags
  // has the database build it, so one row arrives instead of one per shape.
  script.row({"0", "0", "505", "560"});
  EXPECT_EQ(grids(0x4 | 0x2, 10, extent), 0);
  EXPECT_GT(g[0], 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
