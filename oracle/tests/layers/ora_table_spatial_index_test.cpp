// The spatial index of a table's spatial column over the scripted client: another
// owner's table refused by every export before any statement, a binary layer's grid
// index described by name and sizes and left to the layer's own upkeep, an
// SDO_GEOMETRY layer's domain index described, rebuilt (with its adds-table twin) and
// dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../layers/ora_layer_row_script.h"
#include "layers/ora_layer_rows.h"
#include "../statement/ora_test_instance.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
// Declared by hand here so that SetUp can put the back-end's service table into
// inst.common.backend; the signature has to match the definition it links to.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// Exact text of the look-up that finds a column's index by type. domain_index() queues it, so a
// change to the product's SQL has to be repeated here word for word.
const char* kDomainIndex =
    "select ai.index_name from all_indexes ai,all_ind_columns aic where ai.index_name = aic.index_name and ai.owner = "
    "aic.index_owner and aic.index_owner = :owner_name and aic.table_name = :table_name and aic.column_name = "
    ":column_name and ai.index_type = :index_type";

// Object flags that spatial_index_registration() reports. They sit in a global because the hook is
// a plain function whose context argument goes unused. SetUp zeroes them, so a value set by one
// test does not reach the next; setting 0x8 makes the table count as versioned.
int32_t g_spatial_index_reg_flags = 0;

// Answers every name with the same registration, id 4 owned by GIS, without looking at the name
// asked for. The record is cleared first so that fields not set here read as zero.
int spatial_index_registration(void*, const VYRWCHAR*, DB_REGINFO* reg) {
  *reg = DB_REGINFO{};
  reg->registration_id = 4;
  reg->object_flags = g_spatial_index_reg_flags;
  vyr::core::wcopy(reg->owner, DB_REGINFO_NAME_LEN, u"GIS");
  return 0;
}

// Fixture that joins the scripted client to a layer cache the tests fill by hand. A test either
// calls cache() so that the layer is found without SQL, or leaves the cache empty and scripts the
// layer look-up itself. Expected statements are queued before the export is called, in the order
// it sends them.
class OraTableSpatialIndexTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  // The base SetUp runs first because the settings below go into its instance. The current user
  // GIS is also the owner in cache() and in the registration hook, which is what lets the exports
  // past their ownership check. VYR is the schema expected in front of the package names.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.registration_by_name_hook = spatial_index_registration;
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    g_spatial_index_reg_flags = 0;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  }
  // The cache is freed while the instance it belongs to still exists, so this has to come before
  // the base TearDown.
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Stores GIS.ROADS.SHAPE as layer 7 with srid 41; the id shows up later in names such as A7_IX1,
  // and the srid in the auth_srid look-up. eflags picks the storage kind: 0x1000000 binary,
  // 0x4000000 ST_Geometry, 0x8000000 SDO_GEOMETRY. The third grid size stays 0. The coordref made
  // here is freed here once the row is stored. A failed ASSERT leaves this helper but does not
  // stop the calling test.
  void cache(int32_t eflags, double g1, double g2 = 0) {
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = eflags;
    row.gsize1 = g1;
    row.gsize2 = g2;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    row.coordref->srid = 41;
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  // Queues one domain index look-up; a null name leaves the result without a row, which the
  // exports report as QO_INDEX_NOEXIST. Binds read as type/bytes=value: type 5 is a terminated
  // string in two-byte characters, so GIS takes (3 + 1) x 2 = 8 bytes and DOMAIN (6 + 1) x 2 = 14.
  // Binds of type 1 elsewhere carry no terminator, so GIS takes 6 there.
  void domain_index(const char* name) {
    script.expect(kDomainIndex);
    script.binds({":owner_name 5/8=GIS", ":table_name 5/12=ROADS", ":column_name 5/12=SHAPE",
                  ":index_type 5/14=DOMAIN"});
    script.column("INDEX_NAME", SQLT_CHR, 128);
    if (name) script.row({name});
  }
};

