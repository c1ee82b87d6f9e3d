// ST_Geometry layers over the scripted client: the type's release read from its type
// text, and a layer's grid sizes and coordinate reference from its column's index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layers/ora_stgeom_layer.h"
#include "stream/ora_type_map.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

const char* kRelease =
    "select text from ALL_TYPE_VERSIONS where owner = 'VYR' and type_name = upper(:type_name) and text like "
    "'%C_Type_Release%'";
const char* kIndexGrid =
    "select a.grid.grid1, a.grid.grid2, a.grid.grid3, a.srid from VYR.st_geometry_index a where a.owner = :owner "
    "and a.table_name = :table_name";
const char* kSpref =
    "SELECT sr_name,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,min_x,max_x,min_y,max_y,min_z,max_z,"
    "min_m,max_m,cs_name,cs_type,organization,org_coordsys_id,definition,description,cs_id FROM "
    "VYR.st_spatial_references WHERE srid = :srid_in";

class OraStgeomLayerTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.st_release_read = 1;
    inst.st_owner = u"VYR";
    ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, LAYER_COORDREF_TEXT_BYTES), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(layer.coordref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
    layer.coordref->srid = 12;
    layer.coordref->object_flags = 5;
    std::strcpy(layer.coordref->description, "PROJCS[\"old\"]");
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    layer.gsize1 = 250;
  }
  void TearDown() override {
    db_coordref_free_with_text(layer.coordref);
    OraInstanceTest::TearDown();
  }
  void script_release() {
    script.expect(kRelease);
    script.binds({":type_name 1/22=ST_GEOMETRY"});
  }
  void script_index_grid() {
    script.expect(kIndexGrid);
    script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS"});
  }
  // The layer's reference as the set-up made it.
  void expect_reference_unchanged() {
    EXPECT_EQ(layer.coordref->falsex, -400);
    EXPECT_EQ(layer.coordref->xyunits, 1e9);
    EXPECT_EQ(layer.coordref->object_flags, 5);
    EXPECT_STREQ(layer.coordref->description, "PROJCS[\"old\"]");
  }
  QO_LAYER layer{};
};

// The release is the number after the one character that follows the word; below 1007
// marks the type for its upgrade step.
TEST_F(OraStgeomLayerTest, TheReleaseIsReadFromTheTypeText) {
  struct Case {
    const char* text;
    uint16_t release;
    bool old_flag;
  } cases[] = {
      {"  C_Type_Release 1006;", 1006, true},
      {"C_Type_Release 1007", 1007, false},
      {"C_Type_Release    1010 -- current", 1010, false},
      {"C_Type_Release : = 1006", 0, true},  // the colon stops the number at once
      {"C_Type_Release", 0, true},            // the line ends with the word
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    inst.st_owner.clear();
    inst.st_flags = k.old_flag ? 0 : kStgeomOldRelease;  // the read sets or clears it
    script_release();
    script.row({k.text});
    EXPECT_EQ(db_stgeom_get_release(&inst), 0);
    EXPECT_EQ(inst.st_release, k.release);
    EXPECT_EQ((inst.st_flags & kStgeomOldRelease) != 0, k.old_flag);
    EXPECT_EQ(inst.st_owner, u"VYR");
    EXPECT_EQ(db_stgeom_type_owner(&inst), u"VYR");
    EXPECT_EQ(script.faults(), "");
  }
}

TEST_F(OraStgeomLayerTest, ReleaseTextsThatHoldNoReleaseWord) {
  uint16_t release = 7;
  EXPECT_EQ(db_stgeom_parse_release("C_TYPE_RELEASE 1006", &release), QO_DB_IO_ERROR);  // the word's case counts
  EXPECT_EQ(db_stgeom_parse_release("C_Type_Release 65536", &release), QO_DB_IO_ERROR);
  EXPECT_EQ(release, 7);
  EXPECT_EQ(db_stgeom_parse_release("C_Type_Release 65535", &release), 0);
  EXPECT_EQ(release, 65535);
  EXPECT_EQ(db_stgeom_parse_release(nullptr, &release), QO_INVALID_POINTER);
}

