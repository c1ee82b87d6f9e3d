// The layers table's writes over the scripted client: the insert's 42 binds with its
// geometry-columns record, the geometry types, the unset reference stored as the
// geographic default, the update's spatial-reference steps, the extent's NULL ranges,
// the rename and delete, and the package's codes mapped; no write commits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "layers/ora_layer_rows.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "../statement/ora_test_instance.h"
#include "ora_layer_row_script.h"

namespace vyr::ora {
// Declared here by hand; SetUp stores the result in inst.common.backend before the layer cache is
// initialised.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// Tail shared by the layers_util blocks. An exception inside the block is caught and turned into
// SQLCODE and SQLERRM in the two output binds, so the execution itself does not fail. That is why
// the tests script a package error with output(":sql_code", ...), and keep fail(...) for a plain
// statement.
const char* kEnd =
    ":sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

// Puts a block together as declare, BEGIN, the tag, body and kEnd. The declare part is either
// empty or ends in a blank, and body brings its own closing semicolon, because only a blank is put
// between body and kEnd.
std::string block(const std::string& declare, const std::string& body) {
  return declare + "BEGIN /* Wendal plsql */ " + body + " " + kEnd;
}

// The search for a reference without an authority: srtext takes part and both authority columns
// must be null. The tests where an authority is known expect another text, which drops srtext and
// compares auth_srid and auth_name. The NVL calls let a row with a null tolerance match a bound 0.
const char* kFindPlain =
    "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and "
    "falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and srtext = :srtext and "
    "object_flags = :object_flags and auth_srid is null and auth_name is null and NVL(xycluster_tol,0.0) = "
    ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol";

// The block assigns 39 fields and passes :g_table_name as the call's third argument; the two
// outputs of kEnd make 42. The geometry table is bound twice, as :gcol_table_name in the record
// and as :g_table_name for the call, and the two can differ: for an SDO_GEOMETRY layer the first
// is ROADS while the second stays F12.
const std::string kInsertBlock = block(
    "DECLARE layer  VYR.layers_util.layer_record_t; geocol  VYR.layers_util.geocol_record_t; ",
    "layer.layer_id := :layer_id; layer.description := :description; layer.database_name := :database_name; "
    "layer.table_name := :table_name; layer.owner := :owner; layer.spatial_column := :spatial_column; layer.eflags "
    ":= :eflags; layer.layer_mask := :layer_mask; layer.gsize1 := :gsize1; layer.gsize2 := :gsize2; layer.gsize3 := "
    ":gsize3; layer.minx := :minx; layer.miny := :miny; layer.maxx := :maxx; layer.maxy := :maxy; layer.cdate := "
    ":cdate; layer.layer_config := :layer_config; layer.optimal_array_size := :optimal_array_size; "
    "layer.stats_date := :stats_date; layer.minimum_id := :minimum_id; layer.srid := :srid; layer.base_layer_id := "
    ":base_layer_id; layer.minz := :minz; layer.minm := :minm; layer.maxz := :maxz; layer.maxm := :maxm; "
    "layer.secondary_srid := :secondary_srid; geocol.f_table_catalog := :f_table_catalog; geocol.f_table_schema := "
    ":f_table_schema; geocol.f_table_name := :f_table_name; geocol.f_geometry_column := :f_geometry_column; "
    "geocol.g_table_catalog := :g_table_catalog; geocol.g_table_schema := :g_table_schema; geocol.g_table_name := "
    ":gcol_table_name; geocol.storage_type := :storage_type; geocol.geometry_type := :geometry_type; "
    "geocol.coord_dimension := :coord_dimension; geocol.max_ppr := :max_ppr; geocol.srid := :gcol_srid; "
    "VYR.layers_util.insert_layer (layer, geocol, :g_table_name);");

// Kept apart from its block so that the test with a new spatial column can put one more assignment
// in front. There is no srid among the fields: a layer's change of reference goes through
// statements of its own after this one.
const std::string kUpdateFields =
    "layer.layer_id := :layer_id; layer.description := :description; layer.gsize1 := :gsize1; layer.gsize2 := "
    ":gsize2; layer.gsize3 := :gsize3; layer.minx := :minx; layer.miny := :miny; layer.maxx := :maxx; layer.maxy := "
    ":maxy; layer.minz := :minz; layer.minm := :minm; layer.maxz := :maxz; layer.maxm := :maxm; layer.eflags := "
    ":eflags; layer.layer_mask := :layer_mask; layer.layer_config := :layer_config; layer.optimal_array_size := "
    ":optimal_array_size; layer.stats_date := :stats_date; layer.minimum_id := :minimum_id; layer.secondary_srid := "
    ":secondary_srid; ";
// Must stay below kUpdateFields. Both are built at run time, in the order of their definitions in
// this source, so a block defined earlier would join a string not yet constructed.
const std::string kUpdateBlock =
    block("DECLARE layer  VYR.layers_util.layer_record_t; ", kUpdateFields + "VYR.layers_util.update_layer (layer);");

// Counts the layers that use the srid of layer 12 as first or secondary reference, plus the raster
// columns on it. The outer join keeps layers without rasters in the count. The layer counts
// itself, so a result of 1 means nobody else shares the reference. The id is written into the
// text, not bound, so another layer needs another text.
const char* kCount =
    "SELECT COUNT(DISTINCT a.layer_id) + COUNT(DISTINCT b.rastercolumn_id) FROM VYR.LAYERS a, VYR.RASTER_COLUMNS b "
    "WHERE a.srid = b.srid (+) AND (a.srid = (SELECT srid FROM VYR.LAYERS WHERE layer_id = 12) OR  a.secondary_srid "
    "= (SELECT srid FROM VYR.LAYERS WHERE layer_id = 12))";

// The run of blanks before WHERE is part of the expected statement. A test that queues no row
// after this select stands for a column without metadata.
const char* kSdoMetadataSelect =
    "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
    "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";

// Fixture with one binary layer, its reference and helpers that queue expected statements. A test
// queues statements in the order the code under test issues them: expect first, then the binds,
// columns, rows or outputs of that statement. It then makes the call and checks faults(). Changing
// a value in SetUp means changing the bind lists that repeat it.
class OraLayerRowsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // With the zone fixed, the scripted SYSDATE text 2023-11-14 22:13:20 is 1700000000 seconds on
    // every machine, the number expected in :cdate. tzset makes the C library take up the new TZ.
    setenv("TZ", "UTC0", 1);
    tzset();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.clock_offset = 0x7FFFFFFF;
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // Without the server's stamps a cached layer goes stale at every second.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
    // The arguments are falsex, falsey, xyunits, falsez, zunits, falsem and munits, as ref_binds
    // repeats them. The three origins and the xy units all differ, so a mix-up among them shows in
    // the binds.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -2000, 100, -10, 1, -20, 1), 0);
    ref->xy_cluster_tol = 0.01;
    ref->z_cluster_tol = 0.5;
    ref->m_cluster_tol = 0.25;
    ref->object_flags = 1;
    // These 13 characters set the sizes seen in the binds: 26 bytes as type 1 and 28 bytes as type
    // 5, where a terminator is counted.
    std::strcpy(ref->description, "PROJCS[\"UTM\"]");
    l.layer_id = 12;
    // The sum is 16777216 + 16 + 262144 = 17039376, the :eflags value in the bind lists. The kind
    // 0x10 gives geometry type 5, and 0x40000 raises it to 11.
    l.eflags = 0x1000000 | 0x10 | 0x40000;
    l.layer_mask = 0;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    vyr::core::wcopy(l.description, QO_LAYER_DESC_LEN, u"roads of 2024");
    l.gsize1 = 250;
    l.minx = 0, l.miny = 1, l.maxx = 100, l.maxy = 101;
    l.minz = 1, l.maxz = 0;  // no z range
    // Unlike z, the m range has its minimum below its maximum, so 2 and 3 are bound as they are;
    // one layer thus covers both outcomes.
    l.minm = 2, l.maxm = 3;
    // More than 32 bits can hold, so a narrowed value would show; the bind is 8 bytes wide where
    // the other integers take 4.
    l.minimum_id = 5000000000LL;
    l.base_layer_id = 0;
    // The layer only points at the fixture's reference. An insert writes the srid it found through
    // this pointer, which is how the tests can read it from ref afterwards. TearDown frees it
    // once, through ref.
    l.coordref = ref;
  }
  void TearDown() override {
    db_coordref_free_with_text(ref);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Queues the read of the server's clock. In the insert tests it comes before the reference
  // search, and for an SDO_GEOMETRY layer after the step that looks for an authority.
  void sysdate() {
    script.expect("SELECT SYSDATE FROM DUAL ");
    script.row({"2023-11-14 22:13:20"});  // 1700000000
  }
  // Queues a reference search that answers with the given srid. It serves only the form without an
  // authority; the tests with one write out their own statement and binds.
  void find(const std::vector<std::string>& values, const char* srid) {
    script.expect(kFindPlain);
    script.binds(values);
    script.column("SRID", SQLT_NUM, 22, 10, 0);
    if (srid) script.row({srid});
  }
  // The bind notation is name, OCI type, slash, size in bytes, equals, value. Type 3 is an
  // integer, 4 a double, 1 characters without terminator, 5 a terminated string. Text takes two
  // bytes a character: PROJCS["UTM"] has 13, so 1/26 here. The list repeats the values of SetUp,
  // so a test that changes ref needs its own list.
  std::vector<std::string> ref_binds() const {
    return {":falsex 4/8=-1000", ":falsey 4/8=-2000", ":xyunits 4/8=100",  ":falsez 4/8=-10",
            ":zunits 4/8=1",     ":falsem 4/8=-20",   ":munits 4/8=1",     ":srtext 1/26=PROJCS[\"UTM\"]",
            ":object_flags 3/4=1", ":xycluster_tol 4/8=0.01", ":zcluster_tol 4/8=0.5", ":mcluster_tol 4/8=0.25"};
  }
  // Adds the two outputs that kEnd assigns. The code here is what the bind holds before the call;
  // what the server answers is set separately with script.output, so a bind of 0 and an answer of
  // -20003 belong to the same statement. The list is taken by value, so a caller's const list can
  // be reused.
  static std::vector<std::string> with_outputs(std::vector<std::string> v, const char* code = "0") {
    v.push_back(std::string(":sql_code 3/4=") + code);
    v.push_back(":error_string 5/1024=");
    return v;
  }
  // Puts a layer in the cache, so that a later call can look it up without a scripted read of its
  // row. An ASSERT that fails in here leaves only this helper, not the test that called it.
  void cache(const QO_LAYER& layer) {
    QO_LAYER row = layer;
    // Replaces the pointer copied from the layer with a new reference, so the free below does not
    // touch the fixture's ref. The values of ref are not carried over to the new one.
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  // The 42 binds for the layer of SetUp. The srid appears twice, for the layer row and the
  // geometry-columns row. Empty strings go as NULL with size 2, the terminator alone. A zero
  // secondary srid, array size or statistics date goes as NULL too, while a zero grid size, mask
  // or base layer id is bound as 0.
  std::vector<std::string> insert_binds(const std::string& srid) const {
    return with_outputs({":layer_id 3/4=12",
                             ":description 5/28=roads of 2024",
                             ":database_name 5/2=<null>",
                             ":table_name 5/12=ROADS",
                             ":owner 5/8=GIS",
                             ":spatial_column 5/12=SHAPE",
                             ":eflags 3/4=17039376",
                             ":layer_mask 3/4=0",
                             ":gsize1 4/8=250",
                             ":gsize2 4/8=0",
                             ":gsize3 4/8=0",
                             ":minx 4/8=0",
                             ":miny 4/8=1",
                             ":maxx 4/8=100",
                             ":maxy 4/8=101",
                             ":cdate 3/4=1700000000",
                             ":layer_config 5/2=<null>",
                             ":optimal_array_size 3/4=<null>",
                             ":stats_date 3/4=<null>",
                             ":minimum_id 3/8=5000000000",
                             ":srid 3/4=" + srid,
                             ":base_layer_id 3/4=0",
                             ":minz 4/8=<null>",
                             ":minm 4/8=2",
                             ":maxz 4/8=<null>",
                             ":maxm 4/8=3",
                             ":secondary_srid 3/4=<null>",
                             ":f_table_catalog 5/2=<null>",
                             ":f_table_schema 5/8=GIS",
                             ":f_table_name 5/12=ROADS",
                             ":f_geometry_column 5/12=SHAPE",
                             ":g_table_catalog 5/2=<null>",
                             ":g_table_schema 5/8=GIS",
                             ":gcol_table_name 5/8=F12",
                             ":storage_type 3/4=2",
                             ":geometry_type 3/4=11",
                             ":coord_dimension 3/4=2",
                             ":max_ppr 3/4=<null>",
                             ":gcol_srid 3/4=" + srid,
                             ":g_table_name 5/8=F12"});
  }
  // The insert's binds for an SDO_GEOMETRY layer of points and areas (eflags as the case
  // sets them) stored in its business table.
  std::vector<std::string> sdo_insert_binds(const std::string& srid, const std::string& mask) const {
    // Starts from the binary layer's list and replaces the entries that differ. The :g_table_name
    // argument is not among them and stays F12.
    std::vector<std::string> b = insert_binds(srid);
    for (std::string& v : b) {
      // rfind with position 0 tests for a prefix. The blank after the name ends it, so a longer
      // name that starts the same way would not match.
      if (v.rfind(":eflags ", 0) == 0) v = ":eflags 3/4=" + std::to_string(l.eflags);
      if (v.rfind(":layer_mask ", 0) == 0) v = ":layer_mask 3/4=" + mask;
      if (v.rfind(":gcol_table_name ", 0) == 0) v = ":gcol_table_name 5/12=ROADS";
      // Type 6 is fixed here, so the list fits only layers with more than one kind of geometry,
      // such as 0x2 with 0x10.
      if (v.rfind(":geometry_type ", 0) == 0) v = ":geometry_type 3/4=6";
    }
    return b;
  }
  KxCoordRef* ref = nullptr;
  // Value-initialised, so the fields SetUp does not set are zero or empty; the NULL binds for the
  // keyword, the secondary srid and the dates rest on that.
  QO_LAYER l{};
};

TEST(OraLayerGeometryTypeTest, LastKindWinsAndSdoMixesAreSix) {
  // How the expected types come about: 0x2 gives 1, 0x4 and 0x8 give 3, 0x10 gives 5, a later kind
  // replaces an earlier one, and 0x40000 adds 6. So 0x2 | 0x10 | 0x40000 is 5 + 6 = 11. With
  // 0x8000000 and two kinds the answer is 6 instead, whether or not 0x40000 is set.
  struct Case {
    int32_t eflags, type;
  } cases[] = {
      {0, 0},
      {0x2, 1},
      {0x2 | 0x40000, 7},
      {0x4, 3},
      {0x8 | 0x40000, 9},
      {0x10, 5},
      {0x2 | 0x10 | 0x40000 | 0x1000000, 11},  // binary: the last kind
      {0x2 | 0x10 | 0x40000 | 0x8000000, 6},   // SDO_GEOMETRY: more than one kind
      {0x2 | 0x4 | 0x8000000, 6},
      {0x4 | 0x40000 | 0x8000000, 9},          // one kind stays itself
      {0x2 | 0x4 | 0x800000, 3},               // topology is not SDO_GEOMETRY
  };
  for (const Case& c : cases) EXPECT_EQ(db_layer_geometry_type(c.eflags), c.type) << std::hex << c.eflags;
}

// A binary layer: the srid found for its reference, then one block of 42 binds whose
// geometry-columns record names F<n>, storage type 2, type 11, two dimensions.
TEST_F(OraLayerRowsTest, InsertBindsTheLayerAndItsGeometryColumnsRecord) {
  sysdate();
  find(ref_binds(), "7");
  script.expect(kInsertBlock.c_str());
  script.binds(insert_binds("7"));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_layers_def_insert(&inst, &l), 0);
  // The srid found by the search comes back in the caller's reference, not only in the binds.
  EXPECT_EQ(ref->srid, 7);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 0);
  // Neither commit nor rollback: ending the transaction is left to the caller.
  EXPECT_EQ(script.counts().rollbacks, 0);
}

