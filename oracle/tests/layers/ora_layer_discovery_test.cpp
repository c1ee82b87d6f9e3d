// Discovery of SDO_GEOMETRY tables that are no layers, and their registration, over the
// scripted client: when it runs at all, the catalogue's names reaching SQL quoted, the
// flags and descriptions of found columns, the rows skipped, and the registration call.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ctime>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_discovery.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora::ora_layer_discovery_test {
namespace {

using vyr::ora::testing::w;

// The instance scan as the scripted client must receive it, spacing included. It is the first
// statement of a discovery that is allowed to run, so scan() queues it ahead of the listing.
const std::string kScan =
    "SELECT instance_id,UPPER(instance_name),creation_date,status FROM VYR.instances WHERE instance_name in (select "
    "username from all_users) ORDER BY instance_id";
const char* kUserMetadata =
    "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
    "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
const char* kDims2 = "MDSYS.SDO_DIM_ELEMENT('X', 0, 1000, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 0, 1000, 0.5)";
const char* kDims3M =
    "MDSYS.SDO_DIM_ELEMENT('X', 0, 1000, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 0, 1000, 0.5), "
    "MDSYS.SDO_DIM_ELEMENT('M', 0, 100, 0.5)";
// Column list of the probe that recognises a feature table of the engine. In
// FoundColumnsBecomeLayerRecords it is sent for F12 and not for FOREST, although both names start
// with F.
const char* kFeatureColumns =
    "fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,points";

// Builds the expected listing text with the same db_discovery_query that discovery uses, so tests
// that script it check the schemas and the order of statements. The wording itself is checked
// piece by piece in TheQueryLeavesOutEveryInstancesLayers.
std::string discovery_query(const std::vector<std::string>& schemas) {
  std::vector<std::u16string> s;
  for (const auto& x : schemas) s.push_back(w(x.c_str()));
  return vyr::core::narrow(db_discovery_query(s));
}

// Fixture for both groups of tests. The helpers queue statements on the script in the order
// discovery must send them: scan(), then listing(), then for each examined row the statements that
// row needs. discover() makes the call and hands back the count.
class OraLayerDiscoveryTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // The own schema. It is part of the listing query even when the instance scan returns no rows,
    // which is why scan({}) can be followed by listing().
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.dbms_release = 16;
    // The registration test compares bound times with this machine's clock, so no offset may shift
    // them.
    inst.clock_offset = 0;
    // The user holds every ANY TABLE privilege, as read before.
    inst.global_privileges_read = 1;
    // The same 30 must come back as the privileges of a found layer.
    inst.global_privileges = 30;
    // Zero lets discovery run; a nonzero value turns it off, as the first test shows.
    config.first_layer_check_off = 0;
    inst.config = &config;
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(KxCoordRefCreate(&refs[i]), 0);
      // Each text slot points into the fixture's own buffer. The buffers have no initialiser, so
      // each is made an empty string here.
      texts[i] = buffers[i];
      buffers[i][0] = 0;
    }
    // Baseline for the leak check in TearDown, taken before the test body runs, so a descriptor or
    // object that discovery fails to release shows up as a difference.
    live = script.objects_live();
  }
  void TearDown() override {
    EXPECT_EQ(script.objects_live(), live) << "an object left";
    for (auto* r : refs) {
      // After a discovery the description points into buffers, which belongs to the fixture and
      // not to the heap. It is cleared so that KxCoordRefFree is not handed that pointer.
      r->description = nullptr;
      KxCoordRefFree(r);
    }
    // The base goes last because the check above still uses the script.
    OraInstanceTest::TearDown();
  }
  // Queues the instance scan with one row per schema, numbered from 1. Both scan({}) and
  // scan({"VYR"}) lead to a listing for VYR alone, as the own schema is not added twice;
  // scan({"VYR", "MAPS"}) leads to one for VYR and MAPS.
  void scan(const std::vector<const char*>& schemas) {
    script.expect(kScan.c_str());
    script.column("INSTANCE_ID", SQLT_NUM, 22);
    script.column("UPPER(INSTANCE_NAME)", SQLT_CHR, 32);
    script.column("CREATION_DATE", SQLT_DAT, 7);
    script.column("STATUS", SQLT_NUM, 22);
    int id = 1;
    for (const char* s : schemas) {
      ids.push_back(std::to_string(id++));
      script.row({ids.back().c_str(), s, "2024-03-05 12:34:56", "1"});
    }
  }
  // Queues the listing for the own schema alone, one row per candidate column. A test with a
  // second instance has to script its own listing, since the query text then differs.
  void listing(const std::vector<std::vector<const char*>>& rows) {
    script.expect(discovery_query({"VYR"}).c_str());
    script.column("OWNER", SQLT_CHR, 128);
    script.column("TABLE_NAME", SQLT_CHR, 128);
    script.column("COLUMN_NAME", SQLT_CHR, 128);
    for (const auto& r : rows) script.row(r);
  }
  // The first value of a column; null: no row.
  void first_value(const std::string& sql, const char* value) {
    script.expect(sql.c_str());
    script.column("SHAPE", SQLT_NTY, 8);
    // Marks the column just described as MDSYS.SDO_GEOMETRY, so row values are written as the
    // arguments of that type's constructor.
    script.column_object("SDO_GEOMETRY", "MDSYS");
    if (value) script.row({value});
  }
  void metadata(const char* table, const char* dims) {
    script.expect(kUserMetadata);
    // A bind is written as name, type, length in bytes and value. The length counts two bytes per
    // character plus a terminator: PARCELS gives (7 + 1) * 2 = 16, FOREST gives 14 and SHAPE gives
    // 12.
    script.binds({std::string(":table_name 5/") + std::to_string((strlen(table) + 1) * 2) + "=" + table,
                  ":column_name 5/12=SHAPE"});
    // The srid is null here, so this helper suits columns without a reference system.
    // TheMetadataSridIsChecked scripts its own row to supply one.
    script.row({table, "SHAPE", dims, nullptr});
  }
  int32_t discover(int32_t capacity) {
    // The count goes in as the room available and comes out as the number of layers written. The
    // arrays behind it hold six entries, so capacity must not exceed 6.
    int32_t n = capacity;
    // The return code must be 0 in all the tests, those with a failing statement included:
    // discovery reports trouble through a count of 0 and the log, not through its result.
    EXPECT_EQ(DB_layer_discover_spatial_tables(&inst, layers, refs, texts, &n), 0);
    return n;
  }
  std::string log() {
    std::ifstream in(log_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  DB_SERVER_CONFIG config{};
  // The layers, references and texts are parallel arrays for the callee to fill. Slots are taken
  // by layers found, not by rows examined, so a skipped row leaves no gap.
  QO_LAYER layers[6]{};
  KxCoordRef* refs[6]{};
  char buffers[6][1024];
  char* texts[6]{};
  std::vector<std::string> ids;
  int live = 0;
};

// Off unless the server turns it on, and never where the connection may not write:
// nothing is sent, no layer comes back.
TEST_F(OraLayerDiscoveryTest, OffByDefaultAndOnReadOnlyConnections) {
  struct Case {
    const char* what;
    bool config;
    int32_t switch_on, readonly, db_read_only;
  } cases[] = {
      {"no server configuration", false, 0, 0, 0},
      {"the auto-registration switch set", true, 1, 0, 0},
      {"a read-only server", true, 0, 1, 0},
      {"a database open read-only", true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config.first_layer_check_off = c.switch_on;
    config.readonly = c.readonly;
    inst.read_only = c.db_read_only;
    inst.config = c.config ? &config : nullptr;
    // The count is compared with its value just before the call, so what earlier cases or SetUp
    // executed does not matter.
    const int before = script.counts().executes;
    EXPECT_EQ(discover(4), 0);
    EXPECT_EQ(script.counts().executes, before);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// Every instance's layers are left out, each schema as a quoted identifier, so that a
// schema name cannot change the statement.
TEST_F(OraLayerDiscoveryTest, TheQueryLeavesOutEveryInstancesLayers) {
  // The second name holds a quote and a blank. Quoting doubles the inner quote, so Maps" x must
  // appear as "Maps"" x" and stay one identifier.
  const std::string q = discovery_query({"VYR", "Maps\" x"});
  EXPECT_NE(q.find("FROM \"VYR\".LAYERS)  UNION ALL  (SELECT to_char(owner),to_char(table_name),to_char(spatial_column)"
                   "  FROM \"Maps\"\" x\".LAYERS) "),
            std::string::npos)
      << q;
  for (const char* marker : {"'_Wendal Delta Table_'", "'_Wendal_Delta_Table_'", "'_Wendal IMV Table_'",
                             "'_Wendal_IMV_Table_'"})
    EXPECT_NE(q.find(marker), std::string::npos) << marker;

  // The other instances come from the instances table; the own one is not repeated.
  scan({"VYR", "MAPS"});
  // VYR is both the own schema and a row of the scan, yet the expected text names it once. No rows
  // are scripted, so discovery ends with 0 layers and no further statement.
  script.expect(discovery_query({"VYR", "MAPS"}).c_str());
  script.column("OWNER", SQLT_CHR, 128);
  script.column("TABLE_NAME", SQLT_CHR, 128);
  script.column("COLUMN_NAME", SQLT_CHR, 128);
  EXPECT_EQ(discover(4), 0);
  EXPECT_EQ(script.faults(), "");
}

// Found columns: a feature table of the engine is not offered (F12A and FOREST are
// examined), a table without rows is skipped with its NO_SHAPES line, a name made to
// end the statement reaches it as one quoted identifier; the flags, description,
// extent and coordinate-system text of each layer described.
TEST_F(OraLayerDiscoveryTest, FoundColumnsBecomeLayerRecords) {
  scan({"VYR"});
  // The statements below follow the order of these rows; swapping two rows means swapping their
  // statements too.
  listing({{"GIS", "F12", "SHAPE"},
           {"GIS", "PARCELS", "SHAPE"},
           {"GIS", "EMPTY", "SHAPE"},
           {"GIS", "X\" FROM DUAL--", "SHAPE"},
           {"GIS", "FOREST", "SHAPE"}});
  // The probe merely has to succeed: no column or row is scripted, and F12 is dropped without its
  // geometry being read.
  script.expect((std::string("SELECT ") + kFeatureColumns + " FROM \"GIS\".\"F12\"").c_str());
  // The leading digit of the geometry type is the number of dimensions and the last two are the
  // shape: 2001 is a 2D point, 3007 further down a 3D multipolygon.
  first_value("SELECT \"SHAPE\" FROM \"GIS\".\"PARCELS\" WHERE ROWNUM = 1",
              "2001, NULL, MDSYS.SDO_POINT_TYPE(1, 2, NULL), NULL, NULL");
  metadata("PARCELS", kDims2);
  first_value("SELECT \"SHAPE\" FROM \"GIS\".\"EMPTY\" WHERE ROWNUM = 1", nullptr);
  // The name X" FROM DUAL-- arrives with its quote doubled, so the rest of it stays inside the
  // identifier. The failure scripted for it costs this column alone; FOREST is still examined.
  script.expect("SELECT \"SHAPE\" FROM \"GIS\".\"X\"\" FROM DUAL--\" WHERE ROWNUM = 1");
  script.fail(942, "ORA-00942: table or view does not exist");
  // The type 3007 has 0 as its second digit, so it does not say whether the third dimension is a
  // height or a measure. That is why the dimension names in the metadata are needed, here X, Y and
  // M.
  first_value("SELECT \"SHAPE\" FROM \"GIS\".\"FOREST\" WHERE ROWNUM = 1",
              "3007, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1, 0, 2, 0, "
              "1, 3, 0, 0, 1)");
  // Which third dimension: the metadata read with the release asked of the DBMS.
  script.expect("BEGIN /* Wendal plsql */ dbms_utility.db_version (:version,:compatibility); END;");
  script.binds({":version 5/64=", ":compatibility 5/64="});
  script.output(":version", "19.0.0.0.0");
  script.output(":compatibility", "19.0.0");
  script.row_count(1);
  metadata("FOREST", kDims3M);
  metadata("FOREST", kDims3M);  // the layer's extent and reference

  // Five rows give two layers, as F12, EMPTY and the quoted name drop out. The capacity has to
  // cover the rows: FOREST is the fifth, and with room for two it would not be reached.
  ASSERT_EQ(discover(5), 2);
  EXPECT_EQ(script.faults(), "");
  const QO_LAYER& p = layers[0];
  // This is 0x8000000 | 0x400020 | 0x2. The first two parts are shared with the other layers found
  // in these tests; 0x2 goes with the point, where the line has 0x4 and the multipolygon 0x10.
  EXPECT_EQ(p.eflags, 0x8400022);
  EXPECT_EQ(vyr::core::narrow(p.description), "Oracle Spatial 2D PARCELS");
  EXPECT_EQ(vyr::core::narrow(p.owner), "GIS");
  EXPECT_EQ(vyr::core::narrow(p.table_name), "PARCELS");
  EXPECT_EQ(vyr::core::narrow(p.spatial_column), "SHAPE");
  EXPECT_EQ(vyr::core::narrow(p.layer_config), "DEFAULTS");
  EXPECT_EQ(p.privileges, 30);
  // The upper bound of X in the metadata. The single point at (1, 2) plays no part in the extent.
  EXPECT_EQ(p.maxx, 1000);
  // With just X and Y in the metadata there is no height, and minimum above maximum is how the
  // record says so.
  EXPECT_GT(p.minz, p.maxz) << "an empty height range";
  EXPECT_EQ(p.coordref, refs[0]);
  // Neither the geometry nor the metadata has an srid, so the text is UNKNOWN.
  EXPECT_STREQ(buffers[0], "UNKNOWN");
  const QO_LAYER& f = layers[1];
  // Compared with the point layer, 0x10 replaces 0x2, and 0x40000 and 0x80000 are added. The line
  // layer in the next test has 0x40000 too, but not 0x80000, and its metadata has no M dimension.
  EXPECT_EQ(f.eflags, 0x8000000 | 0x400020 | 0x10 | 0x40000 | 0x80000) << std::hex << f.eflags;
  EXPECT_EQ(vyr::core::narrow(f.description), "Oracle Spatial 3D with Measures FOREST");
  EXPECT_EQ(f.coordref, refs[1]) << "the next layer takes the next reference";
  // Pointers are compared, not text: the description must be the caller's buffer itself, so that
  // buffer has to outlive the reference's use.
  EXPECT_EQ(f.coordref->description, buffers[1]) << "and that reference the next text";
  const std::string l = log();
  EXPECT_NE(l.find("(AUTOREG) Attempt to auto-register GIS.EMPTY.SHAPE failed (NO_SHAPES)."), std::string::npos) << l;
}

// No more rows are examined than the caller has room for.
TEST_F(OraLayerDiscoveryTest, TheCallersCountBoundsTheRowsExamined) {
  scan({});
  // No statement is scripted for ROADS, so going on to the second row would send something the
  // script does not expect.
  listing({{"GIS", "PARCELS", "SHAPE"}, {"GIS", "ROADS", "SHAPE"}});
  first_value("SELECT \"SHAPE\" FROM \"GIS\".\"PARCELS\" WHERE ROWNUM = 1",
              "2002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)");
  metadata("PARCELS", kDims2);
  ASSERT_EQ(discover(1), 1);
  EXPECT_EQ(layers[0].eflags, 0x8000000 | 0x400020 | 0x4 | 0x40000);
  EXPECT_EQ(script.faults(), "");
}

// The hook is a plain function pointer with no argument for test data, so the result for the
// current case is passed through this global.
int g_srid_check = 0;
// Stands in for the srid check. It hands the srid back unchanged whatever it returns, so the cases
// differ in the return code alone.
int srid_check(DB_INSTANCE*, QO_LAYER*, int32_t srid, int32_t* use) {
  *use = srid;
  return g_srid_check;
}

// A column whose metadata names an srid has it checked: an unknown srid keeps the
// column, another failure skips it with its lines.
TEST_F(OraLayerDiscoveryTest, TheMetadataSridIsChecked) {
  inst.sdo_validate_srid = &srid_check;
  struct Case {
    const char* what;
    int check;
    int32_t want;
  } cases[] = {{"checked", 0, 1}, {"unknown to Oracle", QO_SRID_UNKNOWN, 1}, {"the check fails", QO_DB_IO_ERROR, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_srid_check = c.check;
    scan({});
    listing({{"GIS", "PARCELS", "SHAPE"}});
    first_value("SELECT \"SHAPE\" FROM \"GIS\".\"PARCELS\" WHERE ROWNUM = 1",
                "2001, 2193, MDSYS.SDO_POINT_TYPE(1, 2, NULL), NULL, NULL");
    // Written out instead of using metadata(), because the row must carry the srid 2193 that leads
    // to the check.
    script.expect(kUserMetadata);
    script.binds({":table_name 5/16=PARCELS", ":column_name 5/12=SHAPE"});
    script.row({"PARCELS", "SHAPE", kDims2, "2193"});
    EXPECT_EQ(discover(4), c.want);
    EXPECT_EQ(script.faults(), "");
    // The log is not restarted between cases. The failing case comes last, and it alone looks for
    // the line.
    if (!c.want) EXPECT_NE(log().find("Error getting DIMINFO from GIS.PARCELS.SHAPE"), std::string::npos) << log();
    script.reset();
  }
}

// A statement failure ends the discovery without layers, its line in the log.
TEST_F(OraLayerDiscoveryTest, StatementFailuresGiveNoLayers) {
  struct Case {
    const char* what;
    int step;  // 0 scan, 1 prepare, 2 execute, 3 type descriptor
    const char* line;
  } cases[] = {
      {"the instance scan", 0, "(AUTOREG) DB_layer_discover_spatial_tables::OCI Exec/Fetch error"},
      {"the listing's parse", 1, "(AUTOREG) DB_layer_discover_spatial_tables::OCI Parse error"},
      {"the listing's execution", 2, "(AUTOREG) DB_layer_discover_spatial_tables::OCI Exec/Fetch error"},
      {"the SDO_GEOMETRY type", 3, "(AUTOREG) DB_layer_discover_spatial_tables::Error geting TDO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with a fresh log. The scan and the listing's execution produce the same
    // line, so text left from the first would satisfy the third.
    std::remove(log_path.c_str());
    MUB_errlog_close(inst.common.log);
    ASSERT_EQ(MUB_errlog_open_path(log_path.c_str(), "a+", &inst.common.log), 0);
    // The old handle has just been closed, so the second pointer to it must follow the new one.
    inst.error_output = inst.common.log;
    if (c.step == 0) {
      script.expect(kScan.c_str());
      // Nothing is queued after the failing scan: discovery must stop there and not list tables
      // with an incomplete set of instances.
      script.fail(3113, "ORA-03113: end-of-file on communication channel");
    } else {
      scan({});
      script.expect(discovery_query({"VYR"}).c_str());
      script.column("OWNER", SQLT_CHR, 128);
      script.column("TABLE_NAME", SQLT_CHR, 128);
      script.column("COLUMN_NAME", SQLT_CHR, 128);
      // A candidate row is present in these cases, so a count of 0 comes from the failure and not
      // from an empty listing.
      script.row({"GIS", "PARCELS", "SHAPE"});
      if (c.step == 1) script.fail_prepare(904, "ORA-00904: invalid identifier");
      if (c.step == 2) script.fail(1013, "ORA-01013: user requested cancel");
      // Here the listing itself is fine and the lookup of the geometry type's descriptor fails.
      // Without it no column can be read, so the whole discovery ends.
      if (c.step == 3) script.type_fails_next("MDSYS.SDO_GEOMETRY", 4043, "ORA-04043: object does not exist");
    }
    EXPECT_EQ(discover(4), 0);
    EXPECT_NE(log().find(c.line), std::string::npos) << log();
    script.reset();
  }
}

// Adds a layer in the state discovery leaves it in, so registration can be tested without running
// a discovery first.
class OraLayerRegisterTest : public OraLayerDiscoveryTest {
 protected:
  void SetUp() override {
    OraLayerDiscoveryTest::SetUp();
    QO_LAYER& l = layers[0];
    l.layer_id = 9;
    // The same flags as the PARCELS point layer found by discovery; they are bound in decimal as
    // 138412066.
    l.eflags = 0x8400022;
    l.coordref = refs[0];
    refs[0]->description = buffers[0];
    // The arguments follow the order falsex, falsey, xyunits, falsez, zunits, falsem, munits, and
    // return as the first seven binds in found_srid().
    KxCoordRefSetOriginsUnits(refs[0], 0, 0, 1000, 0, 1, 0, 1);
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    vyr::core::wcopy(l.layer_config, QO_LAYER_KEYWORD_LEN, u"DEFAULTS");
    reg.registration_id = 31;
  }
  // The expected PL/SQL block. It fills three records from binds, then passes them to one
  // procedure. The exception handler turns an error into :sql_code and :error_string, so the
  // statement itself succeeds and the caller has to look at those outputs.
  std::string block() {
    // Fields that share a name across the records need different binds: table_name is
    // :l_table_name for the layer, :gcol_table_name for the geometry column and :tr_table_name for
    // the registration.
    std::string fields =
        "layer.layer_id := :layer_id; layer.description := :l_description; layer.database_name := :database_name; "
        "layer.table_name := :l_table_name; layer.owner := :l_owner; layer.spatial_column := :spatial_column; "
        "layer.eflags := :eflags; layer.layer_mask := :layer_mask; layer.gsize1 := :gsize1; layer.gsize2 := :gsize2; "
        "layer.gsize3 := :gsize3; layer.minx := :minx; layer.miny := :miny; layer.maxx := :maxx; layer.maxy := "
        ":maxy; layer.cdate := :cdate; layer.layer_config := :layer_config; layer.optimal_array_size := "
        ":optimal_array_size; layer.stats_date := :stats_date; layer.minimum_id := :l_minimum_id; layer.srid := "
        ":srid; layer.base_layer_id := :base_layer_id; gcol.f_table_catalog := :f_table_catalog; "
        "gcol.f_table_schema := :f_table_schema; gcol.f_table_name := :f_table_name; gcol.f_geometry_column := "
        ":f_geometry_column; gcol.g_table_catalog := :g_table_catalog; gcol.g_table_schema := :g_table_schema; "
        "gcol.g_table_name := :gcol_table_name; gcol.storage_type := :storage_type; gcol.geometry_type := "
        ":geometry_type; gcol.coord_dimension := :coord_dimension; gcol.max_ppr := :max_ppr; gcol.srid := "
        ":gcol_srid; registration.registration_id := :registration_id; registration.table_name := :tr_table_name; "
        "registration.owner := :tr_owner; registration.rowid_column := :rowid_column; registration.description := "
        ":tr_description; registration.object_flags := :object_flags; registration.registration_date := "
        ":registration_date; registration.config_keyword := :config_keyword; registration.minimum_id := "
        ":tr_minimum_id; registration.imv_view_name := :imv_view_name; ";
    return "DECLARE layer         VYR.layers_util.layer_record_t; gcol          VYR.layers_util.geocol_record_t;"
           "registration  VYR.registry_util.registration_record_t; BEGIN /* Wendal plsql */ " +
           fields +
           "VYR.sdo_util.register_layer (layer,gcol,registration); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION "
           "WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  }
  // Queues the search for an existing spatial reference equal in origins, units, text and
  // tolerances. It finds srid 7, which must then appear in both :srid and :gcol_srid of the block.
  void found_srid() {
    script.expect(
        "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits "
        "and falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and srtext = :srtext and "
        "object_flags = :object_flags and auth_srid is null and auth_name is null and NVL(xycluster_tol,0.0) = "
        ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol");
    // The text is bound without a terminator, so UNKNOWN takes 7 * 2 = 14 bytes, unlike the names
    // in the block, where PARCELS takes 16.
    script.binds({":falsex 4/8=0", ":falsey 4/8=0", ":xyunits 4/8=1000", ":falsez 4/8=0", ":zunits 4/8=1",
                  ":falsem 4/8=0", ":munits 4/8=1", ":srtext 1/14=UNKNOWN", ":object_flags 3/4=2",
                  ":xycluster_tol 4/8=0", ":zcluster_tol 4/8=0", ":mcluster_tol 4/8=0"});
    script.column("SRID", SQLT_NUM, 22);
    script.row({"7"});
  }
  // A template: the procedure test copies it for each case, because a successful call fills in the
  // registration.
  DB_REGINFO reg{};
};

// A table name of blanks only is refused before any statement.
TEST_F(OraLayerRegisterTest, ABlankTableNameRunsNothing) {
  vyr::core::wcopy(layers[0].table_name, QO_LAYER_TABLE_LEN, u"   ");
  const int before = script.counts().executes;
  EXPECT_EQ(DB_layer_register_spatial_table(&inst, &layers[0], &reg), QO_INVALID_LAYER_NAME);
  EXPECT_EQ(script.counts().executes, before);
}

// One call of sdo_util.register_layer writes the three rows: the layer as an SDO layer
// with the srid found, the registration completed from it; the package's failure is
// returned with its log lines.
TEST_F(OraLayerRegisterTest, OneProcedureCallWritesTheThreeRows) {
  struct Case {
    const char* what;
    const char* sql_code;
    int rc;
  } cases[] = {
      {"registered", "0", 0},
      {"the package refuses", "-20096", -96},
      {"Oracle refuses", "-1", QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r = reg;
    // The lookup is expected in each case, even after the first has left srid 7 on the shared
    // reference, so registration may not skip it when an srid is already set.
    found_srid();
    // The two times are taken in the call: start it at the beginning of a second.
    const std::time_t start = std::time(nullptr);
    while (std::time(nullptr) == start) usleep(1000);
    const std::string now = std::to_string(int32_t(std::time(nullptr)));
    script.expect(block().c_str());
    // A null string still has length 2, the terminator alone. The layer's own names are repeated
    // in the geometry column and the registration, and both times must be the same second.
    script.binds({":layer_id 3/4=9", ":l_description 5/2=<null>", ":database_name 5/2=<null>",
                  ":l_table_name 5/16=PARCELS", ":l_owner 5/8=GIS", ":spatial_column 5/12=SHAPE",
                  ":eflags 3/4=138412066", ":layer_mask 3/4=0", ":gsize1 4/8=0", ":gsize2 4/8=0", ":gsize3 4/8=0",
                  ":minx 4/8=0", ":miny 4/8=0", ":maxx 4/8=0", ":maxy 4/8=0", ":cdate 3/4=" + now,
                  ":layer_config 5/18=DEFAULTS", ":optimal_array_size 3/4=<null>", ":stats_date 3/4=<null>",
                  ":l_minimum_id 68/8=0", ":srid 3/4=7", ":base_layer_id 3/4=0", ":f_table_catalog 5/2=<null>",
                  ":f_table_schema 5/8=GIS", ":f_table_name 5/16=PARCELS", ":f_geometry_column 5/12=SHAPE",
                  ":g_table_catalog 5/2=<null>", ":g_table_schema 5/8=GIS", ":gcol_table_name 5/16=PARCELS",
                  ":storage_type 3/4=0", ":geometry_type 3/4=1", ":coord_dimension 3/4=<null>",
                  ":max_ppr 3/4=<null>", ":gcol_srid 3/4=7", ":registration_id 3/4=31",
                  ":tr_table_name 5/16=PARCELS", ":tr_owner 5/8=GIS", ":rowid_column 5/2=<null>",
                  ":tr_description 5/2=<null>", ":object_flags 3/4=4", ":registration_date 3/4=" + now,
                  ":config_keyword 5/18=DEFAULTS", ":tr_minimum_id 3/8=<null>", ":imv_view_name 5/2=<null>",
                  ":sql_code 3/4=0", ":error_string 5/1024="});
    // Overwrites the 0 bound on input, which is how the block's result reaches the caller.
    script.output(":sql_code", c.sql_code);
    if (c.rc) script.output(":error_string", "refused");
    if (c.rc == 0) {
      // The geodetic mark reads the column's metadata: none here.
      script.expect(kUserMetadata);
      // No row is queued for this read, and the call must still return 0: missing metadata does
      // not undo a registration already made.
      script.binds({":table_name 5/16=PARCELS", ":column_name 5/12=SHAPE"});
    }
    EXPECT_EQ(DB_layer_register_spatial_table(&inst, &layers[0], &r), c.rc);
    EXPECT_EQ(script.faults(), "");
    if (c.rc == 0) {
      EXPECT_EQ(r.object_flags & 0x4, 0x4) << "a layer's registration";
      // The caller's struct is completed as well as the row: the flag 0x4 that was bound and a
      // minimum_id of 1, although :tr_minimum_id was bound as null.
      EXPECT_EQ(r.minimum_id, 1);
      EXPECT_EQ(vyr::core::narrow(r.table_name), "PARCELS");
      // The srid found is also written back to the layer's reference, so the caller can go on
      // using the layer without another lookup.
      EXPECT_EQ(layers[0].coordref->srid, 7);
    } else {
      EXPECT_NE(log().find("Error Auto-Registering GIS.PARCELS"), std::string::npos) << log();
      EXPECT_NE(log().find("Error text: refused"), std::string::npos) << log();
    }
    script.reset();
  }
}

}  // namespace
}  // namespace vyr::ora::ora_layer_discovery_test