TEST_F(OraTableSpatialIndexTest, AnotherOwnersTableRefusedByEveryExport) {
  cache(0x1000000, 100);
  SPATIAL_INDEX_INFO info{};
  // One plain and one quoted lower-case owner, so the refusal is checked for both ways of writing
  // a name. Neither is the current user GIS.
  for (const char16_t* t : {u"MAPS.ROADS", u"\"maps\".ROADS"}) {
    SCOPED_TRACE(vyr::core::narrow(t));
    EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, t, u"SHAPE"), QO_NOT_OWNER);
    EXPECT_EQ(DB_table_drop_spatial_index(&inst, t, u"SHAPE"), QO_NOT_OWNER);
    EXPECT_EQ(DB_table_describe_spatial_index(&inst, t, u"SHAPE", &info), QO_NOT_OWNER);
  }
  // Text that is no table name gets a different code from a foreign owner, and it too is turned
  // down before any SQL is sent.
  EXPECT_EQ(DB_table_describe_spatial_index(&inst, u"ROADS; DROP USER X", u"SHAPE", &info), QO_INVALID_NAME);
  EXPECT_EQ(script.statements(), "");
}

// A binary layer's grid index is "A<id>_IX1" with the layer's grid sizes; without one
// (load-only mode) the record stays empty. Its rebuild is the layer's own affair.
TEST_F(OraTableSpatialIndexTest, BinaryLayerGridIndex) {
  cache(0x1000000, 100, 300);
  SPATIAL_INDEX_INFO info{};
  // The names are given in lower case while the cached row holds them in upper case, so this also
  // checks that unquoted names are folded before the layer is looked up.
  ASSERT_EQ(DB_table_describe_spatial_index(&inst, u"gis.roads", u"shape", &info), 0);
  EXPECT_EQ(vyr::core::narrow(info.index_name), "A7_IX1");
  EXPECT_EQ(info.gsize1, 100);
  EXPECT_EQ(info.gsize2, 300);
  EXPECT_EQ(info.gsize3, 0);
  // The minimum lies above the maximum, an inverted extent that stands for no extent at all.
  // Describe fills it in even though the cached row's own extent fields are zero.
  EXPECT_EQ(info.minx, 9.999e35);
  EXPECT_EQ(info.maxm, -9.999e35);
  EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(script.statements(), "");

  // The same layer id is stored again with other flags, so the earlier row is cleared out first.
  db_layer_cache_clear(&inst);
  cache(0x1000000 | 0x100000, -1.0);
  ASSERT_EQ(DB_table_describe_spatial_index(&inst, u"ROADS", u"SHAPE", &info), 0);
  // info still holds A7_IX1 and 100 from the describe above, so the empty name and the zero show
  // that the record is reset on each call and not merely left alone.
  EXPECT_EQ(info.index_name[0], 0);
  EXPECT_EQ(info.gsize1, 0);
  EXPECT_EQ(script.statements(), "");

  // A layer of no storage kind this back-end indexes: nothing to rebuild.
  db_layer_cache_clear(&inst);
  cache(0, 100);
  EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(script.statements(), "");
}

