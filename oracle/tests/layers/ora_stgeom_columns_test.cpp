// The ST_Geometry column catalogue over the scripted client: a column's listed srid and
// properties, and listing a column with its names folded as the lookup folds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_stgeom_columns.h"
#include "layers/ora_stgeom_layer.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

// upper() is applied to the binds and not to the stored columns, so this query finds only names
// stored in upper case. That is why registering has to fold the names before it stores them.
const char* kLookup =
    "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
    "upper(:table_name) and column_name = upper(:spatial_column)";
// The block asks select_gcol first and inserts only on ST_TABLE_NOEXIST, so registering a listed
// column again adds no second entry. The COMMIT sits inside the IF and runs only after an insert.
// The placeholders for the names, type, properties and srid appear twice, yet each is bound once,
// since a PL/SQL block binds by name.
const char* kRegister =
    "DECLARE ret INTEGER; BEGIN /* Wendal plsql */ ret := VYR.st_type_util.QO_SUCCESS; ret := "
    "VYR.st_geom_cols_util.select_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); IF ret = "
    "VYR.st_type_util.ST_TABLE_NOEXIST THEN "
    "VYR.st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); COMMIT; END "
    "IF; :sql_code := VYR.st_type_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string "
    ":= SQLERRM; END;";

// Gives the instance an owner for the ST_Geometry type. That owner prefixes the catalogue and its
// packages in the statements, and clearing it stands for a database without the type.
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
    // A null entry inside the row is a NULL column, which is different from an empty row: NULL
    // properties are answered as 0, while no row at all gives kStgeomColumnNotListed.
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
    // A column without a row makes the result empty. The call still returns 0, so a caller learns
    // that the column is not listed from the srid and not from the return code.
    if (k.row.empty()) script.column("SRID", SQLT_NUM, 22);
    else script.row(k.row);
    // Values that no case expects, so an output the function leaves unwritten shows up as 5 or 7.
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
  // The log line names db_stgeom_get_srid(), not the function called here, and carries Oracle's
  // code in brackets.
  EXPECT_NE(log_text().find("db_stgeom_get_srid() OCI bind error (942)."), std::string::npos) << log_text();
  // A failed lookup leaves the caller's srid alone, so it cannot be mistaken for a column that is
  // not listed.
  EXPECT_EQ(srid, 5);
  EXPECT_EQ(script.faults(), "");

  // Without the type there is no catalogue to ask.
  inst.st_owner.clear();
  // The log is compared before and after: both calls must return QO_TYPE_MISSING without sending
  // anything, since there is no owner to name in the statement.
  const std::string sent = script.statements();
  EXPECT_EQ(db_stgeom_get_column_properties(&inst, u"GIS", u"ROADS", u"SHAPE", &srid, &properties), QO_TYPE_MISSING);
  EXPECT_EQ(db_stgeom_register_column(&inst, u"GIS", u"ROADS", u"SHAPE", 3, 1002), QO_TYPE_MISSING);
  EXPECT_EQ(script.statements(), sent);
}

// The names go folded, the way the lookup compares them, so a column listed in lower
// case is found again.
TEST_F(OraStgeomColumnsTest, RegisteringFoldsTheNames) {
  // Three spellings of one column that must all give the same binds. For the second, the quotes go
  // first and then gis becomes GIS: three characters, 6 bytes.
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
  // The sign tells where an error came from: SQLCODE inside a block is negative, as -20001 here,
  // while an error of the OCI call itself is positive, as the 942 of the failed lookup.
  EXPECT_EQ(inst.common.xerr.dbms_code, -20001);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "ORA-20001: column GIS.ROADS.SHAPE has another srid");
  EXPECT_EQ(script.faults(), "");

  // Here the block never runs: the call itself fails with 6550, a PL/SQL compilation error, so
  // :sql_code says nothing. The caller gets the same QO_DB_IO_ERROR, and the log tells the two
  // failures apart.
  script.expect(kRegister);
  script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE",
                ":geom_type 1/22=ST_GEOMETRY", ":properties 3/4=1002", ":srid 3/4=3", ":sql_code 3/8=<null>",
                ":error_string 1/1024=<null>"});
  script.fail(6550, "ORA-06550: line 1, column 7: PLS-00201");
  EXPECT_EQ(db_stgeom_register_column(&inst, u"GIS", u"ROADS", u"SHAPE", 3, 1002), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_stgeom_register_column() OCI bind error (6550)."), std::string::npos) << log_text();
  script.discard();
}

