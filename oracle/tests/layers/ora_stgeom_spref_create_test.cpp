// Finding or making ST_SPATIAL_REFERENCES rows over the scripted client: the system a
// definition names, coordinate-system ids found or taken under the lock, the preferred
// match, and a new row with the layer's extent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layers/ora_layer_read.h"
#include "layers/ora_stgeom_spref_create.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
// Declared by hand here instead of through a header. The fix-srid fixture further down stores its
// result in inst.common.backend before it sets up the layer cache.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// The block catches its own exceptions and reports them through :sql_code and :error_string. A
// refusal by the package therefore arrives as output of a call that did run, which is why the
// tests script it with output(":sql_code", ...) and not with fail().
const char* kGetCrefId =
    "DECLARE cref_name VYR.st_cref_util.cref_name_t; cref_def VYR.st_cref_util.cref_def_t; BEGIN /* Wendal plsql */ "
    "cref_name := :cref_name; cref_def := :cref_def; VYR.st_cref_util.get_cref_id (cref_name,cref_def,:cref_id); "
    ":sql_code := VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
// Expected before the MAX(id) query. Without the lock two sessions could read the same highest id
// and both take the one after it.
const char* kSprefLock =
    "BEGIN /* Wendal plsql */ VYR.layers_util.lock_spatial_ref; :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN "
    "OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
// The range is half open: an id equal to :low counts, one equal to :high does not. With 204000 and
// 500000 the last usable id is 499999.
const char* kMaxId = "SELECT MAX(id) FROM VYR.ST_COORDINATE_SYSTEMS WHERE id >= :low AND ID < :high";
// :cref_id is an input, since the client has already worked the id out from MAX(id). The insert of
// a spatial reference below goes the other way and hands its new srid back.
const char* kInsertCref =
    "DECLARE cref_r VYR.st_cref_util.cref_record_t; BEGIN /* Wendal plsql */ cref_r.id := :cref_id; cref_r.name := "
    ":cref_name; cref_r.organization := :cref_org; cref_r.description := :cref_desc; cref_r.definition := :cref_def; "
    "VYR.st_cref_util.insert_cref (cref_r); :sql_code := VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN "
    ":sql_code := SQLCODE; :error_string := SQLERRM; END;";
// Rows come highest srid first. That order matters to the choice among several matches, which
// takes the first srid in the preferred range and otherwise the last one fetched.
const char* kByValues =
    "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
    ":xyunits AND z_offset = :falsez AND z_scale = :zunits AND m_offset = :falsem AND m_scale = :munits AND "
    "definition = :srtext ORDER BY srid DESC ";
// The package chooses the srid and returns it through :srid, so no lock and no MAX query belong to
// this insert.
const char* kInsertSpref =
    "DECLARE spatial VYR.st_spref_util.spatial_ref_record_t; BEGIN /* Wendal plsql */ spatial.sr_name := :sr_name; "
    "spatial.x_offset := :falsex; spatial.y_offset := :falsey; spatial.xyunits := :xyunits; spatial.z_offset := "
    ":falsez; spatial.z_scale := :zunits; spatial.m_offset := :falsem; spatial.m_scale := :munits; spatial.min_x := "
    ":min_x; spatial.max_x := :max_x; spatial.min_y := :min_y; spatial.max_y := :max_y; spatial.min_z := :min_z; "
    "spatial.max_z := :max_z; spatial.min_m := :min_m; spatial.max_m := :max_m; spatial.cs_id := :cs_id; "
    "spatial.cs_name := :cs_name; spatial.cs_type := :cs_type; spatial.organization := :organization; "
    "spatial.org_coordsys_id := :org_coordsys_id; spatial.definition := :definition; spatial.description := "
    ":description; VYR.st_spref_util.insert_spref (spatial,:srid); :sql_code := VYR.st_type_user.QO_SUCCESS; "
    "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