// An SDO_GEOMETRY layer's domain index: described with the DBMS's own sizes, rebuilt
// with its adds-table twin when versioned, -64 without one; a failed rebuild is -51.
TEST_F(OraTableSpatialIndexTest, SdoLayerDomainIndex) {
  cache(0x8000000, -2.0);
  SPATIAL_INDEX_INFO info{};
  domain_index("ROADS_SIDX");
  ASSERT_EQ(DB_table_describe_spatial_index(&inst, u"ROADS", u"SHAPE", &info), 0);
  EXPECT_EQ(vyr::core::narrow(info.index_name), "ROADS_SIDX");
  EXPECT_EQ(info.gsize1, -2.0);
  EXPECT_EQ(info.gsize2, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Each export does its own look-up, hence three queued ones. No ALTER or DROP is queued behind
  // them: without a row the rebuild and the drop have to stop at the look-up.
  domain_index(nullptr);
  EXPECT_EQ(DB_table_describe_spatial_index(&inst, u"ROADS", u"SHAPE", &info), QO_INDEX_NOEXIST);
  domain_index(nullptr);
  EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), QO_INDEX_NOEXIST);
  domain_index(nullptr);
  EXPECT_EQ(DB_table_drop_spatial_index(&inst, u"ROADS", u"SHAPE"), QO_INDEX_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  domain_index("ROADS_SIDX");
  script.expect("ALTER INDEX GIS.ROADS_SIDX REBUILD");
  EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // With 0x8 in the registration's flags a second ALTER follows, for the index name with _a
  // appended. The failure is attached to that second statement, so the call reports an error
  // although the first index has already been rebuilt.
  g_spatial_index_reg_flags = 0x8;
  domain_index("ROADS_SIDX");
  script.expect("ALTER INDEX GIS.ROADS_SIDX REBUILD");
  script.expect("ALTER INDEX GIS.ROADS_SIDX_a REBUILD");
  script.fail(1418, "ORA-01418: specified index does not exist");
  EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), QO_DB_IO_ERROR);
  // An error from a directly executed statement is kept as the positive ORA number, while one
  // caught inside a PL/SQL block arrives as a negative SQLCODE (-1031 in the package test below).
  EXPECT_EQ(inst.common.xerr.dbms_code, 1418);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The drop: the domain index goes, and a failing drop stops before the layer's row.
  g_spatial_index_reg_flags = 0;
  domain_index("ROADS_SIDX");
  script.expect("drop index GIS.ROADS_SIDX");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_table_drop_spatial_index(&inst, u"ROADS", u"SHAPE"), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