// The table name loses its blanks in the layer row, keeps them in the geometry-columns
// row; a blank one writes nothing.
TEST_F(OraLayerRowsTest, BlankTableNameWritesNothing) {
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"   ");
  EXPECT_EQ(DB_sp_layers_def_insert(&inst, &l), QO_INVALID_LAYER_NAME);
  // No statement at all: the name is refused before the clock is read and before a reference is
  // searched.
  EXPECT_EQ(script.statements(), "");
}

// The unset reference is searched and stored as the geographic default; the caller's
// reference takes its values and srid.
TEST_F(OraLayerRowsTest, UnsetReferenceBecomesTheGeographicDefault) {
  // These origins and units, together with the tolerances and the text below, are what the insert
  // takes for an unset reference.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
  ref->xy_cluster_tol = 2.0;
  ref->z_cluster_tol = ref->m_cluster_tol = 0;
  std::strcpy(ref->description, "unknown");
  sysdate();
  // None of the values set above is searched for; all the binds but the object flags come from the
  // default. Its text has 145 characters, hence 290 bytes.
  find({":falsex 4/8=-400", ":falsey 4/8=-400", ":xyunits 4/8=1e+09", ":falsez 4/8=-1e+05", ":zunits 4/8=10000",
        ":falsem 4/8=-1e+05", ":munits 4/8=10000",
        ":srtext 1/290=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
        "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]",
        ":object_flags 3/4=1", ":xycluster_tol 4/8=8.983153e-09", ":zcluster_tol 4/8=0.001",
        ":mcluster_tol 4/8=0.001"},
       "3");
  script.expect(kInsertBlock.c_str());
  script.binds(insert_binds("3"));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_layers_def_insert(&inst, &l), 0);
  EXPECT_EQ(ref->srid, 3);
  EXPECT_EQ(ref->falsex, -400);
  EXPECT_EQ(ref->xyunits, 1e9);
  EXPECT_STREQ(ref->description, "unknown") << "the caller's text buffer is left as it is";
  EXPECT_EQ(script.faults(), "");
}

