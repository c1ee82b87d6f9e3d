// Oracle Spatial metadata rows with their DIMINFO collection over the scripted client:
// the read by release and owner, what counts as no metadata, the insert's placeholders
// by dimension count and release, the replace and the measure test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_sdo_metadata.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

const char* kDims = "MDSYS.SDO_DIM_ELEMENT('X', -400, 1e9, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -400, 1e9, 0.5), "
                    "MDSYS.SDO_DIM_ELEMENT('M', -100000, NULL, 0.001)";
const char* kUserSelect =
    "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
    "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
const char* kDelete =
    "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name";

class OraSdoMetadataTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    live = script.objects_live();
  }
  void TearDown() override {
    EXPECT_EQ(script.objects_live(), live) << "a DIMINFO collection left";
    OraInstanceTest::TearDown();
  }
  OraSdoMetadata three_dims(int32_t count, int32_t srid) {
    OraSdoMetadata m{};
    vyr::core::wcopy(m.table, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(m.column, QO_LAYER_NAME_LEN, u"SHAPE");
    const char16_t* names[] = {u"X", u"Y", u"Z", u"M"};
    for (int32_t i = 0; i < count; ++i) {
      vyr::core::wcopy(m.dims[i].name, kSdoDimNameLen, names[i]);
      m.dims[i].lower = -400 - i;
      m.dims[i].upper = 1000 + i;
      m.dims[i].tolerance = 0.5;
    }
    m.count = count;
    m.srid = srid;
    return m;
  }
  int live = 0;
};

// The read: the current user's rows without an owner condition, another owner's through
// ALL_SDO_GEOM_METADATA with the owner bound without its quotes (the names bound as
// given, for the statement upper-cases them), no srid before release 8
// and the private table before 7; a NULL srid reads 0; no row and a missing metadata view
// are "no metadata", another failure is the caller's to see; a missing SDO_DIM_ARRAY type
// runs nothing.
TEST_F(OraSdoMetadataTest, ReadByReleaseAndOwner) {
  struct Case {
    const char* what;
    const char16_t* owner;
    int32_t release;
    const char* sql;  // null: no statement
    std::vector<std::string> binds;
    const char* srid;     // the row's srid; null NULL
    int ora;              // the execution fails with it
    bool no_row;
    bool type_missing;
    int rc;
    int32_t want_srid, want_count;
  } cases[] = {
      {"own table, NULL srid", u"gis", 16, kUserSelect, {":table_name 5/12=roads", ":column_name 5/12=shape"},
       nullptr, 0, false, false, 0, 0, 3},
      {"another owner", u"\"Maps\"", 16,
       "SELECT table_name,column_name,diminfo ,srid FROM ALL_SDO_GEOM_METADATA             WHERE OWNER = "
       "UPPER(:owner_name) AND TABLE_NAME = UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)",
       {":owner_name 5/10=Maps", ":table_name 5/12=roads", ":column_name 5/12=shape"}, "8307", 0, false, false, 0,
       8307, 3},
      {"8.1.6 reads no srid", nullptr, 7,
       "SELECT table_name,column_name,diminfo   FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
       "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)",
       {":table_name 5/12=roads", ":column_name 5/12=shape"}, nullptr, 0, false, false, 0, 0, 3},
      {"before 8.1.6 the private table", u"GIS", 6,
       "SELECT table_name,column_name,diminfo   FROM SDO_GEOM_METADATA             WHERE TABLE_NAME = "
       "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)",
       {":table_name 5/12=roads", ":column_name 5/12=shape"}, nullptr, 0, false, false, 0, 0, 3},
      {"no row", u"GIS", 16, kUserSelect, {":table_name 5/12=roads", ":column_name 5/12=shape"}, nullptr, 0, true,
       false, QO_NO_METADATA, 0, 0},
      {"no metadata view", u"GIS", 16, kUserSelect, {":table_name 5/12=roads", ":column_name 5/12=shape"}, nullptr,
       942, false, false, QO_NO_METADATA, 0, 0},
      {"a lost connection is no absent row", u"GIS", 16, kUserSelect,
       {":table_name 5/12=roads", ":column_name 5/12=shape"}, nullptr, 3113, false, false, QO_DB_CONNECTION_LOST, 0,
       0},
      {"no SDO_DIM_ARRAY type", u"GIS", 16, nullptr, {}, nullptr, 0, false, true, QO_DB_IO_ERROR, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.type_missing) script.type_fails_next("MDSYS.SDO_DIM_ARRAY", 4043, "object SDO_DIM_ARRAY does not exist");
    if (c.sql) {
      script.expect(c.sql);
      script.binds(c.binds);
      if (c.ora) script.fail(c.ora, "refused");
      else if (!c.no_row) script.row({"ROADS", "SHAPE", kDims, c.srid});
    }
    OraSdoMetadata m;
    m.srid = -7;
    EXPECT_EQ(db_sqltype_select_sdo_geom_metadata(&inst, c.owner, u"roads", u"shape", c.release, &m), c.rc);
    EXPECT_EQ(m.srid, c.want_srid);
    EXPECT_EQ(m.count, c.want_count);
    if (c.rc == 0) {
      EXPECT_EQ(std::u16string(m.table), u"ROADS");
      EXPECT_EQ(std::u16string(m.owner), c.owner ? c.owner : u"");
      EXPECT_EQ(std::u16string(m.dims[1].name), u"Y");
      EXPECT_EQ(m.dims[0].lower, -400);
      EXPECT_EQ(m.dims[1].upper, 1e9);
      EXPECT_EQ(m.dims[2].upper, 0);  // NULL
      EXPECT_EQ(m.dims[2].tolerance, 0.001);
    }
    script.reset();
  }
}