// An ST_Geometry layer's index is made again with the grid sizes the type keeps for it
// and the layer's ST srid, and the layers row records them; without the type's entry
// there is no index (-64). The package's own code comes back as the product's.
TEST_F(OraTableSpatialIndexTest, StGeometryIndexMadeAgain) {
  // st_owner and admin_schema are both VYR in this test, so the expected SQL does not show which
  // of the two qualifies a given name.
  inst.st_owner = u"VYR";
  inst.st_release_read = 1;
  cache(0x4000000, 10);
  const char* grid =
      "select a.grid.grid1,a.grid.grid2,a.grid.grid3 from VYR.st_geometry_index a where owner = :owner_name and "
      "table_name = :table_name and column_name = :column_name";
  const std::vector<std::string> names = {":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"};
  script.expect(grid);
  script.binds(names);
  // The column is described but no row follows, so the type has no entry for this index. The call
  // ends there, before the old index could be dropped with no sizes to make it again.
  script.column("GRID1", SQLT_NUM, 22);
  EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), QO_INDEX_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(grid);
  script.binds(names);
  script.row({"1000", "4000", "0"});
  // The layer's srid is translated before use: 41 goes in, 3 comes back, and 3 is what the create
  // block below binds as :srid.
  script.expect("SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in");
  script.binds({":srid_in 3/4=41"});
  script.row({"3"});
  script.expect("DROP INDEX GIS.A7_IX1");
  // The block assembles the CREATE INDEX itself because the sizes go inside the PARAMETERS
  // literal. With 1000, 4000 and 0 the g2 branch is taken, giving ST_GRIDS = 1000:4000 ST_SRID = 3
  // ST_COMMIT_ROWS = 10000 between str1 and str2. WHEN OTHERS catches a failure, so the execute
  // succeeds either way and the outcome has to be read from :sql_code.
  script.expect(
      "declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);g1 number := 0;g2 number := "
      "0;g3 number := 0;srid      integer;stmt      varchar2(2000);cur       integer;nrows     integer; begin str1 := "
      ":str1; str2 := :str2; g1 := :g1; g2 := :g2; g3 := :g3; srid := :srid; grids := 'ST_GRIDS = ' || to_char(g1); "
      "if g3 > 0 then grids := grids || ':' || to_char(g2) || ':' || to_char(g3); elsif g2 > 0 then grids := grids || "
      "':' || to_char(g2); end if; grids := grids || ' ST_SRID = ' || to_char(srid) || ' ST_COMMIT_ROWS = 10000 '; "
      "stmt := str1 || grids || str2; cur := dbms_sql.open_cursor; dbms_sql.parse(cur, stmt, dbms_sql.native); nrows "
      ":= dbms_sql.execute(cur); dbms_sql.close_cursor(cur); :sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := "
      "SQLCODE; :error_str := SQLERRM; end;");
  script.binds({":str1 1/180=CREATE INDEX GIS.A7_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX "
                "PARAMETERS('",
                ":str2 1/48= PCTFREE 0 INITRANS 4') ", ":g1 4/8=1000", ":g2 4/8=4000", ":g3 4/8=0", ":srid 3/4=3",
                ":sql_code 3/8=<null>", ":error_str 1/1024=<null>"});
  script.output(":sql_code", "0");
  const char* grids =
      "BEGIN /* Wendal plsql */ VYR.layers_util.update_layer_grids (:in_owner,:in_table,:in_column,:g1,:g2,:g3); "
      "COMMIT; :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
      ":error_string := SQLERRM; END;";
  const std::vector<std::string> grid_binds = {
      ":in_owner 5/8=GIS", ":in_table 5/12=ROADS", ":in_column 5/12=SHAPE", ":g1 4/8=1000", ":g2 4/8=4000",
      ":g3 4/8=0",         ":sql_code 3/4=0",      ":error_string 5/1024="};
  // The layers row is written last, after the index exists, with the same sizes that were bound
  // for the create.
  script.expect(grids);
  script.binds(grid_binds);
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// Calls S_update_layer_grids directly to check how the package's SQLCODE is translated. Codes from
// -20000 downwards lose that base and become product codes: -20020 gives -20 and -20001 gives -1,
// with dbms_code left at 0. Another Oracle error such as -1031 becomes QO_DB_IO_ERROR and keeps
// its number in dbms_code.
TEST_F(OraTableSpatialIndexTest, LayerGridsRowThePackagesAnswers) {
  struct Case {
    const char* code;
    const char* text;
    int rc;
    int32_t dbms_code;
  } cases[] = {
      {"0", nullptr, 0, 0},
      {"-20020", "vyr.layer not found", -20, 0},
      {"-20001", nullptr, -1, 0},
      {"-1031", "ORA-01031: insufficient privileges", QO_DB_IO_ERROR, -1031},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A schema other than the fixture's VYR shows that the package prefix in both the SQL and the
    // error message follows admin_schema.
    inst.admin_schema = u"SDEADM";
    QO_LAYER l{};
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.gsize1 = 250.5;
    script.expect(
        "BEGIN /* Wendal plsql */ SDEADM.layers_util.update_layer_grids (:in_owner,:in_table,:in_column,:g1,:g2,:g3); "
        "COMMIT; :sql_code := SDEADM.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
        ":error_string := SQLERRM; END;");
    script.binds({":in_owner 5/8=GIS", ":in_table 5/12=ROADS", ":in_column 5/12=SHAPE", ":g1 4/8=250.5",
                      ":g2 4/8=0", ":g3 4/8=0", ":sql_code 3/4=0", ":error_string 5/1024="});
    script.output(":sql_code", c.code);
    // A case without text leaves :error_string as it was bound, empty; the return code must not
    // depend on a message being there.
    if (c.text) script.output(":error_string", c.text);
    EXPECT_EQ(S_update_layer_grids(&inst, &l), c.rc);
    EXPECT_EQ(script.faults(), "");
    if (c.rc != 0) {
      EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms_code);
      // The message names the procedure that failed and is the same for every failing case, with
      // or without text from the DBMS.
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
                "Error executing stored procedure SDEADM.layers_util.update_layer_grids");
    }
    script.reset();
  }
}