// The package's answers: its own codes by +20000 with no DBMS code, others as -51 with
// the code kept; the message names the procedure, the text is SQLERRM.
TEST_F(OraLayerRowsTest, PackageCodesMapped) {
  const std::string rename = block("", "VYR.layers_util.change_layer_table_name (:table_name, :layer_id);");
  const std::string remove = block("", "VYR.layers_util.delete_layer (:layer_id);");
  // Traced: -20003 + 20000 = -3, and dbms_code stays 0 because the code is the package's own.
  // -1400 lies outside that range, so the caller gets QO_DB_IO_ERROR and finds -1400 in dbms_code.
  struct Case {
    const char* code;
    int rc, dbms;
  } cases[] = {{"0", 0, 0}, {"-20003", -3, 0}, {"-1400", QO_DB_IO_ERROR, -1400}};
  QO_LAYER cached = l;
  // With the layer cached, the first rename needs no read of the layers row.
  cache(cached);
  EXPECT_EQ(db_layer_cache_in_use(&inst), 1);
  // True after a rename that succeeded. The first case succeeds, so the second expects a read of
  // the row; the second is refused and leaves the layer cached, so the third expects none.
  bool renamed = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (renamed) {
      // The renamed layer left the cache: the rename's check reads its row under the new name.
      script.expect(oratest::kById.c_str());
      script.binds({":layer_id 3/4=12"});
      script.row(oratest::values(oratest::layer_row(12, "GIS", "ROAD2", "SHAPE", l.eflags)));
      renamed = false;
    }
    script.expect(rename.c_str());
    script.binds(with_outputs({":table_name 5/12=ROAD2", ":layer_id 3/4=12"}));
    script.output(":sql_code", c.code);
    // The error text is scripted only for the refused cases; the successful one leaves the output
    // as bound.
    if (c.rc) script.output(":error_string", "ORA-01400: cannot insert NULL");
    EXPECT_EQ(DB_sp_layers_def_change_table_name(&inst, 12, u"ROAD2"), c.rc);
    renamed = c.rc == 0;
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    if (c.rc) {
      EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("VYR.layers_util.change_layer_table_name"),
                std::string::npos);
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-01400: cannot insert NULL");
    }
    EXPECT_EQ(script.faults(), "");
    // Clears the script, so that the next case starts without this one's expectations and counts.
    script.reset();
  }
  // No read of the row is expected before the delete: the last rename was refused, so the layer is
  // still in the cache.
  script.expect(remove.c_str());
  script.binds(with_outputs({":layer_id 3/4=12"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_layers_def_delete(&inst, 12), 0);
  EXPECT_EQ(db_layer_cache_in_use(&inst), 0) << "the layer left the cache";
  EXPECT_EQ(script.counts().commits, 0);
}

// The update's spatial-reference steps by the count of the reference's users.
TEST_F(OraLayerRowsTest, UpdateFollowsTheSpatialReference) {
  // The same list serves all four cases. The mask in it is always 4, because 0x40000004 without
  // 0x40000000 is 4 as well.
  const std::vector<std::string> fields = {
      ":layer_id 3/4=12",      ":description 5/28=roads of 2024", ":gsize1 4/8=250",   ":gsize2 4/8=0",
      ":gsize3 4/8=0",         ":minx 4/8=0",                     ":miny 4/8=1",       ":maxx 4/8=100",
      ":maxy 4/8=101",         ":minz 4/8=<null>",                ":minm 4/8=2",       ":maxz 4/8=<null>",
      ":maxm 4/8=3",           ":eflags 3/4=17039376",            ":layer_mask 3/4=4", ":layer_config 5/2=<null>",
      ":optimal_array_size 3/4=<null>", ":stats_date 3/4=<null>", ":minimum_id 3/8=5000000000",
      ":secondary_srid 3/4=<null>"};
  // The change in place carries the text and the three tolerances, not the origins or units.
  const std::string in_place = block(
      "", "VYR.layers_util.update_spatial_references (:layer_id,:srtext,:xycluster_tol,:zcluster_tol,:mcluster_tol);");
  const std::string pointed = block("", "VYR.layers_util.update_layer_srid (:layer_id,:srid);");
  // users is the scripted answer to the count; a null pointer means that no count is expected,
  // since the caller keeps the references.
  struct Case {
    const char* what;
    int32_t mask;
    const char* users;
    int rc, rollbacks;
  } cases[] = {
      {"the caller keeps the references: mask stored without 0x40000000", 0x40000004, nullptr, 0, 0},
      {"the reference is the layer's alone: changed in place", 4, "1", 0, 0},
      {"shared: a matching reference found and the layer pointed at it", 4, "2", 0, 0},
      {"no user at all: rolled back", 4, "0", QO_DB_IO_ERROR, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    l.layer_mask = c.mask;
    script.expect(kUpdateBlock.c_str());
    script.binds(with_outputs(fields));
    script.output(":sql_code", "0");
    if (c.users) {
      script.expect(kCount);
      script.column("COUNT", SQLT_NUM, 22, 38, 0);
      script.row({c.users});
      // The warning comes with a good row. The update has to go on with the count it fetched and
      // not treat the warning as a failure.
      script.warn(24347, "ORA-24347: Warning of a NULL column in an aggregate function");
    }
    // One user is the layer itself, so changing the shared row affects nobody else.
    if (c.users && std::string(c.users) == "1") {
      script.expect(in_place.c_str());
      script.binds(with_outputs({":layer_id 3/4=12", ":srtext 5/28=PROJCS[\"UTM\"]", ":xycluster_tol 4/8=0.01",
                                 ":zcluster_tol 4/8=0.5", ":mcluster_tol 4/8=0.25"}));
      script.output(":sql_code", "0");
    }
    // With a second user the row must stay as it is. The search by values answers 9, and that srid
    // is what the layer is pointed at.
    if (c.users && std::string(c.users) == "2") {
      find(ref_binds(), "9");
      script.expect(pointed.c_str());
      // This statement binds its outputs differently, an 8-byte code and a type 1 text that are
      // both NULL on entry, so with_outputs does not fit here.
      script.binds({":layer_id 3/4=12", ":srid 3/4=9", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
      script.output(":sql_code", "0");
    }
    // With no user at all the layer's own row was not counted, so the update fails although its
    // block has already run; the rollback takes that write back.
    EXPECT_EQ(DB_sp_layers_def_update(&inst, &l), c.rc);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    EXPECT_EQ(script.counts().rollbacks, c.rollbacks);
    script.reset();
  }
}

// S_update_layers_def renames the spatial column; the minimum id goes unsigned.
TEST_F(OraLayerRowsTest, UpdateWithANewSpatialColumn) {
  // 0x40000004 is 1073741828, and here it reaches the row unchanged, while DB_sp_layers_def_update
  // stores 4 for the same mask. One statement is expected in all: no count of the reference's
  // users follows.
  l.layer_mask = 0x40000004;
  // The text assigns spatial_column first, while the bind list has layer_id first. Named binds do
  // not depend on the order in the text.
  script.expect(block("DECLARE layer  VYR.layers_util.layer_record_t; ",
                      "layer.spatial_column := :spatial_column; " + kUpdateFields +
                          "VYR.layers_util.update_layer (layer, :new_spatial_column);")
                    .c_str());
  // The mask is stored as given.
  script.binds(with_outputs({":layer_id 3/4=12", ":spatial_column 5/12=SHAPE", ":description 5/28=roads of 2024",
                             ":gsize1 4/8=250", ":gsize2 4/8=0", ":gsize3 4/8=0", ":minx 4/8=0", ":miny 4/8=1",
                             ":maxx 4/8=100", ":maxy 4/8=101", ":minz 4/8=<null>", ":minm 4/8=2", ":maxz 4/8=<null>",
                             ":maxm 4/8=3", ":eflags 3/4=17039376", ":layer_mask 3/4=1073741828",
                             ":layer_config 5/2=<null>", ":optimal_array_size 3/4=<null>", ":stats_date 3/4=<null>",
                             ":minimum_id 68/8=5000000000", ":secondary_srid 3/4=<null>",
                             ":new_spatial_column 5/30=VYR_CONVERSION"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(S_update_layers_def(&inst, &l, u"VYR_CONVERSION"), 0);
  EXPECT_EQ(script.faults(), "");
}

// The extent: a z or m range whose minimum is above its maximum is NULL.
TEST_F(OraLayerRowsTest, ExtentUpdateWithNullRanges) {
  cache(l);
  std::string declare = "DECLARE layer_id  VYR.layers_util.layer_id_t; ";
  // Declares one variable for each bound, typed after its column in the layers table. The names
  // stand in the order in which the procedure takes them, and the blanks after a name are part of
  // the text.
  for (const char* b : {"minx", "miny", "maxx", "maxy", "minz", "minm", "maxz", "maxm"})
    declare += std::string(b) + "      VYR.layers." + b + "%TYPE; ";
  script.expect(block(declare,
                      "layer_id := :wanted_layer_id; minx := :new_minx; miny := :new_miny; maxx := :new_maxx; maxy := "
                      ":new_maxy; minz := :new_minz; minm := :new_minm; maxz := :new_maxz; maxm := :new_maxm; "
                      "VYR.layers_util.update_layer_extent (layer_id, minx, miny, maxx, maxy, minz, minm, maxz, "
                      "maxm);")
                    .c_str());
  script.binds(with_outputs({":wanted_layer_id 3/4=12", ":new_minx 4/8=1", ":new_miny 4/8=2", ":new_maxx 4/8=3",
                             ":new_maxy 4/8=4", ":new_minz 4/8=<null>", ":new_minm 4/8=0", ":new_maxz 4/8=<null>",
                             ":new_maxm 4/8=9"}));
  script.output(":sql_code", "0");
  // Both arrays hold the two minima first, then the two maxima. For z that is 5 and -5, an empty
  // range, so both go as NULL; for m it is 0 and 9, which are bound as they are.
  const double xy[4] = {1, 2, 3, 4}, zm[4] = {5, 0, -5, 9};
  EXPECT_EQ(DB_sp_layers_def_update_extent(&inst, 12, xy, zm), 0);
  EXPECT_EQ(script.faults(), "");
}

// An SDO_GEOMETRY layer's extent: the row, then its column's metadata written again with
// the new xy bounds (the tolerances kept); a multiversioned table's adds table gets the
// same row under the delta marker, a plain one nothing more.
TEST_F(OraLayerRowsTest, SdoExtentUpdateRewritesTheColumnsMetadata) {
  inst.dbms_release = 16;
  std::string declare = "DECLARE layer_id  VYR.layers_util.layer_id_t; ";
  for (const char* b : {"minx", "miny", "maxx", "maxy", "minz", "minm", "maxz", "maxm"})
    declare += std::string(b) + "      VYR.layers." + b + "%TYPE; ";
  const std::string extent_block =
      block(declare,
            "layer_id := :wanted_layer_id; minx := :new_minx; miny := :new_miny; maxx := :new_maxx; maxy := "
            ":new_maxy; minz := :new_minz; minm := :new_minm; maxz := :new_maxz; maxm := :new_maxm; "
            "VYR.layers_util.update_layer_extent (layer_id, minx, miny, maxx, maxy, minz, minm, maxz, maxm);");
  // The numbered binds are table, column and srid, then name, lower bound, upper bound and
  // tolerance for each of the two dimensions.
  const char* insert =
      "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
      "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))";
  // Run before each insert, so that a row already there under the same table and column is
  // replaced and not doubled.
  const char* remove =
      "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name";
  // Static, so the lambda below can read it without a capture; each round of the loop sets it
  // before the call.
  static int32_t flags = 0;
  // Answers for the owner-qualified name GIS.ROADS and reports any other table as not registered.
  // The registration id 4 is what makes the adds table A4.
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) {
    if (std::u16string(table) != u"GIS.ROADS") return int(QO_TABLE_NOREGISTERED);
    *out = DB_REGINFO{};
    out->registration_id = 4;
    out->object_flags = flags;
    return 0;
  };
  for (const bool multiversioned : {false, true}) {
    SCOPED_TRACE(multiversioned ? "multiversioned" : "plain");
    flags = DB_REG_LAYER | (multiversioned ? DB_REG_MULTIVERSION : 0);
    // Cached afresh each time: an update leaves the cached record stale.
    QO_LAYER sdo = l;
    sdo.eflags = 0x8000000 | 0x10;
    db_layer_cache_remove(&inst, sdo.layer_id);
    cache(sdo);
    script.expect(extent_block.c_str());
    script.binds(with_outputs({":wanted_layer_id 3/4=" + std::to_string(sdo.layer_id), ":new_minx 4/8=1", ":new_miny 4/8=2", ":new_maxx 4/8=30",
                               ":new_maxy 4/8=40", ":new_minz 4/8=<null>", ":new_minm 4/8=<null>",
                               ":new_maxz 4/8=<null>", ":new_maxm 4/8=<null>"}));
    script.output(":sql_code", "0");
    script.expect(kSdoMetadataSelect);
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    // Only the bounds are to change: X with 0, 10, 0.5 is written again as 1, 30, 0.5 and Y with
    // 0, 10, 0.25 as 2, 40, 0.25. The names and the srid 8307 go back as they were read.
    script.row({"ROADS", "SHAPE",
                "MDSYS.SDO_DIM_ELEMENT('X', 0, 10, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 0, 10, 0.25)", "8307"});
    script.expect(remove);
    script.binds({":table_name 1/10=ROADS; :column_name 1/10=SHAPE"});
    script.expect(insert);
    script.binds({"#1 5/12=ROADS; #2 5/12=SHAPE; #3 3/4=8307; #4 5/4=X; #5 4/8=1; #6 4/8=30; #7 4/8=0.5; "
                  "#8 5/4=Y; #9 4/8=2; #10 4/8=40; #11 4/8=0.25"});
    // The second row has the bounds, tolerances and srid of the first; the table becomes A4 and
    // both dimension names become the marker. The marker's 20 characters and terminator make 42
    // bytes.
    if (multiversioned) {
      script.expect(remove);
      script.binds({":table_name 1/4=A4; :column_name 1/10=SHAPE"});
      script.expect(insert);
      script.binds({"#1 5/6=A4; #2 5/12=SHAPE; #3 3/4=8307; #4 5/42=_Wendal_Delta_Table_; #5 4/8=1; #6 4/8=30; "
                    "#7 4/8=0.5; #8 5/42=_Wendal_Delta_Table_; #9 4/8=2; #10 4/8=40; #11 4/8=0.25"});
    }
    // z and m both run from 5 down to -5, so all four of their bounds are NULL in the block above.
    const double xy[4] = {1, 2, 30, 40}, zm[4] = {5, 5, -5, -5};
    EXPECT_EQ(DB_sp_layers_def_update_extent(&inst, sdo.layer_id, xy, zm), 0) << script.faults();
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// An SDO_GEOMETRY layer's insert: without DBTUNE keyword and without metadata its
// reference keeps no authority; the geometry-columns row names the business table, the
// row-id flags set mask 0x80, mixed kinds are type 6; the geodetic check finds no metadata
// and writes nothing more.
TEST_F(OraLayerRowsTest, SdoLayerWithoutMetadataNamesItsBusinessTable) {
  inst.dbms_release = 16;
  // Two kinds, 0x2 and 0x10, give type 6. The flag 0x200000 is what makes the expected mask 128,
  // which is 0x80.
  l.eflags = 0x8000000 | 0x2 | 0x10 | 0x200000;
  script.expect(kSdoMetadataSelect);
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  sysdate();
  // No metadata row means no authority, so the search is the one that compares the text.
  find(ref_binds(), "7");
  script.expect(kInsertBlock.c_str());
  script.binds(sdo_insert_binds("7", "128"));
  script.output(":sql_code", "0");
  // The metadata is read a second time after the insert, for the geodetic check. It finds no row
  // again, so neither a look at MDSYS.cs_srs nor a mask update follows.
  script.expect(kSdoMetadataSelect);
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  EXPECT_EQ(DB_sp_layers_def_insert(&inst, &l), 0) << script.faults();
  EXPECT_EQ(ref->srid, 7);
  EXPECT_EQ(l.layer_mask, 0) << "the caller's record keeps its mask";
  EXPECT_EQ(script.faults(), "");
}

// The column's metadata srid is the reference's authority (ORACLE000); a geographic one,
// once checked against the layer's system, marks the layer geodetic (mask bit 2) through
// layers_util.
TEST_F(OraLayerRowsTest, SdoLayerTakesItsMetadataSridAndIsMarkedGeodetic) {
  inst.dbms_release = 16;
  // Stands in for the check against the layer's system: it accepts each srid and hands it back
  // unchanged through use.
  inst.sdo_validate_srid = [](DB_INSTANCE*, QO_LAYER*, int32_t srid, int32_t* use) {
    *use = srid;
    return 0;
  };
  l.eflags = 0x8000000 | 0x2 | 0x10;
  const char* dims = "MDSYS.SDO_DIM_ELEMENT('X', -180, 180, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -90, 90, 0.5)";
  script.expect(kSdoMetadataSelect);
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  script.row({"ROADS", "SHAPE", dims, "4326"});
  sysdate();
  // With an authority the text is left out of the search, and the metadata's srid 4326 with the
  // name ORACLE000 takes its place.
  script.expect(
      "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and "
      "falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and object_flags = "
      ":object_flags and auth_srid = :auth_srid and auth_name = :auth_name and NVL(xycluster_tol,0.0) = "
      ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol");
  script.binds({":falsex 4/8=-1000", ":falsey 4/8=-2000", ":xyunits 4/8=100", ":falsez 4/8=-10", ":zunits 4/8=1",
                ":falsem 4/8=-20", ":munits 4/8=1", ":object_flags 3/4=1", ":auth_srid 3/4=4326",
                ":auth_name 1/18=ORACLE000", ":xycluster_tol 4/8=0.01", ":zcluster_tol 4/8=0.5",
                ":mcluster_tol 4/8=0.25"});
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  script.row({"9"});
  script.expect(kInsertBlock.c_str());
  // The row goes in with mask 0. The geodetic bit is set only afterwards, by the update_layer_mask
  // block, once the metadata has been read again.
  script.binds(sdo_insert_binds("9", "0"));
  script.output(":sql_code", "0");
  script.expect(kSdoMetadataSelect);
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  script.row({"ROADS", "SHAPE", dims, "4326"});
  // A row that comes back means the system's text starts with GEOGCS, so it is geographic; this
  // answer is what leads to the mask update.
  script.expect("select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ");
  script.binds({":srid 3/4=4326"});
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  script.row({"4326"});
  script.expect(block("", "VYR.layers_util.update_layer_mask (:layer_id,:layer_mask);").c_str());
  script.binds(with_outputs({":layer_id 3/4=12", ":layer_mask 3/4=2"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_layers_def_insert(&inst, &l), 0) << script.faults();
  EXPECT_EQ(ref->srid, 9);
  EXPECT_EQ(script.faults(), "");
}

// The keyword's SDO_SRID names the authority before any metadata is read; the new
// column has none, so the layer is not marked geodetic.
TEST_F(OraLayerRowsTest, SdoLayerTakesItsKeywordsSdoSrid) {
  inst.dbms_release = 16;
  l.eflags = 0x8000000 | 0x2 | 0x10;
  // The keyword goes into the layers row as well, so the :layer_config bind changes further down.
  vyr::core::wcopy(l.layer_config, QO_LAYER_KEYWORD_LEN, u"K");
  script.expect("SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = "
                ":upper_lyr_keyword  OR keyword = :default_keyword");
  script.binds({":upper_lyr_keyword 1/2=K", ":default_keyword 1/16=DEFAULTS"});
  // The value of SDO_SRID, 8307, becomes the authority of the search below. The metadata select is
  // therefore not expected until after the insert.
  script.row({"K", "SDO_SRID", "8307"});
  sysdate();
  script.expect(
      "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and "
      "falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and object_flags = "
      ":object_flags and auth_srid = :auth_srid and auth_name = :auth_name and NVL(xycluster_tol,0.0) = "
      ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol");
  script.binds({":falsex 4/8=-1000", ":falsey 4/8=-2000", ":xyunits 4/8=100", ":falsez 4/8=-10", ":zunits 4/8=1",
                ":falsem 4/8=-20", ":munits 4/8=1", ":object_flags 3/4=1", ":auth_srid 3/4=8307",
                ":auth_name 1/18=ORACLE000", ":xycluster_tol 4/8=0.01", ":zcluster_tol 4/8=0.5",
                ":mcluster_tol 4/8=0.25"});
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  script.row({"11"});
  script.expect(kInsertBlock.c_str());
  std::vector<std::string> binds = sdo_insert_binds("11", "0");
  // K with its terminator takes 4 bytes. The shared list has NULL here because the fixture's layer
  // has no keyword.
  for (std::string& v : binds)
    if (v.rfind(":layer_config ", 0) == 0) v = ":layer_config 5/4=K";
  script.binds(binds);
  script.output(":sql_code", "0");
  script.expect(kSdoMetadataSelect);
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  EXPECT_EQ(DB_sp_layers_def_insert(&inst, &l), 0) << script.faults();
  EXPECT_EQ(ref->srid, 11);
  EXPECT_EQ(script.faults(), "");
  // The keyword's lookup filled the DBTUNE cache of the instance. The fixture's TearDown frees
  // only the layer cache, so the test frees this one itself.
  vyr::common::db_dbtune_cache_free(&inst);
}

// An SDO_GEOMETRY layer whose reference is shared is pointed at the reference of its
// values, as a binary layer is; an ST_Geometry layer's renamed table is renamed in the
// type's column catalogue too, under the names read before the layers row changed.
TEST_F(OraLayerRowsTest, SdoUpdateOfASharedReferencePointsTheLayerAtItsValues) {
  QO_LAYER sdo = l;
  sdo.layer_id = 13;
  sdo.eflags = 0x8000000 | 0x10;
  cache(sdo);
  QO_LAYER st = l;
  st.layer_id = 14;
  st.eflags = 0x4000000 | 0x10;
  vyr::core::wcopy(st.table_name, QO_LAYER_TABLE_LEN, u"RIVERS");
  // Two layers are cached, 13 for the update and 14 for the rename. The rename takes the old table
  // name RIVERS and the column from the cached layer, so no read of the layers row is scripted.
  cache(st);
  inst.st_owner = u"VYR";
  script.expect(block("", "VYR.layers_util.change_layer_table_name (:table_name, :layer_id);").c_str());
  script.binds(with_outputs({":table_name 5/4=X", ":layer_id 3/4=14"}));
  script.output(":sql_code", "0");
  // Written out in full, as its success constant comes from st_type_user and not from vyr_util, so
  // kEnd does not fit. It runs after the layers row was changed and still has to name the old
  // table.
  script.expect(
      "BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.update_gcol_table(:owner,:old_table, :colname, :new_table); "
      ":sql_code := VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
      "SQLERRM; END;");
  script.binds({":owner 5/8=GIS", ":old_table 5/14=RIVERS", ":colname 5/12=SHAPE", ":new_table 5/4=X",
                ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_layers_def_change_table_name(&inst, 14, u"X"), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(script.counts().commits, 0);
  script.reset();
  std::vector<std::string> fields = {
      ":layer_id 3/4=13",      ":description 5/28=roads of 2024", ":gsize1 4/8=250",   ":gsize2 4/8=0",
      ":gsize3 4/8=0",         ":minx 4/8=0",                     ":miny 4/8=1",       ":maxx 4/8=100",
      ":maxy 4/8=101",         ":minz 4/8=<null>",                ":minm 4/8=2",       ":maxz 4/8=<null>",
      ":maxm 4/8=3",           ":eflags 3/4=134217744",           ":layer_mask 3/4=4", ":layer_config 5/2=<null>",
      ":optimal_array_size 3/4=<null>", ":stats_date 3/4=<null>", ":minimum_id 3/8=5000000000",
      ":secondary_srid 3/4=<null>"};
  // Without 0x40000000 in the mask the update goes on to count the reference's users.
  sdo.layer_mask = 4;
  script.expect(kUpdateBlock.c_str());
  script.binds(with_outputs(fields));
  script.output(":sql_code", "0");
  // The id stands twice in the text of the count, and regex_replace changes both places.
  script.expect(std::regex_replace(kCount, std::regex("layer_id = 12"), "layer_id = 13").c_str());
  script.column("COUNT", SQLT_NUM, 22, 38, 0);
  script.row({"2"});
  // No Oracle srid is known for the system here: the reference is found by its values.
  find(ref_binds(), "9");
  script.expect(block("", "VYR.layers_util.update_layer_srid (:layer_id,:srid);").c_str());
  script.binds({":layer_id 3/4=13", ":srid 3/4=9", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_layers_def_update(&inst, &sdo), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 0);
}

}  // namespace

namespace {

// An SDO_GEOMETRY layer's table renamed: its column's metadata row goes under the new
// name (a row of that name replaced), the old one is deleted; a column without a row
// needs nothing more, and a refused insert is returned.
TEST_F(OraLayerRowsTest, SdoRenameMovesTheColumnsMetadataRow) {
  const std::string rename = block("", "VYR.layers_util.change_layer_table_name (:table_name, :layer_id);");
  const char* select =
      "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
      "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
  const char* remove = "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name";
  const char* insert =
      "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES (:1,:2,:3,"
      "MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))";
  // held says whether the column has a metadata row under the old name. insert_ora is the Oracle
  // error given to the insert, 0 for none.
  struct Case {
    const char* what;
    bool held;
    int insert_ora;
    int rc;
  } cases[] = {
      {"the row moves", true, 0, 0},
      {"no row", false, 0, 0},
      {"the insert refused", true, 1031, QO_NO_PERMISSIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = 16;
    QO_LAYER sdo = l;
    sdo.layer_id = 15;
    sdo.eflags = 0x8000000 | 0x10;
    // Each round starts with a newly cached layer under the name ROADS, whatever the rename before
    // it did to the cache.
    db_layer_cache_remove(&inst, 15);
    cache(sdo);
    script.expect(rename.c_str());
    script.binds(with_outputs({":table_name 5/12=ROAD2", ":layer_id 3/4=15"}));
    script.output(":sql_code", "0");
    script.expect(select);
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    if (c.held)
      script.row({"ROADS", "SHAPE", "MDSYS.SDO_DIM_ELEMENT('X', 0, 100, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 1, 101, 0.5)",
                  "8307"});
    // The order matters: a row under the new name is cleared, the copy is inserted, and the old
    // row is deleted last. A refused insert therefore leaves the old row where it was.
    if (c.held) {
      script.expect(remove);
      script.binds({":table_name 1/10=ROAD2", ":column_name 1/10=SHAPE"});
      script.expect(insert);
      // Only the table name differs from the row that was read; the srid, bounds and tolerances
      // are copied.
      script.binds({"#1 5/12=ROAD2", "#2 5/12=SHAPE", "#3 3/4=8307", "#4 5/4=X", "#5 4/8=0", "#6 4/8=100",
                    "#7 4/8=0.5", "#8 5/4=Y", "#9 4/8=1", "#10 4/8=101", "#11 4/8=0.5"});
      // This is a failure of the statement itself, not a code in an output bind. Error 1031
      // reaches the caller as QO_NO_PERMISSIONS, and no further statement is expected after it.
      if (c.insert_ora) script.fail(c.insert_ora, "ORA-01031: insufficient privileges");
      if (!c.insert_ora) {
        script.expect(remove);
        script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
      }
    }
    EXPECT_EQ(DB_sp_layers_def_change_table_name(&inst, 15, u"ROAD2"), c.rc);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
  }
}

}  // namespace
