// An ST_Geometry column's extent over the scripted client: only the aggregates that are
// not NULL are written, and names that are no identifiers never reach the text.
#include <gtest/gtest.h>

#include <string>

#include "layers/ora_stgeom_extent.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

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

const char* kLayerExtent =
    "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
    "MAX(a.SHAPE.maxz), MIN(a.SHAPE.minm), MAX(a.SHAPE.maxm) FROM GIS.ROADS a WHERE a.SHAPE.entity != 0 and "
    "a.SHAPE.numpts != 0";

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
  script.row({"-10", "-20", "30", "40", nullptr, nullptr, "2", "9"});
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
  script.binds({":wanted_layer_id 3/4=12", ":new_minx 4/8=-10", ":new_miny 4/8=-20", ":new_maxx 4/8=30",
                ":new_maxy 4/8=40", ":new_minz 4/8=<null>", ":new_minm 4/8=2", ":new_maxz 4/8=<null>",
                ":new_maxm 4/8=9", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(db_stgeom_get_extents(&inst, &layer), 0);
  EXPECT_EQ(layer.minx, -10);
  EXPECT_EQ(layer.maxy, 40);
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
  EXPECT_EQ(script.statements().find("update_layer_extent"), std::string::npos);
  EXPECT_EQ(log_text().find("Fetch Error"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