const char* kAuthSrid = "SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in";
// Unlike kRegister, this block only asks and hands the package's answer back in :ret, leaving the
// decision to insert to the client. :ret is that answer, while :sql_code tells whether the block
// itself ran without an exception.
const char* kSelectGcol =
    "BEGIN /* Wendal plsql */ :ret := VYR.st_geom_cols_util.select_gcol(:owner,:table_name,:spatial_column,"
    ":geom_type,:properties,:srid); :sql_code := VYR.st_type_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code "
    ":= SQLCODE; :error_string := SQLERRM; END;";

// Adds a layer whose names are in lower case, so the upper-case binds in these tests show that the
// names are folded. Its reference points at row 41 and its layer id is 12, the two numbers to
// follow through the statements.
class OraStgeomLayerColumnTest : public OraStgeomColumnsTest {
 protected:
  void SetUp() override {
    OraStgeomColumnsTest::SetUp();
    // The reference is created together with a buffer for its text, so TearDown has to free it
    // with the matching db_coordref_free_with_text.
    ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, LAYER_COORDREF_TEXT_BYTES), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(layer.coordref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
    layer.coordref->srid = 41;
    layer.layer_id = 12;
    layer.eflags = QO_STORAGE_STGEOM_TYPE;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"gis");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"roads");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  }
  void TearDown() override {
    db_coordref_free_with_text(layer.coordref);
    OraStgeomColumnsTest::TearDown();
  }
  // Scripts the question whether the column is listed: 0 means that it is, -20002 that it is not.
  // Properties go in as 0 and the srid as -1 because the caller has neither yet.
  void script_select_gcol(const char* ret) {
    script.expect(kSelectGcol);
    script.binds({":ret 3/8=<null>", ":owner 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE",
                  ":geom_type 1/22=ST_GEOMETRY", ":properties 3/4=0", ":srid 3/4=-1", ":sql_code 3/8=<null>",
                  ":error_string 1/1024=<null>"});
    script.output(":ret", ret);
    script.output(":sql_code", "0");
  }
  QO_LAYER layer{};
};