const char* kSprefWgs84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM["
    "\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// Supplies a reference that has no definition text yet and a layer of which just the extent is
// filled in. A test queues the statements it expects in sending order, makes the call and then
// requires script.faults() to be empty.
class OraStgeomSprefCreateTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    // With the release marked as read and the owner preset, the scripts can begin at the statement
    // under test.
    inst.st_release_read = 1;
    inst.st_owner = u"VYR";
    // The reference is created with room for a definition because db_stgeom_find_or_create_srid
    // writes "UNKNOWN" into it when no row matches.
    ASSERT_EQ(db_coordref_create_with_text(&ref, LAYER_COORDREF_TEXT_BYTES), 0);
    // The same numbers return as text in spref_value_binds and in the bind lists written out in
    // the tests, so they have to be changed together.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
    // Eight different numbers, so that two extent binds swapped by mistake would show in the bind
    // list of the insert.
    layer.minx = 1, layer.maxx = 2, layer.miny = 3, layer.maxy = 4;
    layer.minz = 5, layer.maxz = 6, layer.minm = 7, layer.maxm = 8;
  }
  void TearDown() override {
    // Counterpart of db_coordref_create_with_text in SetUp; the text goes with the reference.
    db_coordref_free_with_text(ref);
    OraInstanceTest::TearDown();
  }
  // Queues one id lookup. The number after the slash is the bind's size in bytes, two for each
  // character: "GCS_WGS_1984" has 12 characters and gives 1/24. Doubling strlen is right for ASCII
  // text only. A null id leaves :cref_id without an output, as on a refused lookup.
  void script_get_cref_id(const char* name, const char* definition, const char* sql_code, const char* id) {
    script.expect(kGetCrefId);
    script.binds({std::string(":cref_name 1/") + std::to_string(2 * std::strlen(name)) + "=" + name,
                  std::string(":cref_def 1/") + std::to_string(2 * std::strlen(definition)) + "=" + definition,
                  ":cref_id 3/8=<null>", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
    script.output(":sql_code", sql_code);
    if (id) script.output(":cref_id", id);
  }
  // Queues the three statements that make a new coordinate system, in their fixed order: lock,
  // highest id, insert. The name and definition are those of kSprefWgs84, so the helper suits that
  // system alone; low and high must be the range of its type.
  void script_new_cref(const char* low, const char* high, const char* max, const char* id) {
    script.expect(kSprefLock);
    script.binds({":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
    script.output(":sql_code", "0");
    script.expect(kMaxId);
    script.binds({std::string(":low 3/4=") + low, std::string(":high 3/4=") + high});
    // MAX over no rows still yields one row holding NULL. A null max therefore stands for an empty
    // range and is not the same as a query without rows.
    script.row({max});
    script.expect(kInsertCref);
    script.binds({std::string(":cref_id 3/4=") + id, ":cref_name 1/24=GCS_WGS_1984", ":cref_org 1/8=TULO",
                  ":cref_desc 1/1=<null>", ":cref_def 1/" + std::to_string(2 * std::strlen(kSprefWgs84)) + "=" + kSprefWgs84,
                  ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
    script.output(":sql_code", "0");
    // The insert has to report one affected row as well as success; the failure test below sets 0
    // here and gets an error.
    script.row_count(1);
  }
  KxCoordRef* ref = nullptr;
  QO_LAYER layer{};
};

TEST(OraStgeomCoordsysNames, TheSystemADefinitionNames) {
  std::u16string name, type;
  // The names are the projection library's own.
  EXPECT_EQ(db_stgeom_name_coordsys(kSprefWgs84, &name, &type), 0);
  // The type is compared exactly because the id range for a new system is chosen by it.
  EXPECT_EQ(type, u"GEOGRAPHIC");
  EXPECT_FALSE(name.empty());
  // A code of an authority is accepted as well as a full definition text.
  EXPECT_EQ(db_stgeom_name_coordsys("EPSG:3857", &name, &type), 0);
  EXPECT_EQ(type, u"PROJECTED");
  EXPECT_FALSE(name.empty());
  // "UNKNOWN" is not an error: it has a fixed name and the type UNSPECIFIED. Other text that names
  // no system is refused, as the last check shows.
  EXPECT_EQ(db_stgeom_name_coordsys("UNKNOWN", &name, &type), 0);
  EXPECT_EQ(name, u"Unknown_CoordSys");
  EXPECT_EQ(type, u"UNSPECIFIED");
  EXPECT_EQ(db_stgeom_name_coordsys("a text of no system", &name, &type), QO_COORDSYS_UNREADABLE);
}

// A known definition's id as the package answers; an unknown one a new row with the next
// id of its range, under the lock: the first of an empty range, else the highest plus 1.
TEST_F(OraStgeomSprefCreateTest, CoordinateSystemIds) {
  int32_t id = 0;
  // A known definition takes one statement: the id the package returns is the answer, with no lock
  // and no insert.
  script_get_cref_id("GCS_WGS_1984", kSprefWgs84, "0", "4326");
  EXPECT_EQ(S_get_cref_id(&inst, u"GCS_WGS_1984", vyr::core::widen(kSprefWgs84), u"GEOGRAPHIC", &id), 0);
  EXPECT_EQ(id, 4326);
  EXPECT_EQ(script.faults(), "");

  // Each case pairs the highest id found with the id expected: NULL gives the low end, 204000, and
  // 204122 gives 204123. The expected ids differ from each other and from the 4326 above, so a
  // value left over in id would fail the comparison.
  struct Case {
    const char* max;
    const char* id;
  } cases[] = {{nullptr, "204000"}, {"204122", "204123"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    // The code -20006 is the refusal that leads on to a new row; the next test shows that -20037
    // does not.
    script_get_cref_id("GCS_WGS_1984", kSprefWgs84, "-20006", nullptr);
    script_new_cref("204000", "500000", k.max, k.id);
    EXPECT_EQ(S_get_cref_id(&inst, u"GCS_WGS_1984", vyr::core::widen(kSprefWgs84), u"GEOGRAPHIC", &id), 0);
    EXPECT_EQ(id, std::atoi(k.id));
    EXPECT_EQ(script.faults(), "");
  }
}

TEST_F(OraStgeomSprefCreateTest, CoordinateSystemIdFailures) {
  int32_t id = 0;
  // Another refusal of the lookup is no reason to make a row.
  script_get_cref_id("GCS_WGS_1984", kSprefWgs84, "-20037", nullptr);
  // The refusal is translated into the library's own error instead of being passed on as the raw
  // code.
  EXPECT_EQ(S_get_cref_id(&inst, u"GCS_WGS_1984", vyr::core::widen(kSprefWgs84), u"GEOGRAPHIC", &id),
            QO_TABLE_NOEXIST);
  // This check stands before the next case because that one does send MAX(id).
  EXPECT_EQ(script.statements().find("MAX(id)"), std::string::npos);
  EXPECT_EQ(script.faults(), "");

  // A full range: nothing inserted.
  script_get_cref_id("GCS_WGS_1984", kSprefWgs84, "-20006", nullptr);
  script.expect(kSprefLock);
  script.binds({":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  script.expect(kMaxId);
  script.binds({":low 3/4=204000", ":high 3/4=500000"});
  // 499999 plus 1 is 500000, which is the excluded high end. The call fails after the lock and the
  // query, so the script queues no insert.
  script.row({"499999"});
  EXPECT_EQ(S_get_cref_id(&inst, u"GCS_WGS_1984", vyr::core::widen(kSprefWgs84), u"GEOGRAPHIC", &id),
            QO_DB_IO_ERROR);
  // Has to come before the last case, which does send the insert.
  EXPECT_EQ(script.statements().find("insert_cref"), std::string::npos);
  EXPECT_EQ(script.faults(), "");

  // The insert that reports success without a row.
  script_get_cref_id("GCS_WGS_1984", kSprefWgs84, "-20006", nullptr);
  script_new_cref("204000", "500000", nullptr, "204000");
  // Replaces the count of 1 that script_new_cref has just set for the insert, the last statement
  // queued.
  script.row_count(0);
  EXPECT_EQ(S_get_cref_id(&inst, u"GCS_WGS_1984", vyr::core::widen(kSprefWgs84), u"GEOGRAPHIC", &id),
            QO_DB_IO_ERROR);
  // The message names the procedure, as there is no database error to report: :sql_code was 0.
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Error executing stored procedure VYR.st_cref_util.insert_cref");
  EXPECT_EQ(script.faults(), "");
}

// Binds of a search by values, for the numbers set in the fixture's SetUp, in the order their
// placeholders appear in the text. Doubles are written in their shorter form, so 10000 stays as it
// is while -100000 becomes -1e+05.
std::vector<std::string> spref_value_binds(const char* srtext) {
  return {":falsex 4/8=-400",   ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":falsez 4/8=-1e+05",
          ":zunits 4/8=10000",  ":falsem 4/8=-1e+05", ":munits 4/8=10000",
          std::string(":srtext 1/") + std::to_string(2 * std::strlen(srtext)) + "=" + srtext};
}

TEST_F(OraStgeomSprefCreateTest, TheMatchingRowPreferredByItsSrid) {
  script.expect(kByValues);
  script.binds(spref_value_binds("UNKNOWN"));
  // 400000 lies above the preferred range of 2000 to 300000 and 1500 below it, so 2500 wins
  // although it is neither the first nor the last row. No insert is queued: a match ends the work.
  script.row({"400000"});
  script.row({"2500"});
  script.row({"1500"});
  int32_t srid = 0;
  EXPECT_EQ(db_stgeom_find_or_create_srid(&inst, ref, &srid, &layer), 0);
  EXPECT_EQ(srid, 2500);
  EXPECT_EQ(script.faults(), "");
}

// No match: the reference gets "UNKNOWN", its system is looked up and the new row takes
// the layer's extent.
TEST_F(OraStgeomSprefCreateTest, NoMatchMakesARowWithTheLayersExtent) {
  script.expect(kByValues);
  script.binds(spref_value_binds("UNKNOWN"));
  // Describes the result column without adding a row, which is how these scripts express an empty
  // result.
  script.column("SRID", SQLT_NUM, 22);
  // Name and type come from the rule for "UNKNOWN" tested above. The package knows the id, so the
  // lock and the coordinate system insert are not needed.
  script_get_cref_id("Unknown_CoordSys", "UNKNOWN", "0", "500003");
  script.expect(kInsertSpref);
  // The system's name serves both as :sr_name and as :cs_name. The organization and its id are
  // bound as NULL, and the eight extent values are those given to the layer in SetUp.
  script.binds({":sr_name 1/32=Unknown_CoordSys", ":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09",
                ":falsez 4/8=-1e+05", ":zunits 4/8=10000", ":falsem 4/8=-1e+05", ":munits 4/8=10000",
                ":min_x 4/8=1", ":max_x 4/8=2", ":min_y 4/8=3", ":max_y 4/8=4", ":min_z 4/8=5", ":max_z 4/8=6",
                ":min_m 4/8=7", ":max_m 4/8=8", ":cs_id 3/4=500003", ":cs_name 1/32=Unknown_CoordSys",
                ":cs_type 1/22=UNSPECIFIED", ":organization 1/1=<null>", ":org_coordsys_id 3/4=<null>",
                ":definition 1/14=UNKNOWN", ":description 1/24=Wendal SpRef", ":srid 3/8=<null>",
                ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  // The srid returned by the package is the answer as it stands, even though 300005 is above the
  // range preferred among matches.
  script.output(":srid", "300005");
  int32_t srid = 0;
  EXPECT_EQ(db_stgeom_find_or_create_srid(&inst, ref, &srid, &layer), 0);
  EXPECT_EQ(srid, 300005);
  // The definition put into the new row is also written back to the caller's reference, so the two
  // agree afterwards.
  EXPECT_STREQ(ref->description, "UNKNOWN");
  EXPECT_EQ(script.faults(), "");
}

// Without a layer a reference must bring its definition.
TEST_F(OraStgeomSprefCreateTest, AValidSridNeedsADefinition) {
  // The first of two searches: by coordinate system id, limited to srids from 2000 to 300000. The
  // z and m conditions are appended because this reference uses both.
  script.expect(
      "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
      ":xyunits AND definition = :srtext AND cs_id = :csid AND srid >= :min_id AND srid <= :max_id  AND z_offset = "
      ":falsez AND z_scale = :zunits  AND m_offset = :falsem AND m_scale = :munits ");
  script.binds({":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":srtext 1/14=UNKNOWN",
                ":csid 3/4=0", ":min_id 3/4=2000", ":max_id 3/4=300000", ":falsez 4/8=-1e+05", ":zunits 4/8=10000",
                ":falsem 4/8=-1e+05", ":munits 4/8=10000"});
  script.column("SRID", SQLT_NUM, 22);
  // The second search drops the id and the srid range and compares values alone. It differs from
  // kByValues in having no ORDER BY, but its placeholders come in the same order, so the same bind
  // helper fits.
  script.expect(
      "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
      ":xyunits AND z_offset = :falsez AND z_scale = :zunits AND m_offset = :falsem AND m_scale = :munits AND "
      "definition = :srtext ");
  script.binds(spref_value_binds("UNKNOWN"));
  script.column("SRID", SQLT_NUM, 22);
  int32_t srid = 0;
  // Both searches came back empty and the reference has no text of its own, so the call fails
  // where db_stgeom_find_or_create_srid, given a layer, would have made a row.
  EXPECT_EQ(db_stgeom_get_valid_srid(&inst, ref, 0, &srid), QO_COORDSYS_UNREADABLE);
  EXPECT_EQ(script.statements().find("insert_spref"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// Selects 47 columns, ending with those of an optional second reference; the outer join leaves
// these NULL when a layer has none. The WHERE is left open for the tests to complete. row() and
// the column loop in the last test depend on this number and order.
const std::string kFixLayerRead =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, "
    "eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,"
    "sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, "
    "sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON "
    "ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ";

// The layer of the column, read through the layer cache.
class OraStgeomFixSridTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.st_release_read = 1;
    inst.st_owner = u"VYR";
    inst.common.backend = services();
    inst.global_privileges_read = 1;
    // Answers the same stamp for every layer id, so no statement for it has to be scripted.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 500), 0);
  }
  void TearDown() override {
    // The cache belongs to the instance, so it is freed before the base class takes the instance
    // down.
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // One value for each of the 47 columns of kFixLayerRead, in that order: layer 12 with srid 41.
  // Minimum z and m (1, 2) come before the maximum values (5, 6). The nine trailing nulls are the
  // columns of the absent second reference.
  std::vector<const char*> row() {
    return {"12", "roads", "100", "0", "0", "-10", "-20", "30", "40", "1", "2", "5", "6",
            "67108864", "8", "", "ROADS", "GIS", "SHAPE", "1700000000", "ROADS_KW", "500",
            "1700000001", "77", "0", "-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
            "UNKNOWN", "41", "1", "0.5", "-0.5", "0.001",
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  }
};

TEST_F(OraStgeomFixSridTest, TheLayerMovesToAReferenceOfTheStSrid) {
  script.expect((kFixLayerRead + "ly.srid = sr.srid AND ly.table_name = :table_name AND spatial_column = :column_name AND "
                 "ly.owner = :owner_name").c_str());
  script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE", ":owner_name 1/6=GIS"});
  script.row(row());
  // Looks for a reference with the layer's own offsets, units and flags that is tied to the ST
  // srid through auth_srid and auth_name. NVL makes a stored NULL tolerance equal to 0.
  script.expect(
      "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and "
      "falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and object_flags = "
      ":object_flags and auth_srid = :auth_srid and auth_name = :auth_name and NVL(xycluster_tol,0.0) = "
      ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol");
  // The layer's z tolerance is -0.5 but is bound as 0: a negative tolerance counts as none. The
  // other two, 0.5 and 0.001, are bound unchanged.
  script.binds({":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":falsez 4/8=-1e+05",
                ":zunits 4/8=10000", ":falsem 4/8=-1e+05", ":munits 4/8=10000", ":object_flags 3/4=1",
                ":auth_srid 3/4=300001", ":auth_name 1/22=ST_GEOMETRY", ":xycluster_tol 4/8=0.5",
                ":zcluster_tol 4/8=0", ":mcluster_tol 4/8=0.001"});
  script.row({"88"});
  script.expect(
      "BEGIN /* Wendal plsql */ VYR.layers_util.update_layer_srid (:layer_id,:srid); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  // The layer gets 88, the srid in spatial_references found just before, not the ST srid 300001
  // that the caller passed.
  script.binds({":layer_id 3/4=12", ":srid 3/4=88", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  // The time of the change is read from the database server, not from the client's clock.
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({"2031-05-06 07:08:09"});
  script.expect(
      "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
      "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  // This block binds in another way than those above: the table name is a terminated string, (6 +
  // 1) characters at two bytes, hence 5/14, and both outputs start as 0 and empty text instead of
  // NULL.
  script.binds({":table_name 5/14=LAYERS", ":time_last_modified 12/7=2031-05-06 07:08:09", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(db_fix_layers_srid(&inst, u"GIS", u"ROADS", u"SHAPE", 300001), 0);
  EXPECT_EQ(script.faults(), "");
}

// No layer of that column: nothing is repaired, and that is no failure.
TEST_F(OraStgeomFixSridTest, WithoutTheLayerNothingIsDone) {
  script.expect((kFixLayerRead + "ly.srid = sr.srid AND ly.table_name = :table_name AND spatial_column = :column_name AND "
                 "ly.owner = :owner_name").c_str());
  script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE", ":owner_name 1/6=GIS"});
  // An empty result still needs all its columns described, 47 as in kFixLayerRead; their names
  // play no part here.
  for (int i = 1; i <= 47; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
  EXPECT_EQ(db_fix_layers_srid(&inst, u"GIS", u"ROADS", u"SHAPE", 300001), 0);
  // The lower-case "where" sets the reference search apart from the layer read, which also names
  // spatial_references but continues with "sr WHERE".
  EXPECT_EQ(script.statements().find("spatial_references where"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