// Dropping a binary layer's grid index puts the layer into load-only mode with its
// row-id index kept, then records grid 1 of -1 and the load-only flag in its row.
TEST_F(OraTableSpatialIndexTest, DropOfABinaryLayersGridIndex) {
  cache(0x1000000, 100);
  // The order is part of the check: the trigger is disabled first, then the other indexes and the
  // S7 rows go, and A7_IX1 goes last. The names are built from layer id 7. No statement here
  // touches the row-id index.
  for (const char* sql : {"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_7 DISABLE", "DROP INDEX F7_UK1", "DROP INDEX F7_AREA_IX2",
                          "DROP INDEX F7_LEN_IX3", "TRUNCATE TABLE S7 REUSE STORAGE", "DROP INDEX S7_ix1",
                          "DROP INDEX S7_ix2", "DROP INDEX A7_IX1"})
    script.expect(sql);
  // The row is updated after the DDL has gone through. The eflags bound below are 0x1000000 +
  // 0x100000 = 16777216 + 1048576 = 17825792.
  script.expect(
      "DECLARE layer  VYR.layers_util.layer_record_t; BEGIN /* Wendal plsql */ layer.layer_id := :layer_id; "
      "layer.description := :description; layer.gsize1 := :gsize1; layer.gsize2 := :gsize2; layer.gsize3 := "
      ":gsize3; layer.minx := :minx; layer.miny := :miny; layer.maxx := :maxx; layer.maxy := :maxy; layer.minz := "
      ":minz; layer.minm := :minm; layer.maxz := :maxz; layer.maxm := :maxm; layer.eflags := :eflags; "
      "layer.layer_mask := :layer_mask; layer.layer_config := :layer_config; layer.optimal_array_size := "
      ":optimal_array_size; layer.stats_date := :stats_date; layer.minimum_id := :minimum_id; layer.secondary_srid "
      ":= :secondary_srid; VYR.layers_util.update_layer (layer); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION "
      "WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  // Grid 1 of -1 and the load-only flag (0x100000) beside the binary kind; the mask's
  // keep-references bit is the call's request, not stored.
  script.binds({":layer_id 3/4=7", ":description 5/2=<null>", ":gsize1 4/8=-1", ":gsize2 4/8=0", ":gsize3 4/8=0",
                ":minx 4/8=0", ":miny 4/8=0", ":maxx 4/8=0", ":maxy 4/8=0", ":minz 4/8=0", ":minm 4/8=0",
                ":maxz 4/8=0", ":maxm 4/8=0", ":eflags 3/4=17825792", ":layer_mask 3/4=0", ":layer_config 5/2=<null>",
                ":optimal_array_size 3/4=<null>", ":stats_date 3/4=<null>", ":minimum_id 3/8=0",
                ":secondary_srid 3/4=<null>", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_table_drop_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(inst.keep_rowid_index, 0) << "the flag is the call's only";
  EXPECT_EQ(script.faults(), "");
  // The export sends no commit or rollback of its own, and the update_layer block holds no COMMIT,
  // unlike update_layer_grids. Oracle commits around each DDL statement, but the row update comes
  // after the last of them and is left to the caller's transaction.
  EXPECT_EQ(script.counts().commits + script.counts().rollbacks, 0);
}

// A column of no layer: its storage as the DBMS describes it, then its domain index
// described (the DBMS's sizes for SDO_GEOMETRY, the type's for ST_Geometry), rebuilt
// and dropped; a column that is not spatial is -114 before any index look-up.
TEST_F(OraTableSpatialIndexTest, DomainIndexOfAColumnOfNoLayer) {
  inst.st_owner = u"VYR";
  inst.st_release_read = 1;
  // Queues the layers look-up that a cache miss causes; this test never calls cache(). All 47
  // result columns are described but no row is given, which is how the column is found to belong
  // to no layer.
  const auto no_layer = [&] {
    script.expect((oratest::kColumns + oratest::kFrom +
                   "ly.srid = sr.srid AND ly.table_name = :table_name AND spatial_column = :column_name AND "
                   "ly.owner = :owner_name")
                      .c_str());
    for (int i = 1; i <= 47; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
    script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE", ":owner_name 1/6=GIS"});
  };
  // Queues the select whose described column type tells the storage; no row is needed. An object
  // column is told by type name and owner together, and a null type stands for an ordinary number
  // column.
  const auto probe = [&](const char* type, const char* owner) {
    script.expect("SELECT SHAPE FROM GIS.ROADS");
    if (type) {
      script.column("SHAPE", SQLT_NTY, 0);
      script.column_object(type, owner);
    } else {
      script.column("SHAPE", SQLT_NUM, 22, 9, 0);
    }
  };
  SPATIAL_INDEX_INFO info{};
  no_layer();
  probe("SDO_GEOMETRY", "MDSYS");
  domain_index("SHAPE_4411_2_SIDX");
  ASSERT_EQ(DB_table_describe_spatial_index(&inst, u"ROADS", u"SHAPE", &info), 0);
  EXPECT_EQ(vyr::core::narrow(info.index_name), "SHAPE_4411_2_SIDX");
  // There is no layers row here to supply a size, so the -2 comes from the column being
  // SDO_GEOMETRY.
  EXPECT_EQ(info.gsize1, -2.0);
  EXPECT_EQ(info.minx, 9.999e35);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  no_layer();
  probe("ST_GEOMETRY", "VYR");
  // For ST_Geometry two sources are joined: the name comes from the dictionary and the sizes from
  // the type's own entry, read after it.
  domain_index("SHAPE_4411_2_SIDX");
  script.expect(
      "select a.grid.grid1,a.grid.grid2,a.grid.grid3 from VYR.st_geometry_index a where owner = :owner_name and "
      "table_name = :table_name and column_name = :column_name");
  script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
  script.row({"250", "0", "0"});
  ASSERT_EQ(DB_table_describe_spatial_index(&inst, u"ROADS", u"SHAPE", &info), 0);
  EXPECT_EQ(vyr::core::narrow(info.index_name), "SHAPE_4411_2_SIDX");
  EXPECT_EQ(info.gsize1, 250);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  no_layer();
  probe("SDO_GEOMETRY", "MDSYS");
  domain_index("SHAPE_4411_2_SIDX");
  script.expect("ALTER INDEX GIS.SHAPE_4411_2_SIDX REBUILD");
  EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // An ST_Geometry column without shapes keeps its index and has it rebuilt; with
  // shapes its index is made anew with sizes from their extent (here one point a cell)
  // and the srid of the first value.
  for (const char* shapes : {"0", "12"}) {
    SCOPED_TRACE(shapes);
    no_layer();
    probe("ST_GEOMETRY", "VYR");
    // Null and empty shapes are left out of the count, since they add nothing to an extent. The
    // count decides the branch and later divides the area.
    script.expect("select count(*) from GIS.ROADS x where x.SHAPE.entity != 0 and x.SHAPE.numpts != 0");
    script.column("COUNT(*)", SQLT_NUM, 22, 38, 0);
    script.row({shapes});
    domain_index("SHAPE_4411_2_SIDX");
    const bool empty = std::string(shapes) == "0";
    if (empty) {
      script.expect("ALTER INDEX GIS.SHAPE_4411_2_SIDX REBUILD");
    } else {
      script.expect(
          "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
          "MAX(a.SHAPE.maxz), MIN(a.SHAPE.minm), MAX(a.SHAPE.maxm) FROM GIS.ROADS a WHERE a.SHAPE.entity != 0 AND "
          "(a.SHAPE.numpts != 0 OR (a.SHAPE.numpts = 0 AND a.SHAPE.len != 0))");
      for (const char* c : {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"}) script.column(c, SQLT_NUM, 22);
      // The extent is 100 by 50; the null z and m ranges stand for shapes without those values.
      script.row({"0", "0", "100", "50", nullptr, nullptr, nullptr, nullptr});
      script.expect(
          "select x.SHAPE.entity, x.SHAPE.srid, x.SHAPE.minz, x.SHAPE.minm, x.SHAPE.maxm from GIS.ROADS x where "
          "x.SHAPE is not null and (x.SHAPE.numpts > 0 or (x.SHAPE.numpts = 0 and x.SHAPE.len != 0)) and "
          "x.SHAPE.points is not null and rownum = 1");
      for (const char* c : {"ENTITY", "SRID", "MINZ", "MINM", "MAXM"}) script.column(c, SQLT_NUM, 22);
      // The srid 5 of this first value is already the type's own, so it goes into the create
      // unchanged, with no auth_srid look-up as in the layer case.
      script.row({"1", "5", nullptr, nullptr, nullptr});
      script.expect(
          "SELECT sr_name,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,min_x,max_x,min_y,max_y,min_z,"
          "max_z,min_m,max_m,cs_name,cs_type,organization,org_coordsys_id,definition,description,cs_id FROM "
          "VYR.st_spatial_references WHERE srid = :srid_in");
      script.binds({":srid_in 3/4=5"});
      script.row({"UNKNOWN", "-1000", "-1000", "1000", "0", "1", "0", "1", "0", "1", "0", "1", "0", "1", "0", "1",
                  nullptr, nullptr, nullptr, nullptr, "UNKNOWN", nullptr, nullptr});
      // Unlike the ALTER above, the drop and the create give the index name without an owner, so
      // Oracle takes it from the session's schema. That fits because the exports refuse tables of
      // other owners.
      script.expect("DROP INDEX SHAPE_4411_2_SIDX");
      script.expect(
          "declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);g1 number := 0;g2 number "
          ":= 0;g3 number := 0;srid      integer;stmt      varchar2(2000);cur       integer;nrows     integer; begin "
          "str1 := :str1; str2 := :str2; g1 := :g1; g2 := :g2; g3 := :g3; srid := :srid; grids := 'ST_GRIDS = ' || "
          "to_char(g1); if g3 > 0 then grids := grids || ':' || to_char(g2) || ':' || to_char(g3); elsif g2 > 0 then "
          "grids := grids || ':' || to_char(g2); end if; grids := grids || ' ST_SRID = ' || to_char(srid) || ' "
          "ST_COMMIT_ROWS = 10000 '; stmt := str1 || grids || str2; cur := dbms_sql.open_cursor; dbms_sql.parse(cur, "
          "stmt, dbms_sql.native); nrows := dbms_sql.execute(cur); dbms_sql.close_cursor(cur); :sql_code := 0; "
          "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_str := SQLERRM; end;");
      // Grid 1 is the side of a square cell when the extent is shared among the 12 shapes:
      // sqrt(100 x 50 / 12) = 20.4124. Grids 2 and 3 are 0, so the block writes a single size
      // after ST_GRIDS.
      script.binds({":str1 1/194=CREATE INDEX SHAPE_4411_2_SIDX ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX "
                    "PARAMETERS('",
                    ":str2 1/48= PCTFREE 0 INITRANS 4') ", ":g1 4/8=20.412414523193153", ":g2 4/8=0", ":g3 4/8=0",
                    ":srid 3/4=5", ":sql_code 3/8=<null>", ":error_str 1/1024=<null>"});
      // Nothing is expected after the create: with no layer there is no layers row in which to
      // record the new sizes.
      script.output(":sql_code", "0");
    }
    EXPECT_EQ(DB_table_rebuild_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }

  no_layer();
  probe("SDO_GEOMETRY", "MDSYS");
  domain_index("SHAPE_4411_2_SIDX");
  // The drop of a column of no layer likewise ends with the index itself, with no update_layer
  // call after it.
  script.expect("drop index GIS.SHAPE_4411_2_SIDX");
  EXPECT_EQ(DB_table_drop_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  no_layer();
  probe("SDO_GEOMETRY", "MDSYS");
  domain_index(nullptr);
  EXPECT_EQ(DB_table_drop_spatial_index(&inst, u"ROADS", u"SHAPE"), QO_INDEX_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  no_layer();
  // The column is described as a plain number, and no index look-up is queued behind it.
  probe(nullptr, nullptr);
  EXPECT_EQ(DB_table_describe_spatial_index(&inst, u"ROADS", u"SHAPE", &info), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
