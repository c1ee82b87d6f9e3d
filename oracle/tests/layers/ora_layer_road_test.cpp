// One binary layer's road over the scripted client, in the order the server's layer
// workers call the back-end: the table verified, the layer row written, the storage
// tables made, the business table altered, the table and its columns registered; then
// the layer dropped again (trigger, storage, layer row, registration). Every statement
// and bind is asserted; only the column registry's writers commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/testing/early_second.h"
#include "../statement/ora_test_instance.h"
#include "ora_trigger_text.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// Answers each lookup by name with the not-registered code, so in this fixture ROADS counts as
// unregistered however often the back-end asks.
int road_not_registered(void*, const VYRWCHAR*, DB_REGINFO*) { return QO_TABLE_NOREGISTERED; }

// Shared tail of the scripted PL/SQL blocks. An exception inside the block is not raised to the
// client: its code and message go into the two output variables, and a clean run puts QO_SUCCESS
// there. A call's result therefore depends on :sql_code, which is why each block below is followed
// by a scripted output of "0".
const char* kRoadEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
// Adds the two output binds last, matching their place in kRoadEnd. A bind reads as name, OCI type
// code / byte size = value. Type 5 text is UTF-16 with its terminator, so ROADS takes (5 + 1) * 2
// = 12 bytes and GIS 8, while type 1 text has no terminator and ROADS takes 10.
std::vector<std::string> road_outputs(std::vector<std::string> v) {
  v.push_back(":sql_code 3/4=0");
  v.push_back(":error_string 5/1024=");
  return v;
}

// Holds the layer and its coordinate reference that the whole road uses. The same l is verified,
// inserted, cached and altered into the business table, so a value changed in SetUp moves the
// expected binds and statement texts in the test.
class OraLayerRoadTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // The scripted SYSDATE carries no zone. Under UTC, 2023-11-14 22:13:20 is 1700000000, the
    // number the date binds expect; another zone would shift it. tzset makes the C library take up
    // the new setting.
    setenv("TZ", "UTC0", 1);
    tzset();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    // With this starting value the layer insert reads SYSDATE before it writes its row. Once an
    // offset is held, the registration needs no such query, and none is scripted for it.
    inst.clock_offset = 0x7FFFFFFF;
    inst.common.backend = services();
    inst.common.hooks.registration_by_name_hook = road_not_registered;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // Without the server's stamps a cached layer goes stale at every second.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
    // Origins 0 with units 1000 for x and y and 1 for z and m. These seven numbers come back, in
    // the same order, as the :falsex to :munits binds of the reference lookup.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1000, 0, 1, 0, 1), 0);
    ref->xy_cluster_tol = 0.001;
    ref->z_cluster_tol = ref->m_cluster_tol = 0;
    ref->object_flags = 1;
    // Bound as :srtext when the reference is looked up.
    std::strcpy(ref->description, "LOCAL");
    l.layer_id = 12;
    // 0x1000000 is 16777216 and 0x10 is 16, so the row's :eflags bind is 16777232.
    l.eflags = 0x1000000 | 0x10;
    l.gsize1 = 100;
    l.maxx = l.maxy = 1000;
    // A minimum above its maximum stands for an empty range. With 1 > 0 for both z and m, the four
    // bounds are bound as <null> in the layer row, whereas minx and miny, which are really 0, are
    // bound as 0.
    l.minz = 1, l.maxz = 0, l.minm = 1, l.maxm = 0;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    // Shares the pointer without a copy: ref stays the owner and TearDown frees it once, through
    // ref.
    l.coordref = ref;
    vyr::ora::testing::not_oracle_lines(vyr::ora::testing::trigger("GIS", "F12", "S12", 12));
  }
  // The cache is freed through inst, so the base class's TearDown has to come last.
  void TearDown() override {
    db_coordref_free_with_text(ref);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Scripts the read of the business table's grants, which happens once for F12 and once for S12.
  // The single row says EDITOR may SELECT and may not pass it on (NO), so the statement that
  // follows is a plain GRANT SELECT with no grant option.
  void grants_read() {
    script.expect(
        "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER "
        "BY grantee");
    script.binds({":table_name 1/10=ROADS"});
    script.column("GRANTEE", SQLT_CHR, 128);
    script.column("PRIVILEGE", SQLT_CHR, 40);
    script.column("GRANTABLE", SQLT_CHR, 3);
    script.row({"EDITOR", "SELECT", "NO"});
  }
  KxCoordRef* ref = nullptr;
  QO_LAYER l{};
};