// No type, or a read that fails: -1015 and no owner, so no later statement names a
// schema the type is not in.
TEST_F(OraStgeomLayerTest, WithoutTheTypeTheOwnerIsEmpty) {
  script_release();
  script.column("TEXT", SQLT_CHR, 128);
  EXPECT_EQ(db_stgeom_get_release(&inst), QO_TYPE_MISSING);
  EXPECT_EQ(inst.st_owner, u"");
  EXPECT_EQ(db_stgeom_type_owner(&inst), u"");
  EXPECT_EQ(script.faults(), "");

  // The query is described before its binds, so a failure there comes before them.
  inst.st_owner = u"VYR";
  script.expect(kRelease);
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(db_stgeom_get_release(&inst), QO_TYPE_MISSING);
  EXPECT_EQ(inst.st_owner, u"");
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_NE(log_text().find("db_stgeom_get_release OCI Execute error (942)."), std::string::npos) << log_text();
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStgeomLayerTest, TheIndexGivesTheReferenceOfItsSrid) {
  struct Case {
    const char* definition;
    const char* stored;
  } cases[] = {{"PROJCS[\"NAD_1983_UTM_Zone_10N\"]", "PROJCS[\"NAD_1983_UTM_Zone_10N\"]"},
               {nullptr, "UNKNOWN"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    script_index_grid();
    script.row({"1000", "0", "16000", "3"});
    script.expect(kSpref);
    script.binds({":srid_in 3/4=3"});
    script.row({"UTM10", "-5120900", "-9998100", "450445547.3910538", "-100000", "10000", "-1000", "1000", "0", "1",
                "0", "1", "0", "1", "0", "1", "NAD_1983_UTM_Zone_10N", "PROJECTED", "EPSG", "26910", k.definition,
                nullptr, "26910"});
    int32_t srid = 0;
    EXPECT_EQ(db_stgeom_get_sp_ref(&inst, &layer, &srid), 0);
    EXPECT_EQ(srid, 3);
    EXPECT_EQ(layer.gsize1, 1000);
    EXPECT_EQ(layer.gsize2, 0);
    EXPECT_EQ(layer.gsize3, 16000);
    const KxCoordRef* r = layer.coordref;
    EXPECT_EQ(r->falsex, -5120900);
    EXPECT_EQ(r->falsey, -9998100);
    EXPECT_DOUBLE_EQ(r->xyunits, 450445547.3910538);
    EXPECT_EQ(r->falsez, -100000);
    EXPECT_EQ(r->zunits, 10000);
    EXPECT_EQ(r->falsem, -1000);
    EXPECT_EQ(r->munits, 1000);
    EXPECT_EQ(r->xy_cluster_tol, 0);
    EXPECT_EQ(r->z_cluster_tol, 0);
    EXPECT_EQ(r->m_cluster_tol, 0);
    EXPECT_EQ(r->object_flags, 1);
    EXPECT_EQ(r->srid, 12);  // the layer's srid is not the index's
    EXPECT_STREQ(r->description, k.stored);
    EXPECT_EQ(script.faults(), "");
  }
}

// Without an index entry (no row, or a read that fails) the layer is left alone: -64,
// and no reference is read.
TEST_F(OraStgeomLayerTest, NoIndexEntryLeavesTheLayer) {
  for (bool failed : {false, true}) {
    SCOPED_TRACE(failed ? "failed read" : "no row");
    if (failed) {
      script.expect(kIndexGrid);
      script.fail(942, "ORA-00942: table or view does not exist");
    } else {
      script_index_grid();
      script.column("GRID1", SQLT_NUM, 22);
    }
    int32_t srid = -7;
    EXPECT_EQ(db_stgeom_get_sp_ref(&inst, &layer, &srid), QO_INDEX_NOEXIST);
    EXPECT_EQ(srid, -7);
    EXPECT_EQ(layer.gsize1, 250);
    expect_reference_unchanged();
    EXPECT_EQ(script.statements().find("st_spatial_references"), std::string::npos);
    EXPECT_EQ(script.faults(), "");
  }
}

// The index names an srid ST_SPATIAL_REFERENCES does not hold: -51 with the Oracle code
// kept, and the reference not touched.
TEST_F(OraStgeomLayerTest, AMissingReferenceRowIsAFailure) {
  script_index_grid();
  script.row({"1000", "0", "0", "44"});
  script.expect(kSpref);
  script.binds({":srid_in 3/4=44"});
  script.column("SR_NAME", SQLT_CHR, 128);
  int32_t srid = 0;
  EXPECT_EQ(db_stgeom_get_sp_ref(&inst, &layer, &srid), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1403);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-01403: no data found");
  expect_reference_unchanged();
  EXPECT_EQ(script.faults(), "");

  script_index_grid();
  script.row({"1000", "0", "0", "44"});
  script.expect(kSpref);
  script.fail(1722, "ORA-01722: invalid number");
  EXPECT_EQ(db_stgeom_get_sp_ref(&inst, &layer, &srid), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1722);
  expect_reference_unchanged();
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
