// Spatial references over the scripted client: a matching row's srid, a new row made
// under the lock with the highest srid + 1, and no row made when the search fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "layers/ora_sdo_metadata.h"
#include "layers/ora_spatial_refs.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

// NVL is needed because NULL = 0 is never true in SQL: a row stored without a tolerance still
// matches a bound 0. A reference whose z tolerance is -1 is searched with 0, so it finds rows
// holding either NULL or 0.
const char* kFind =
    "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and "
    "falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and object_flags = "
    ":object_flags and auth_srid = :auth_srid and auth_name = :auth_name and NVL(xycluster_tol,0.0) = :xycluster_tol "
    "and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol";
// The block catches its own exceptions and hands SQLCODE and SQLERRM back through binds, so a
// refused lock shows in :sql_code although the call itself succeeds.
const char* kLock =
    "BEGIN /* Wendal plsql */ VYR.layers_util.lock_spatial_ref; :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN "
    "OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
// Read only once the lock is held; otherwise two clients could read the same maximum and both take
// the same next srid.
const char* kMax = "select max(srid) from VYR.spatial_references";

class OraSpatialRefsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
    // The positive tolerances, 0.5 and 0.001, are bound as they are, while the negative one has to
    // reach the statement as 0.
    ref->xy_cluster_tol = 0.5;
    ref->z_cluster_tol = -1;
    ref->m_cluster_tol = 0.001;
    ref->object_flags = 1;
    // Tests that keep this flag expect ORACLE000 as the authority name; those that set 0x4000000
    // or 0x10000000 instead expect ST_GEOMETRY.
    layer.eflags = 0x8000000;
  }
  void TearDown() override {
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  void script_find() {
    script.expect(kFind);
    script.binds(find_binds);
  }
  // An entry reads name, OCI type code/byte length, value: 4/8 is an 8-byte float, 3/4 a 4-byte
  // integer, 1/n characters. Text takes two bytes a character, so the nine of ORACLE000 give 18.
  // Numbers print in their shortest form, -100000 as -1e+05 but 10000 as itself. The order is that
  // of the placeholders in kFind. Entries 8 and 9 are the authority pair, which a test replaces
  // before it calls script_find.
  std::vector<std::string> find_binds = {
      ":falsex 4/8=-400",  ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":falsez 4/8=-1e+05",
      ":zunits 4/8=10000", ":falsem 4/8=-1e+05", ":munits 4/8=10000", ":object_flags 3/4=1",
      ":auth_srid 3/4=4326", ":auth_name 1/18=ORACLE000", ":xycluster_tol 4/8=0.5", ":zcluster_tol 4/8=0",
      ":mcluster_tol 4/8=0.001"};
  KxCoordRef* ref = nullptr;
  QO_LAYER layer{};
};

TEST_F(OraSpatialRefsTest, AnEqualRowGivesItsSrid) {
  script_find();
  script.row({"7"});
  int32_t srid = 0;
  EXPECT_EQ(db_srid_find_or_create(&inst, ref, &srid, 4326, &layer), 0);
  EXPECT_EQ(srid, 7);
  EXPECT_EQ(script.faults(), "");
}