TEST_F(OraLayerRoadTest, ABinaryLayerMadeRegisteredAndDropped) {
  // Verification: the column is not there yet, the table no view, one instance.
  script.expect("SELECT t.SHAPE FROM GIS.ROADS t");
  // ORA-00904 is the good outcome here: the spatial column must not exist before the layer is
  // made, and verification still returns 0.
  script.fail(904, "ORA-00904: \"T\".\"SHAPE\": invalid identifier");
  script.expect("SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table");
  script.binds({":owner 1/6=GIS", ":view_table 1/10=ROADS"});
  // The column is described but no row follows, so the query comes back empty and ROADS counts as
  // a table, not a view.
  script.column("VIEW_NAME", SQLT_CHR, 128);
  script.expect("SELECT COUNT(*) FROM VYR.instances");
  script.row({"1"});
  ASSERT_EQ(DB_layer_verify_table(&inst, &l, nullptr), 0);
  ASSERT_EQ(DB_layer_verify(&inst, &l), 0);
  EXPECT_EQ(script.faults(), "");

  // The layer row, its reference found.
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({"2023-11-14 22:13:20"});
  script.expect(
      "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits "
      "and falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and srtext = :srtext and "
      "object_flags = :object_flags and auth_srid is null and auth_name is null and NVL(xycluster_tol,0.0) = "
      ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol");
  // The tolerances are compared through NVL, so a bound 0 also matches a reference whose stored
  // tolerance is NULL.
  script.binds({":falsex 4/8=0", ":falsey 4/8=0", ":xyunits 4/8=1000", ":falsez 4/8=0", ":zunits 4/8=1",
                ":falsem 4/8=0", ":munits 4/8=1", ":srtext 1/10=LOCAL", ":object_flags 3/4=1",
                ":xycluster_tol 4/8=0.001", ":zcluster_tol 4/8=0", ":mcluster_tol 4/8=0"});
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  // One row means the reference exists already and is not inserted. Its srid 5 flows into both
  // :srid and :gcol_srid of the block below.
  script.row({"5"});
  script.expect((
      "DECLARE layer  VYR.layers_util.layer_record_t; geocol  VYR.layers_util.geocol_record_t; BEGIN /* Wendal plsql "
      "*/ layer.layer_id := :layer_id; layer.description := :description; layer.database_name := :database_name; "
      "layer.table_name := :table_name; layer.owner := :owner; layer.spatial_column := :spatial_column; "
      "layer.eflags := :eflags; layer.layer_mask := :layer_mask; layer.gsize1 := :gsize1; layer.gsize2 := :gsize2; "
      "layer.gsize3 := :gsize3; layer.minx := :minx; layer.miny := :miny; layer.maxx := :maxx; layer.maxy := :maxy; "
      "layer.cdate := :cdate; layer.layer_config := :layer_config; layer.optimal_array_size := :optimal_array_size; "
      "layer.stats_date := :stats_date; layer.minimum_id := :minimum_id; layer.srid := :srid; layer.base_layer_id := "
      ":base_layer_id; layer.minz := :minz; layer.minm := :minm; layer.maxz := :maxz; layer.maxm := :maxm; "
      "layer.secondary_srid := :secondary_srid; geocol.f_table_catalog := :f_table_catalog; geocol.f_table_schema "
      ":= :f_table_schema; geocol.f_table_name := :f_table_name; geocol.f_geometry_column := :f_geometry_column; "
      "geocol.g_table_catalog := :g_table_catalog; geocol.g_table_schema := :g_table_schema; geocol.g_table_name := "
      ":gcol_table_name; geocol.storage_type := :storage_type; geocol.geometry_type := :geometry_type; "
      "geocol.coord_dimension := :coord_dimension; geocol.max_ppr := :max_ppr; geocol.srid := :gcol_srid; "
      "VYR.layers_util.insert_layer (layer, geocol, :g_table_name);" +
      std::string(kRoadEnd))
          .c_str());
  // The feature table's name F12 is made from layer id 12. :cdate is the scripted SYSDATE in
  // seconds, and fields with no value go in as <null>, not as zero or empty text.
  script.binds(road_outputs(
      {":layer_id 3/4=12", ":description 5/2=<null>", ":database_name 5/2=<null>", ":table_name 5/12=ROADS",
       ":owner 5/8=GIS", ":spatial_column 5/12=SHAPE", ":eflags 3/4=16777232", ":layer_mask 3/4=0",
       ":gsize1 4/8=100", ":gsize2 4/8=0", ":gsize3 4/8=0", ":minx 4/8=0", ":miny 4/8=0", ":maxx 4/8=1000",
       ":maxy 4/8=1000", ":cdate 3/4=1700000000", ":layer_config 5/2=<null>", ":optimal_array_size 3/4=<null>",
       ":stats_date 3/4=<null>", ":minimum_id 3/8=0", ":srid 3/4=5", ":base_layer_id 3/4=0", ":minz 4/8=<null>",
       ":minm 4/8=<null>", ":maxz 4/8=<null>", ":maxm 4/8=<null>", ":secondary_srid 3/4=<null>",
       ":f_table_catalog 5/2=<null>", ":f_table_schema 5/8=GIS", ":f_table_name 5/12=ROADS",
       ":f_geometry_column 5/12=SHAPE", ":g_table_catalog 5/2=<null>", ":g_table_schema 5/8=GIS",
       ":gcol_table_name 5/8=F12", ":storage_type 3/4=2", ":geometry_type 3/4=5", ":coord_dimension 3/4=2",
       ":max_ppr 3/4=<null>", ":gcol_srid 3/4=5", ":g_table_name 5/8=F12"}));
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_sp_layers_def_insert(&inst, &l), 0);
  EXPECT_EQ(script.faults(), "");
  // The server reads the new row into its cache.
  QO_LAYER* cached = nullptr;
  // The later calls that pass just the id 12 still have to name GIS.ROADS, and no select on the
  // layers table is scripted for them. They depend on this cached entry, so the store must come
  // before them.
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);

  // Its storage, with the business table's grant.
  const std::string feat =
      "CREATE TABLE F12 (fid INTEGER NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT NOT NULL, eminx FLOAT(64) "
      "NOT NULL, eminy FLOAT(64) NOT NULL, emaxx FLOAT(64) NOT NULL, emaxy FLOAT(64) NOT NULL, eminz FLOAT(64) NULL, "
      "emaxz FLOAT(64) NULL, min_measure FLOAT(64) NULL, max_measure FLOAT(64) NULL, area FLOAT(64) NOT NULL, len "
      "FLOAT(64) NOT NULL, points LONG RAW)";
  script.expect(feat.c_str());
  script.expect("CREATE UNIQUE INDEX F12_UK1 ON F12 (FID) ");
  script.expect("CREATE INDEX F12_AREA_IX2 ON F12 (AREA) ");
  script.expect("CREATE INDEX F12_LEN_IX3 ON F12 (LEN) ");
  grants_read();
  script.expect("GRANT SELECT ON F12 TO EDITOR");
  script.expect(
      "CREATE TABLE S12 (sp_fid INTEGER NOT NULL,gx INTEGER NOT NULL, gy INTEGER NOT NULL,eminx INTEGER NOT NULL, "
      "eminy INTEGER NOT NULL,emaxx INTEGER NOT NULL, emaxy INTEGER NOT NULL)");
  script.expect("CREATE UNIQUE INDEX S12_ix1 on S12 (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) ");
  script.expect("CREATE INDEX S12_ix2 on S12 (sp_fid) ");
  grants_read();
  script.expect("GRANT SELECT ON S12 TO EDITOR");
  ASSERT_EQ(DB_layer_create_tables(&inst, 12, u"ROADS", l.eflags), 0);
  EXPECT_EQ(script.faults(), "");

  // The business table: its column, trigger and attribute index.
  script.expect("SELECT COUNT(*) FROM GIS.ROADS t WHERE t.SHAPE IS NOT NULL");
  // The count looks for values already in the column. ORA-00904 says there is no such column,
  // which leads to the ALTER TABLE ... ADD instead of an error.
  script.fail(904, "ORA-00904: invalid identifier");
  script.expect("ALTER TABLE GIS.ROADS ADD (SHAPE INTEGER DEFAULT NULL)");
  script.expect(vyr::ora::testing::trigger("GIS", "F12", "S12", 12).c_str());
  // Unique, so two rows cannot share one feature id. Rows without a shape do not clash, as Oracle
  // keeps no index entry for a key that is entirely NULL.
  script.expect("CREATE UNIQUE INDEX A12_IX1 on GIS.ROADS (SHAPE) ");
  ASSERT_EQ(DB_layer_alter_user_table(&inst, &l, nullptr), 0);
  EXPECT_EQ(script.faults(), "");

  // The registration and its column rows. Its date is the DBMS's clock, the offset read
  // with SYSDATE above; it is pinned again here so that a second the steps above crossed
  // on a loaded machine does not move the date the script expects; the pin is taken early
  // in a second, so the registration's read of the clock falls within the same one.
  inst.clock_offset = int32_t(1700000000 - int64_t(vyr::testing::start_early_in_a_second()));
  // Zeroed, so the names and keyword left unset are bound as <null>. The registration date is not
  // set here either; the writer takes it from the clock.
  DB_REGINFO reg{};
  reg.registration_id = 3;
  reg.object_flags = 0x4;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  script.expect((
      "DECLARE registration  VYR.registry_util.registration_record_t; BEGIN /* Wendal plsql */ "
      "registration.registration_id := :registration_id; registration.table_name := :table_name; registration.owner "
      ":= :owner; registration.rowid_column := :rowid_column; registration.description := :description; "
      "registration.object_flags := :object_flags; registration.registration_date := :registration_date; "
      "registration.config_keyword := :config_keyword; registration.minimum_id := :minimum_id; "
      "registration.imv_view_name := :imv_view_name; VYR.registry_util.insert_registration (registration);" +
      std::string(kRoadEnd))
          .c_str());
  script.binds(road_outputs({":registration_id 3/4=3", ":table_name 5/12=ROADS", ":owner 5/8=GIS",
                             ":rowid_column 5/2=<null>", ":description 5/2=<null>", ":object_flags 3/4=4",
                             ":registration_date 68/8=1700000000", ":config_keyword 5/2=<null>",
                             ":minimum_id 68/8=<null>", ":imv_view_name 5/2=<null>"}));
  script.output(":sql_code", "0");
  // The instance's stamp moves with it, by the same clock.
  script.expect(("BEGIN /* Wendal plsql */ VYR.set_instance_last_modified (:schema_name,:time_last_modified);" +
                 std::string(kRoadEnd))
                    .c_str());
  // Type 12 is Oracle's own seven-byte DATE, unlike the registration date above, which travels as
  // a number of seconds.
  script.binds(road_outputs({":schema_name 5/8=VYR", ":time_last_modified 12/7=2023-11-14 22:13:20"}));
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_sp_registry_def_insert(&inst, &reg), 0);
  DB_COLUMN_REGINFO shape{};
  vyr::core::wcopy(shape.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(shape.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(shape.column_name, DB_COLREG_COLUMN_LEN, u"SHAPE");
  shape.vyr_type = 8;
  // 4 + 65536 gives the 65540 of the bind. object_id stays zero in this struct, yet 12 is
  // expected: the writer fills in the layer's id itself, with no query to the DBMS.
  shape.object_flags = 0x4 | 0x10000;
  script.expect((
      "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ "
      "reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := :column_name; "
      "reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; reg_column.decimal_digits := "
      ":decimal_digits; reg_column.description := :description; reg_column.object_flags := :object_flags; "
      "reg_column.object_id := :object_id; VYR.registry_util.insert_registered_column (reg_column);" +
      std::string(kRoadEnd))
          .c_str());
  script.binds(road_outputs({":table_name 5/12=ROADS", ":owner 5/8=GIS", ":column_name 5/12=SHAPE",
                             ":vyr_type 3/4=8", ":column_size 3/4=<null>", ":decimal_digits 3/4=<null>",
                             ":description 5/2=<null>", ":object_flags 3/4=65540", ":object_id 3/4=12"}));
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_column_registry_def_insert(&inst, &shape, 1), 0);
  EXPECT_EQ(script.faults(), "");
  // Nothing has reset the script since the test began, so this one commit covers all the steps so
  // far. It counts the client's own commits; Oracle's implicit commit around DDL does not show in
  // it.
  EXPECT_EQ(script.counts().commits, 1) << "only the column registry's writer commits";
  EXPECT_EQ(script.counts().rollbacks, 0);
  // Starts the counters afresh, so the zero commits checked at the end speak for the drop alone.
  script.reset();

  // Dropped again: trigger, storage, layer row, registration.
  script.expect("DROP TRIGGER GIS.SPCOL_DEL_CASCADE_12");
  // The trigger's text is built with the names F12 and S12, so it leaves the business table before
  // those tables go.
  ASSERT_EQ(DB_layer_drop_user_trigger(&inst, 12), 0);
  // All three tables are locked before anything is dropped. NOWAIT makes Oracle report a busy
  // table at once instead of waiting for the other session.
  script.expect("LOCK TABLE F12,S12 IN EXCLUSIVE MODE NOWAIT");
  script.expect("LOCK TABLE GIS.ROADS IN EXCLUSIVE MODE NOWAIT");
  script.expect("ALTER TABLE F12 DROP PRIMARY KEY CASCADE");
  // F12 was made with a unique index and no primary key, so this error is expected; the drop goes
  // on and the call still returns 0.
  script.fail(2441, "ORA-02441: Cannot drop nonexistent primary key");
  script.expect("DROP TABLE F12");
  script.expect("DROP TABLE S12");
  ASSERT_EQ(DB_layer_drop_tables(&inst, 12), 0);
  script.expect(("BEGIN /* Wendal plsql */ VYR.layers_util.delete_layer (:layer_id);" + std::string(kRoadEnd)).c_str());
  script.binds(road_outputs({":layer_id 3/4=12"}));
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_sp_layers_def_delete(&inst, 12), 0);
  script.expect(
      ("BEGIN /* Wendal plsql */ VYR.registry_util.delete_registration(:registration_id);" + std::string(kRoadEnd))
          .c_str());
  script.binds(road_outputs({":registration_id 3/4=3"}));
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_sp_registry_def_delete(&inst, 3), 0);
  // Zero shows that the drop calls, which looked the layer up by id, left no cached entry held.
  EXPECT_EQ(db_layer_cache_in_use(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 0);
}

}  // namespace
