// The ST_Geometry column catalogue over the scripted client: a column's listed srid and
// properties, and listing a column with its names folded as the lookup folds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_stgeom_columns.h"
#include "layers/ora_stgeom_layer.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

const char* kLookup =
    "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
    "upper(:table_name) and column_name = upper(:spatial_column)";
const char* kRegister =
    "DECLARE ret INTEGER; BEGIN /* Wendal plsql */ ret := VYR.st_type_util.QO_SUCCESS; ret := "
    "VYR.st_geom_cols_util.select_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); IF ret = "
    "VYR.st_type_util.ST_TABLE_NOEXIST THEN "
    "VYR.st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); COMMIT; END "
    "IF; :sql_code := VYR.st_type_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string "
    ":= SQLERRM; END;";

class OraStgeomColumnsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.st_release_read = 1;
    inst.st_owner = u"VYR";
  }
};

// The owner's quotes go; the names are bound as given and upper-cased by the query.
TEST_F(OraStgeomColumnsTest, AColumnsSridAndProperties) {
  struct Case {
    const char* name;
    const char16_t* owner;
    std::vector<std::string> binds;
    std::vector<const char*> row;  // empty: not listed
    int32_t srid, properties;
  } cases[] = {
      {"listed, quoted owner",
       u"\"gis\"",
       {":owner_name 1/6=gis", ":table_name 1/10=roads", ":spatial_column 1/10=shape"},
       {"3", "1002"},
       3,
       1002},
      {"listed without properties",
       u"GIS",
       {":owner_name 1/6=GIS", ":table_name 1/10=roads", ":spatial_column 1/10=shape"},
       {"300001", nullptr},
       300001,
       0},
      {"not listed",
       u"GIS",
       {":owner_name 1/6=GIS", ":table_name 1/10=roads", ":spatial_column 1/10=shape"},
       {},
       kStgeomColumnNotListed,
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    script.expect(kLookup);
    script.binds(k.binds);
    if (k.row.empty()) script.column("SRID", SQLT_NUM, 22);
    else script.row(k.row);
    int32_t srid = 5, properties = 7;
    EXPECT_EQ(db_stgeom_get_column_properties(&inst, k.owner, u"roads", u"shape", &srid, &properties), 0);
    EXPECT_EQ(srid, k.srid);
    EXPECT_EQ(properties, k.properties);
    EXPECT_EQ(script.faults(), "");
  }
}

TEST_F(OraStgeomColumnsTest, AFailedLookupAndAMissingType) {
  script.expect(kLookup);
  script.fail(942, "ORA-00942: table or view does not exist");
  int32_t srid = 5, properties = 7;
  EXPECT_EQ(db_stgeom_get_column_properties(&inst, u"GIS", u"ROADS", u"SHAPE", &srid, &properties), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_NE(log_text().find("db_stgeom_get_srid() OCI bind error (942)."), std::string::npos) << log_text();
  EXPECT_EQ(srid, 5);
  EXPECT_EQ(script.faults(), "");

  // Without the type there is no catalogue to ask.
  inst.st_owner.clear();
  const std::string sent = script.statements();
  EXPECT_EQ(db_stgeom_get_column_properties(&inst, u"GIS", u"ROADS", u"SHAPE", &srid, &properties), QO_TYPE_MISSING);
  EXPECT_EQ(db_stgeom_register_column(&inst, u"GIS", u"ROADS", u"SHAPE", 3, 1002), QO_TYPE_MISSING);
  EXPECT_EQ(script.statements(), sent);
}

// The names go folded, the way the lookup compares them, so a column listed in lower
// case is found again.
TEST_F(OraStgeomColumnsTest, RegisteringFoldsTheNames) {
  struct Case {
    const char16_t *owner, *table, *column;
  } cases[] = {{u"gis", u"roads", u"shape"}, {u"\"gis\"", u"Roads", u"SHAPE"}, {u"GIS", u"ROADS", u"Shape"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(vyr::core::narrow(k.owner));
    script.expect(kRegister);
    script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE",
                  ":geom_type 1/22=ST_GEOMETRY", ":properties 3/4=1003", ":srid 3/4=300002", ":sql_code 3/8=<null>",
                  ":error_string 1/1024=<null>"});
    script.output(":sql_code", "0");
    EXPECT_EQ(db_stgeom_register_column(&inst, k.owner, k.table, k.column, 300002, 1003), 0);
    EXPECT_EQ(script.faults(), "");
  }
}

// The package's refusal is -51 with its own code and text: no mapping of its codes.
TEST_F(OraStgeomColumnsTest, ARefusedRegistration) {
  script.expect(kRegister);
  script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE",
                ":geom_type 1/22=ST_GEOMETRY", ":properties 3/4=1002", ":srid 3/4=3", ":sql_code 3/8=<null>",
                ":error_string 1/1024=<null>"});
  script.output(":sql_code", "-20001");
  script.output(":error_string", "ORA-20001: column GIS.ROADS.SHAPE has another srid");
  EXPECT_EQ(db_stgeom_register_column(&inst, u"GIS", u"ROADS", u"SHAPE", 3, 1002), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, -20001);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "ORA-20001: column GIS.ROADS.SHAPE has another srid");
  EXPECT_EQ(script.faults(), "");

  script.expect(kRegister);
  script.fail(6550, "ORA-06550: line 1, column 7: PLS-00201");
  EXPECT_EQ(db_stgeom_register_column(&inst, u"GIS", u"ROADS", u"SHAPE", 3, 1002), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_stgeom_register_column() OCI bind error (6550)."), std::string::npos) << log_text();
  script.discard();
}

}  // namespace