// A recorded authority srid is the answer; -1 (or NULL) is not recorded: the ST srid is
// found for the reference and written on the layer's own row when no other layer shares it.
TEST_F(OraStgeomLayerColumnTest, TheLayersStSrid) {
  script.expect(kAuthSrid);
  script.binds({":srid_in 3/4=41"});
  script.row({"300"});
  int32_t srid = 0;
  EXPECT_EQ(db_stgeom_get_layer_srid(&inst, &layer, &srid), 0);
  EXPECT_EQ(srid, 300);
  EXPECT_EQ(script.faults(), "");

  script.expect(kAuthSrid);
  script.binds({":srid_in 3/4=41"});
  // The -1 leads to three more steps: the ST srid is looked up by the reference's values, the use
  // of row 41 by other layers is checked, and only then is the pair written to that row.
  script.row({"-1"});
  script.expect(
      "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
      ":xyunits AND z_offset = :falsez AND z_scale = :zunits AND m_offset = :falsem AND m_scale = :munits AND "
      "definition = :srtext ORDER BY srid DESC ");
  script.binds({":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":falsez 4/8=-1e+05",
                ":zunits 4/8=10000", ":falsem 4/8=-1e+05", ":munits 4/8=10000", ":srtext 1/14=UNKNOWN"});
  script.row({"2500"});
  // Looks for another layer on row 41 that is not of ST_Geometry storage: 67108864 is 0x4000000,
  // the flag of such layers. Layer 12 itself is excluded, and other ST_Geometry layers do not
  // count as sharing the row.
  script.expect(
      "select 1 FROM VYR.layers where srid = :lyr_srid and layer_id != :lyr_id and bitand(eflags,67108864) = 0");
  script.binds({":lyr_srid 3/4=41", ":lyr_id 3/4=12"});
  // No row comes back, so nobody else depends on row 41 and its authority pair may be changed in
  // place to 2500 and ST_GEOMETRY.
  script.column("1", SQLT_NUM, 22);
  script.expect(
      "DECLARE srid_in    VYR.layers_util.spref_srid_t; auth_srid_in  VYR.layers_util.spref_srid_t; auth_name_in  "
      "VYR.layers_util.spref_authname_t; BEGIN srid_in       := :srid; auth_srid_in  := :auth_srid; auth_name_in  := "
      ":auth_name; VYR.layers_util.update_spref_auth_srid (srid_in,auth_srid_in,auth_name_in); :sql_code := "
      "VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":srid 3/4=41", ":auth_srid 3/4=2500", ":auth_name 1/22=ST_GEOMETRY", ":sql_code 3/8=<null>",
                ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  EXPECT_EQ(db_stgeom_get_layer_srid(&inst, &layer, &srid), 0);
  EXPECT_EQ(srid, 2500);
  EXPECT_EQ(layer.coordref->srid, 41) << "the layer keeps its row";
  EXPECT_EQ(script.faults(), "");
}

// A row another layer of other storage shares stays as it is: the layer moves to a row
// of its own with the ST srid as its authority pair.
TEST_F(OraStgeomLayerColumnTest, ASharedRowIsLeftToTheOtherLayer) {
  script.expect(kAuthSrid);
  script.binds({":srid_in 3/4=41"});
  script.row({nullptr});
  script.expect(
      "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
      ":xyunits AND z_offset = :falsez AND z_scale = :zunits AND m_offset = :falsem AND m_scale = :munits AND "
      "definition = :srtext ORDER BY srid DESC ");
  script.binds({":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":falsez 4/8=-1e+05",
                ":zunits 4/8=10000", ":falsem 4/8=-1e+05", ":munits 4/8=10000", ":srtext 1/14=UNKNOWN"});
  script.row({"2500"});
  script.expect(
      "select 1 FROM VYR.layers where srid = :lyr_srid and layer_id != :lyr_id and bitand(eflags,67108864) = 0");
  script.binds({":lyr_srid 3/4=41", ":lyr_id 3/4=12"});
  // One row is enough to make row 41 shared. Writing the pair there would change the authority of
  // the other layer too, so a separate reference is searched for instead.
  script.row({"1"});
  script.expect(
      "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and "
      "falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and object_flags = "
      ":object_flags and auth_srid = :auth_srid and auth_name = :auth_name and NVL(xycluster_tol,0.0) = "
      ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol");
  script.binds({":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":falsez 4/8=-1e+05",
                ":zunits 4/8=10000", ":falsem 4/8=-1e+05", ":munits 4/8=10000",
                ":object_flags 3/4=" + std::to_string(layer.coordref->object_flags), ":auth_srid 3/4=2500",
                ":auth_name 1/22=ST_GEOMETRY", ":xycluster_tol 4/8=0", ":zcluster_tol 4/8=0", ":mcluster_tol 4/8=0"});
  script.row({"77"});
  script.expect(
      "BEGIN /* Wendal plsql */ VYR.layers_util.update_layer_srid (:layer_id,:srid); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  // Layer 12 is moved from row 41 to row 77, and the reference in memory follows with srid 77. The
  // srid answered to the caller is still the ST srid, 2500.
  script.binds({":layer_id 3/4=12", ":srid 3/4=77", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  int32_t srid = 0;
  EXPECT_EQ(db_stgeom_get_layer_srid(&inst, &layer, &srid), 0);
  EXPECT_EQ(srid, 2500);
  EXPECT_EQ(layer.coordref->srid, 77);
  EXPECT_EQ(script.statements().find("update_spref_auth_srid"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// A column the catalogue knows is left alone; an unknown one is listed with the ST srid
// its layer's spatial reference maps to, its names folded.
TEST_F(OraStgeomLayerColumnTest, AnAlteredColumnIsListedOnce) {
  // An answer of 0 ends the work after one statement, with neither a srid looked up nor an insert
  // sent.
  script_select_gcol("0");
  EXPECT_EQ(db_stgeom_register_altered_column(&inst, &layer), 0);
  EXPECT_EQ(script.statements().find("insert_gcol"), std::string::npos);
  EXPECT_EQ(script.faults(), "");

  script_select_gcol("-20002");
  // The join goes from the layer's row to the ST srid: row 41 has an auth_srid, and the ST row
  // with that srid, here 3, is what the column is listed with.
  script.expect(
      "select b.srid from VYR.spatial_references a, VYR.st_spatial_references b where a.srid = :srid_in and "
      "a.auth_srid = b.srid");
  script.binds({":srid_in 3/4=41"});
  script.row({"3"});
  // This insert_gcol takes five arguments, without the properties that kRegister passes as a
  // sixth.
  script.expect(
      "BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,:geom_type,"
      ":srid); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string "
      ":= SQLERRM; END;");
  script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE",
                ":geom_type 1/22=ST_GEOMETRY", ":srid 3/4=3", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  // Another session may list the column between the question and the insert. Here that refusal is
  // returned as an error, whereas db_stgeom_sync_layer_srid passes over the same -20001.
  script.output(":sql_code", "-20001");
  script.output(":error_string", "ORA-20001: listed meanwhile");
  EXPECT_EQ(db_stgeom_register_altered_column(&inst, &layer), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, -20001);
  EXPECT_EQ(script.faults(), "");
}

// The package finds the one srid shared by the column's values and returns it in :srid_out, which
// stays NULL when there is none.
const char* kValidate =
    "BEGIN /* Wendal plsql */ VYR.st_geom_util.validate_geom_srid(:owner,:table_name,:spatial_column,:srid_out); "
    ":sql_code := VYR.st_type_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

// Scripts the steps of a sync in the order they are sent: validate the values, list the column,
// look for a reference with that srid, then point the layer at it. The helpers add to the script
// when called, so a test must call them in this order.
class OraStgeomSyncTest : public OraStgeomLayerColumnTest {
 protected:
  void script_validate(const char* srid_out) {
    script.expect(kValidate);
    script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE", ":srid_out 3/8=<null>",
                  ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
    // Without this output :srid_out stays NULL while :sql_code is still 0: the check ran, but the
    // values gave no srid.
    if (srid_out) script.output(":srid_out", srid_out);
    script.output(":sql_code", "0");
  }
  void script_listing(const char* sql_code) {
    script.expect(
        "BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,:geom_type,"
        ":srid); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
        ":error_string := SQLERRM; END;");
    script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE",
                  ":geom_type 1/22=ST_GEOMETRY", ":srid 3/4=300001", ":sql_code 3/8=<null>",
                  ":error_string 1/1024=<null>"});
    script.output(":sql_code", sql_code);
  }
  // The reverse of the lookup for an altered column: it starts from the ST srid 300001 and asks
  // which row of spatial_references names it as its authority. A null argument scripts an empty
  // result.
  void script_pair(const char* row) {
    script.expect(
        "select a.srid from VYR.spatial_references a, VYR.st_spatial_references b where a.auth_srid = b.srid and "
        "b.srid = :srid_in");
    script.binds({":srid_in 3/4=300001"});
    if (row) script.row({row});
    else script.column("SRID", SQLT_NUM, 22);
  }
  // The layer pointed at its new srid, and the LAYERS change stamped at the DBMS's time.
  void script_pointed(const char* srid) {
    script.expect(
        "BEGIN /* Wendal plsql */ VYR.layers_util.update_layer_srid (:layer_id,:srid); :sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":layer_id 3/4=12", std::string(":srid 3/4=") + srid, ":sql_code 3/8=<null>",
                  ":error_string 1/1024=<null>"});
    script.output(":sql_code", "0");
    // The change is stamped with the server's own clock, so clients whose clocks differ still
    // write comparable times.
    script.expect("SELECT SYSDATE FROM DUAL ");
    script.row({"2031-05-06 07:08:09"});
    script.expect(
        "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
        "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    // This block binds differently from the others: its text is null-terminated (type 5), so
    // LAYERS takes seven characters, 14 bytes, and the time is a 7-byte Oracle DATE. :sql_code
    // goes in as a 4-byte 0 and :error_string as an empty text, not as NULLs.
    script.binds({":table_name 5/14=LAYERS", ":time_last_modified 12/7=2031-05-06 07:08:09", ":sql_code 3/4=0",
                  ":error_string 5/1024="});
    script.output(":sql_code", "0");
  }
};

// Values without one srid: -255 with its text, and nothing listed or changed.
TEST_F(OraStgeomSyncTest, ValuesWithoutASingleSrid) {
  script_validate(nullptr);
  EXPECT_EQ(db_stgeom_sync_layer_srid(&inst, &layer), QO_SRID_UNKNOWN);
  EXPECT_EQ(inst.common.xerr.code, QO_SRID_UNKNOWN);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "The ST_GEOMETRY.srid is invalid.");
  EXPECT_EQ(layer.coordref->srid, 41);
  EXPECT_EQ(script.statements().find("insert_gcol"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// A reference that already names the ST srid is taken (a column listed already is no
// failure); without one, a reference is found or made from the ST row.
TEST_F(OraStgeomSyncTest, TheLayerTakesTheReferenceOfItsValuesSrid) {
  script_validate("300001");
  // The column is listed already, which is what the sync wants, so it goes on to look for the
  // reference.
  script_listing("-20001");
  script_pair("55");
  script_pointed("55");
  EXPECT_EQ(db_stgeom_sync_layer_srid(&inst, &layer), 0);
  EXPECT_EQ(layer.coordref->srid, 55);
  EXPECT_EQ(script.faults(), "");

  inst.clock_offset = 0x7FFFFFFF;
  script_validate("300001");
  script_listing("0");
  // No reference names 300001 yet, so one is built from the ST row and then searched for by its
  // values.
  script_pair(nullptr);
  script.expect(
      "SELECT sr_name,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,min_x,max_x,min_y,max_y,min_z,max_z,"
      "min_m,max_m,cs_name,cs_type,organization,org_coordsys_id,definition,description,cs_id FROM "
      "VYR.st_spatial_references WHERE srid = :srid_in");
  script.binds({":srid_in 3/4=300001"});
  // The cells follow the order of the select list, so a column added there needs a cell at the
  // same place here. The nulls are organization, org_coordsys_id and definition.
  script.row({"UTM10", "-5120900", "-9998100", "10000", "-100000", "10000", "-1000", "1000", "0", "1", "0", "1", "0",
              "1", "0", "1", "NAD_1983_UTM_Zone_10N", "PROJECTED", nullptr, nullptr, nullptr, "Wendal SpRef", "26910"});
  script.expect(
      "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and "
      "falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and object_flags = "
      ":object_flags and auth_srid = :auth_srid and auth_name = :auth_name and NVL(xycluster_tol,0.0) = "
      ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol");
  // The values come from the ST row and not from the layer's old reference: x_offset gives falsex
  // -5120900 where the layer had -400, and m_scale gives munits 1000 where it had 10000. The
  // search finds row 88, so no new row is made.
  script.binds({":falsex 4/8=-5120900", ":falsey 4/8=-9998100", ":xyunits 4/8=10000", ":falsez 4/8=-1e+05",
                ":zunits 4/8=10000", ":falsem 4/8=-1000", ":munits 4/8=1000", ":object_flags 3/4=1",
                ":auth_srid 3/4=300001", ":auth_name 1/22=ST_GEOMETRY", ":xycluster_tol 4/8=0", ":zcluster_tol 4/8=0",
                ":mcluster_tol 4/8=0"});
  script.row({"88"});
  script_pointed("88");
  EXPECT_EQ(db_stgeom_sync_layer_srid(&inst, &layer), 0);
  EXPECT_EQ(layer.coordref->srid, 88);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