// The insert: two dimensions make the two-element text, each further dimension one
// element more (fourteen placeholders with three dimensions and no srid column, fifteen
// with it), an srid of 0 bound as NULL; a dimension count no SDO_DIM_ARRAY holds runs
// nothing.
TEST_F(OraSdoMetadataTest, InsertPlaceholdersByDimensionsAndRelease) {
  struct Case {
    const char* what;
    int32_t count, srid, release;
    const char* sql;
    std::vector<std::string> binds;
    int rc;
  } cases[] = {
      {"two dimensions, srid 0 as NULL", 2, 0, 16,
       "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
       "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))",
       {"#1 5/12=ROADS", "#2 5/12=SHAPE", "#3 3/4=<null>", "#4 5/4=X", "#5 4/8=-400", "#6 4/8=1000", "#7 4/8=0.5",
        "#8 5/4=Y", "#9 4/8=-401", "#10 4/8=1001", "#11 4/8=0.5"},
       0},
      {"three dimensions on 8.1.6", 3, 4326, 7,
       "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,diminfo) VALUES "
       "(:1,:2,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:3,:4,:5,:6),MDSYS.SDO_DIM_ELEMENT(:7,:8,:9,:10) "
       ",MDSYS.SDO_DIM_ELEMENT(:11,:12,:13,:14)))",
       {"#1 5/12=ROADS", "#2 5/12=SHAPE", "#3 5/4=X", "#4 4/8=-400", "#5 4/8=1000", "#6 4/8=0.5", "#7 5/4=Y",
        "#8 4/8=-401", "#9 4/8=1001", "#10 4/8=0.5", "#11 5/4=Z", "#12 4/8=-402", "#13 4/8=1002", "#14 4/8=0.5"},
       0},
      {"three dimensions with the srid", 3, 4326, 16,
       "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
       "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11) "
       ",MDSYS.SDO_DIM_ELEMENT(:12,:13,:14,:15)))",
       {"#1 5/12=ROADS", "#2 5/12=SHAPE", "#3 3/4=4326", "#4 5/4=X", "#5 4/8=-400", "#6 4/8=1000", "#7 4/8=0.5",
        "#8 5/4=Y", "#9 4/8=-401", "#10 4/8=1001", "#11 4/8=0.5", "#12 5/4=Z", "#13 4/8=-402", "#14 4/8=1002",
        "#15 4/8=0.5"},
       0},
      {"one dimension", 1, 0, 16, nullptr, {}, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sql) {
      script.expect(c.sql);
      script.binds(c.binds);
      script.row_count(1);
    }
    const OraSdoMetadata m = three_dims(c.count, c.srid);
    EXPECT_EQ(db_sqltype_insert_sdo_geom_metadata(&inst, &m, c.release), c.rc);
    EXPECT_EQ(script.transactions(), "");  // the caller commits
    script.reset();
  }
}

// The replace deletes, then inserts; a delete Oracle refuses is answered and inserts
// nothing, while a missing metadata view is no refusal.
TEST_F(OraSdoMetadataTest, ReplaceDeletesFirst) {
  const OraSdoMetadata m = three_dims(2, 0);
  script.expect(kDelete);
  script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(db_sqltype_replace_sdo_geom_metadata(&inst, &m, 16), 1031);
  script.reset();

  script.expect(kDelete);
  script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
  script.row_count(1);
  script.expect(
      "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
      "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))");
  script.binds({"#1 5/12=ROADS", "#2 5/12=SHAPE", "#3 3/4=<null>", "#4 5/4=X", "#5 4/8=-400", "#6 4/8=1000",
                "#7 4/8=0.5", "#8 5/4=Y", "#9 4/8=-401", "#10 4/8=1001", "#11 4/8=0.5"});
  script.row_count(1);
  EXPECT_EQ(db_sqltype_replace_sdo_geom_metadata(&inst, &m, 16), 0);
}

// The measured SDO_GTYPEs answer 1 without a read; otherwise the third dimension's name
// decides, and a column without metadata has none.
TEST_F(OraSdoMetadataTest, ThirdDimensionIsMeasure) {
  const char* kRelease = "BEGIN /* Wendal plsql */ dbms_utility.db_version (:version,:compatibility); END;";
  struct Case {
    int32_t gtype;
    const char* dims;  // null: no read; "": no row
    int want;
  } cases[] = {{3302, nullptr, 1},
               {3002, kDims, 1},
               {3002, "MDSYS.SDO_DIM_ELEMENT('X', 0, 1, 1), MDSYS.SDO_DIM_ELEMENT('Y', 0, 1, 1), "
                      "MDSYS.SDO_DIM_ELEMENT('Z', 0, 1, 1)",
                0},
               {3001, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gtype);
    if (c.dims) {
      script.expect(kRelease);
      script.binds({":version 5/64=", ":compatibility 5/64="});
      script.output(":version", "19.0.0.0.0");
      script.output(":compatibility", "19.0.0");
      script.row_count(1);
      script.expect(kUserSelect);
      script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
      if (*c.dims) script.row({"ROADS", "SHAPE", c.dims, nullptr});
    }
    EXPECT_EQ(db_sdo_third_dim_is_measure(&inst, u"GIS", u"ROADS", u"SHAPE", c.gtype), c.want);
    script.reset();
  }
}

}  // namespace