// An ST_Geometry layer given no authority srid: its column's listed ST srid, else the
// ST srid of a matching ST_SPATIAL_REFERENCES row, makes the authority pair searched.
TEST_F(OraSpatialRefsTest, AnStGeometryLayersAuthorityIsItsColumnsStSrid) {
  inst.st_owner = u"VYR";
  inst.st_release_read = 1;
  layer.eflags = 0x4000000;
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  const char* lookup =
      "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
      "upper(:table_name) and column_name = upper(:spatial_column)";
  struct Case {
    const char* listed;  // null: the column is not listed
    // The authority srid that the final search must bind: 300 comes straight from the column's
    // listing, 2500 from the matching ST_SPATIAL_REFERENCES row.
    const char* auth;
  } cases[] = {{"300", "300"}, {nullptr, "2500"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.auth);
    script.expect(lookup);
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE"});
    script.column("SRID", SQLT_NUM, 22);
    script.column("PROPERTIES", SQLT_NUM, 22);
    if (c.listed) script.row({c.listed, "0"});
    // Only an unlisted column leads to this second query. It carries the reference's values under
    // other column names, such as z_scale for zunits, and UNKNOWN as the text because the fixture
    // sets none. The descending order puts the highest srid first when several rows match.
    if (!c.listed) {
      script.expect(
          "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
          ":xyunits AND z_offset = :falsez AND z_scale = :zunits AND m_offset = :falsem AND m_scale = :munits AND "
          "definition = :srtext ORDER BY srid DESC ");
      script.binds({":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":falsez 4/8=-1e+05",
                    ":zunits 4/8=10000", ":falsem 4/8=-1e+05", ":munits 4/8=10000", ":srtext 1/14=UNKNOWN"});
      script.row({"2500"});
    }
    find_binds[8] = std::string(":auth_srid 3/4=") + c.auth;
    find_binds[9] = ":auth_name 1/22=ST_GEOMETRY";
    script_find();
    script.row({"9"});
    int32_t srid = 0;
    EXPECT_EQ(db_srid_find_or_create(&inst, ref, &srid, -1, &layer), 0);
    EXPECT_EQ(srid, 9);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
}

// The scripted order is the rule being tested: search, lock, read the maximum, insert. A maximum
// of 41 gives srid 42, which stays free only while the lock keeps others from making a row.
TEST_F(OraSpatialRefsTest, NoRowMakesOneUnderTheLockWithTheNextSrid) {
  script_find();
  // A column without a row is a search that worked and found nothing, the one outcome that leads
  // to a new row.
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  script.expect(kLock);
  script.binds({":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  script.expect(kMax);
  script.row({"41"});
  // The row is passed as a PL/SQL record filled field by field. The binds follow these
  // assignments, so unlike in the search the tolerances and srtext come before object_flags and
  // the authority pair.
  script.expect(
      "DECLARE spatial VYR.layers_util.spatial_record_t; BEGIN /* Wendal plsql */ spatial.srid := :srid; "
      "spatial.falsex := :falsex; spatial.falsey := :falsey; spatial.xyunits := :xyunits; spatial.falsez := :falsez; "
      "spatial.zunits := :zunits; spatial.falsem := :falsem; spatial.munits := :munits; spatial.xycluster_tol := "
      ":xycluster_tol; spatial.zcluster_tol := :zcluster_tol; spatial.mcluster_tol := :mcluster_tol; spatial.srtext "
      ":= :srtext; spatial.object_flags := :object_flags; spatial.auth_srid := :auth_srid; spatial.auth_name := "
      ":auth_name; VYR.layers_util.insert_spatial_ref (spatial); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION "
      "WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":srid 3/4=42", ":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09",
                ":falsez 4/8=-1e+05", ":zunits 4/8=10000", ":falsem 4/8=-1e+05", ":munits 4/8=10000",
                ":xycluster_tol 4/8=0.5", ":zcluster_tol 4/8=0", ":mcluster_tol 4/8=0.001", ":srtext 1/14=UNKNOWN",
                ":object_flags 3/4=1", ":auth_srid 3/4=4326", ":auth_name 1/18=ORACLE000", ":sql_code 3/8=<null>",
                ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  int32_t srid = 0;
  EXPECT_EQ(db_srid_find_or_create(&inst, ref, &srid, 4326, &layer), 0);
  EXPECT_EQ(srid, 42);
  EXPECT_EQ(ref->z_cluster_tol, 0);  // a negative tolerance is stored as 0
  EXPECT_EQ(script.faults(), "");
}

// A failed search does not tell whether the row exists. Taking it for an empty result could add a
// second row with the same values, so the error goes back, no lock is taken and srid keeps its 0.
TEST_F(OraSpatialRefsTest, AFailedSearchMakesNoRow) {
  // The search fails as it is described, before its values are bound.
  script.expect(kFind);
  script.fail(1722, "ORA-01722: invalid number");
  int32_t srid = 0;
  EXPECT_EQ(db_srid_find_or_create(&inst, ref, &srid, 4326, &layer), QO_DB_IO_ERROR);
  EXPECT_EQ(script.statements().find("lock_spatial_ref"), std::string::npos);
  EXPECT_EQ(script.statements().find("insert_spatial_ref"), std::string::npos);
  EXPECT_EQ(srid, 0);
  script.discard();
}

// A layer given an ST_Geometry srid takes the reference of its values under that
// authority, is pointed at it and answers the authority its reference now holds; its
// own reference keeps its values. A failed search changes nothing.
TEST_F(OraSpatialRefsTest, ALayerTakesTheReferenceOfItsStGeometrySrid) {
  layer.eflags = 0x10000000;  // a BLOB layer on its way to ST_Geometry
  layer.layer_id = 5;
  layer.coordref = ref;
  ref->srid = 3;
  find_binds[8] = ":auth_srid 3/4=300";
  find_binds[9] = ":auth_name 1/22=ST_GEOMETRY";
  script_find();
  script.row({"9"});
  script.expect(
      "BEGIN /* Wendal plsql */ VYR.layers_util.update_layer_srid (:layer_id,:srid); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":layer_id 3/4=5", ":srid 3/4=9", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  // The authority is read back from row 9, the reference the layer now points at, so st_srid
  // serves as both input and output.
  script.expect("SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in");
  script.binds({":srid_in 3/4=9"});
  script.row({"300"});
  int32_t st_srid = 300;
  EXPECT_EQ(db_layer_change_stgeom_srid(&inst, &layer, &st_srid), 0);
  EXPECT_EQ(st_srid, 300);
  EXPECT_EQ(ref->srid, 9);
  EXPECT_DOUBLE_EQ(ref->z_cluster_tol, -1);  // searched as 0, kept as it was
  EXPECT_EQ(script.faults(), "");
  // The second half asserts that update_layer_srid was not sent, so the statements logged by the
  // first half have to be gone by then.
  script.reset();
  ref->srid = 3;
  // The search fails as it is described, before its values are bound.
  script.expect(kFind);
  script.fail(1722, "ORA-01722: invalid number");
  EXPECT_EQ(db_layer_change_stgeom_srid(&inst, &layer, &st_srid), QO_DB_IO_ERROR);
  EXPECT_EQ(ref->srid, 3);
  EXPECT_EQ(script.statements().find("update_layer_srid"), std::string::npos);
  script.discard();
  layer.coordref = nullptr;
  EXPECT_EQ(db_layer_change_stgeom_srid(&inst, &layer, &st_srid), QO_INVALID_POINTER);
}

// A new authority pair goes through the package of the ST_Geometry type's owner; its
// refusal comes back by the stored-procedure convention, with its text kept.
TEST_F(OraSpatialRefsTest, AuthorityPairUpdate) {
  const char* kBlock =
      "DECLARE srid_in    VYR.layers_util.spref_srid_t; auth_srid_in  VYR.layers_util.spref_srid_t; auth_name_in  "
      "VYR.layers_util.spref_authname_t; BEGIN srid_in       := :srid; auth_srid_in  := :auth_srid; auth_name_in  := "
      ":auth_name; VYR.layers_util.update_spref_auth_srid (srid_in,auth_srid_in,auth_name_in); :sql_code := "
      "VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  // sql_code is what the block reports, rc what the function returns and dbms_code what the error
  // record keeps. The package's own -20255 becomes a library code: without the 20000 it is -255,
  // QO_SRID_UNKNOWN, and no DBMS code is kept. Oracle's -1, a unique constraint violation, lies
  // outside that range and gives QO_DB_IO_ERROR with dbms_code -1.
  struct Case {
    const char* sql_code;
    const char* error_string;
    int rc;
    int dbms_code;
  } cases[] = {{"0", nullptr, 0, 0}, {"-20255", "no such srid", QO_SRID_UNKNOWN, 0}, {"-1", "unique", QO_DB_IO_ERROR, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    script.expect(kBlock);
    script.binds({":srid 3/4=41", ":auth_srid 3/4=300001", ":auth_name 1/22=ST_GEOMETRY", ":sql_code 3/8=<null>",
                  ":error_string 1/1024=<null>"});
    script.output(":sql_code", c.sql_code);
    if (c.error_string) script.output(":error_string", c.error_string);
    vyr_xerr_clear(&inst.common.xerr);
    EXPECT_EQ(db_spref_update_auth_srid(&inst, 41, 300001, u"ST_GEOMETRY"), c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms_code);
    if (c.rc != 0) {
      EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("VYR.layers_util.update_spref_auth_srid"),
                std::string::npos);
    }
    script.reset();
  }
}

TEST(OraCoordRefTest, TheUnsetAndTheGeographicDefault) {
  KxCoordRef* r = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&r), 0);
  // The geographic default writes its definition over this text in place, so the buffer needs room
  // for all of it.
  char text[256] = "unknown";
  r->description = text;
  ASSERT_EQ(KxCoordRefSetOriginsUnits(r, 0, 0, 1, 0, 1, 0, 1), 0);
  r->xy_cluster_tol = 2.0;
  r->z_cluster_tol = r->m_cluster_tol = 0;
  EXPECT_EQ(db_coordref_is_unset(r, 1), 1);
  // Set to 2 first, so that the 1 found afterwards can only come from the default.
  r->object_flags = 2;
  db_coordref_set_geographic_default(r);
  EXPECT_EQ(db_coordref_is_unset(r, 0), 0);
  EXPECT_EQ(r->falsex, -400);
  EXPECT_EQ(r->xyunits, 1e9);
  EXPECT_EQ(r->object_flags, 1);
  EXPECT_EQ(std::string(text).rfind("GEOGCS[\"GCS_WGS_1984\"", 0), 0u);
  // The text is a stack array, so it is taken off the reference before the reference is freed.
  r->description = nullptr;
  KxCoordRefFree(r);
}

// Eleven rows are one more than a first block of ten, so the array has to grow and keep its
// contents: the ids start at 100, and element 10 is 100 + 10 = 110.
TEST_F(OraSpatialRefsTest, AViewLayerListGrowsByTenAndNoneLeavesNoArray) {
  const char* sql = "SELECT layer_id from VYR.LAYERS WHERE base_layer_id = :base_layer_id";
  struct Case {
    int rows;
  } cases[] = {{0}, {11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    script.discard();
    script.expect(sql);
    script.column("LAYER_ID", SQLT_NUM, 22, 9, 0);
    script.binds({":base_layer_id 3/4=5"});
    std::vector<std::string> ids;
    for (int i = 0; i < c.rows; ++i) ids.push_back(std::to_string(100 + i));
    for (const std::string& id : ids) script.row({id.c_str()});
    int32_t count = 0;
    int32_t* list = nullptr;
    EXPECT_EQ(DB_view_layer_get_ids(&inst, 5, &count, &list), 0);
    EXPECT_EQ(count, c.rows);
    if (c.rows == 0) EXPECT_EQ(list, nullptr);
    else EXPECT_EQ(list[10], 110);
    // The caller owns the list and releases it with free, which accepts the null of the empty
    // case.
    std::free(list);
    EXPECT_EQ(script.faults(), "");
  }
  EXPECT_EQ(DB_layers_table_migrate(&inst), 0);
}

TEST_F(OraSpatialRefsTest, MetadataRowsDeleteByBoundNamesAndViewsAreFound) {
  struct Case {
    // Decides which table is named: 19 gives USER_SDO_GEOM_METADATA, 6 gives SDO_GEOM_METADATA.
    int32_t release;
    const char* sql;
    // Error 942, a table or view that does not exist, counts as nothing to delete and gives 0;
    // 1031, insufficient privileges, comes back unchanged.
    int fail;
    int rc;
  } cases[] = {
      {19, "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name", 0, 0},
      {6, "DELETE FROM SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name", 942, 0},
      {19, "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name", 1031,
       1031}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    script.discard();
    script.expect(c.sql);
    // The quote in O'NEIL needs no doubling because the name is bound rather than written into the
    // statement: six characters, 12 bytes.
    script.binds({":table_name 1/12=O'NEIL", ":column_name 1/10=SHAPE"});
    if (c.fail) script.fail(c.fail, "ORA-error");
    EXPECT_EQ(db_sqltype_delete_sdo_geom_metadata(&inst, u"O'NEIL", u"SHAPE", c.release), c.rc);
    if (!c.fail) {
      EXPECT_EQ(script.faults(), "");
    }
    script.discard();
  }
  const char* view = "SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table";
  for (bool found : {true, false}) {
    script.expect(view);
    script.column("VIEW_NAME", SQLT_CHR, 256);
    script.binds({":owner 1/10=Mixed", ":view_table 1/8=ROAD"});
    if (found) script.row({"ROAD"});
    // The owner loses its quotes but keeps its case, because a quoted Oracle name is
    // case-sensitive; folded to MIXED it would not match the owner in all_views.
    EXPECT_EQ(db_is_object_view(&inst, u"\"Mixed\"", u"ROAD"), found ? 1 : 0);
    EXPECT_EQ(script.faults(), "");
  }
}

}  // namespace
