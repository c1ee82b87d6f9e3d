// The removal of a kwexstore: each refusal before anything changes (the status put back
// where it was set), the whole walk over tables, instances row, packages, sequences and
// type, and a failure that stops it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "catalog/ora_packages.h"
#include "instance/ora_instances.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;
using Rows = std::vector<std::vector<const char*>>;

// The refusals of a removal.
constexpr int32_t kUserTables = -449, kMasterHasDependents = -461, kRegisteredElsewhere = -462,
                  kConnectionsOpen = -463;

// Lists only the instances whose name is also a database user. The text stops before the ORDER BY,
// so a caller can add a further condition, which has to begin with a space and AND.
const std::string kScan =
    "SELECT instance_id,UPPER(instance_name),creation_date,status FROM VYR.instances WHERE instance_name in (select "
    "username from all_users)";
// The schema is spelled into the text, so this serves only the removals of GIS. The master's test
// writes out its own statement against VYR.server_config.
const char* kStatus = "UPDATE GIS.server_config SET num_prop_value = :num_prop_value  WHERE prop_name = 'STATUS'";
// The order counts: the whole-walk test scripts one lookup and one drop for each name from first
// to last, and the failed-drop test relies on KWX_ANNOSYMBOLS being first. KWX_ITEMS and VERSION
// must stay in the list, because the walk gives them special answers.
const std::vector<std::string> kTables = {
    "KWX_ANNOSYMBOLS", "KWX_ATTRRULES", "KWX_CODEDDOMAINS", "KWX_DEFAULTVALUES", "KWX_DOMAINS", "KWX_EDGECONNRULES",
    "KWX_EXTENSIONDATASETS", "KWX_EXTENSIONS", "KWX_FEATURECLASSES", "KWX_FEATUREDATASET", "KWX_FIELDINFO",
    "KWX_GEOMNETWORKS", "KWX_HISTORICALMARKERS", "KWX_JNCONNRULES", "KWX_NETCLASSES", "KWX_NETWEIGHTASOCS",
    "KWX_NETWEIGHTS", "KWX_NETWORKS", "KWX_OBJECTCLASSES", "KWX_RANGEDOMAINS", "KWX_RASTERCATALOGS", "KWX_RELCLASSES",
    "KWX_RELEASE", "KWX_RELRULES", "KWX_REPLICADATASETS", "KWX_REPLICALOG", "KWX_REPLICAS", "KWX_REPLICASEX",
    "KWX_SPATIALRULES", "KWX_SUBTYPES", "KWX_TABLES_LAST_MODIFIED", "KWX_TOOLBOXES", "KWX_TOPOCLASSES",
    "KWX_TOPOLOGIES", "KWX_TOPORULES", "KWX_USERMETADATA", "KWX_VALIDRULES", "KWX_ITEMS", "KWX_ITEMTYPES",
    "KWX_ITEMRELATIONSHIPS", "KWX_ITEMRELATIONSHIPTYPES", "COLUMN_REGISTRY", "DBTUNE", "GCDRULES", "GEOMETRY_COLUMNS",
    "SPATIAL_REFERENCES", "LAYERS", "LAYER_LOCKS", "LINEAGES_MODIFIED", "LOCATORS", "METADATA", "MVTABLES_MODIFIED",
    "OBJECT_LOCKS", "PROCESS_INFORMATION", "RASTER_COLUMNS", "VYR_ARCHIVES", "VYR_LAYER_STATS", "VYR_LOGFILE_POOL",
    "VYR_TABLES_MODIFIED", "VYR_XML_COLUMNS", "VYR_XML_INDEX_TAGS", "VYR_XML_INDEXES", "SERVER_CONFIG", "STATES",
    "STATE_LINEAGES", "STATE_LOCKS", "TABLE_LOCKS", "TABLE_REGISTRY", "VERSION", "VERSIONS"};
// Scripted after the packages, each drop wrapped as autonomous DDL, unlike the plain table drops.
// XML_TAG_ID_GENERATOR is the one that the walk answers as missing.
const std::vector<std::string> kSequences = {
    "CONNECTION_ID_GENERATOR", "LAYER_ID_GENERATOR", "LOCATOR_ID_GENERATOR", "METADATA_ID_GENERATOR",
    "RASTERCOLUMN_ID_GENERATOR", "STATE_ID_GENERATOR_NC", "TABLE_ID_GENERATOR", "VERSION_ID_GENERATOR",
    "XML_COLUMN_ID_GENERATOR", "XML_INDEX_ID_GENERATOR", "XML_TAG_ID_GENERATOR"};

// The helpers run nothing themselves: each queues on the script the statements the removal should
// send, with their binds and answers. A test therefore calls them in the order of the removal's
// own steps, and only then calls DB_instance_delete_project_instance.
class OraProjectDeleteTest : public OraInstanceTest {
 protected:
  // A project instance, GIS, is the default subject. Tests about the master switch the schema to
  // VYR afterwards.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"GIS";
    inst.current_user = u"GIS";
  }
  // What the instance scan keeps in inst is freed first, before the base fixture's own teardown
  // runs.
  void TearDown() override {
    db_instance_scan_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The condition goes between the user filter and the ORDER BY; an empty one scans every listed
  // instance. Each row gives its four values in the order of the columns described here.
  void expect_scan(const std::string& condition, const Rows& rows) {
    script.expect((kScan + condition + " ORDER BY instance_id").c_str());
    script.column("INSTANCE_ID", SQLT_NUM, 22);
    script.column("UPPER(INSTANCE_NAME)", SQLT_CHR, 32);
    script.column("CREATION_DATE", SQLT_DAT, 7);
    script.column("STATUS", SQLT_NUM, 22);
    // With no rows the scan finds nothing, which is how the master's test says that no project
    // instance depends on it.
    for (const auto& r : rows) script.row(r);
  }
  // The count is given as text and comes back as the single row of a single numeric column.
  void expect_count(const std::string& sql, const char* n) {
    script.expect(sql.c_str());
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.row({n});
  }
  // The two kwexstores VYR and GIS, with these connection entries.
  void expect_connections(const char* vyr, const char* gis) {
    // The connections are counted in every instance the scan returns, in scan order, whichever one
    // is being removed. The total decides: 1 and 0, or 0 and 1, let the removal go on, while 1 and
    // 1 make two and refuse it.
    expect_scan("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}, {"2", "GIS", "2024-03-05 12:34:56", "1"}});
    expect_count("SELECT COUNT(*) FROM VYR.PROCESS_INFORMATION", vyr);
    expect_count("SELECT COUNT(*) FROM GIS.PROCESS_INFORMATION", gis);
  }
  // The removal sets 2 before it looks for user tables, and a refusal of a project instance after
  // that point sets 1 again.
  void expect_status(const char* status) {
    script.expect(kStatus);
    script.binds({std::string(":num_prop_value 3/4=") + status});
  }
  // Counts the registered tables outside a fixed list, so anything above zero is a user's table.
  // The list is not kTables: LAYERS, for one, is dropped by the walk but not named here. The
  // doubled spaces belong to the expected text.
  static std::string user_tables_sql(const std::string& schema) {
    return "SELECT COUNT(*) FROM " + schema +
           ".TABLE_REGISTRY WHERE NOT TABLE_NAME IN ('GCDRULES', 'KWX_ANNOSYMBOLS', 'KWX_ATTRRULES', "
           "'KWX_CODEDDOMAINS',  'KWX_DEFAULTVALUES', 'KWX_DOMAINS', 'KWX_EDGECONNRULES', 'KWX_EXTENSIONDATASETS',  "
           "'KWX_EXTENSIONS', 'KWX_FEATURECLASSES', 'KWX_FEATUREDATASET', 'KWX_FIELDINFO',  'KWX_GEOMNETWORKS', "
           "'KWX_HISTORICALMARKERS', 'KWX_JNCONNRULES', 'KWX_NETCLASSES',  'KWX_NETWEIGHTASOCS', 'KWX_NETWEIGHTS', "
           "'KWX_NETWORKS', 'KWX_OBJECTCLASSES',  'KWX_RANGEDOMAINS', 'KWX_RASTERCATALOGS', 'KWX_RELCLASSES', "
           "'KWX_RELEASE',  'KWX_RELRULES', 'KWX_REPLICADATASETS', 'KWX_REPLICALOG', 'KWX_REPLICAS',  "
           "'KWX_REPLICASEX', 'KWX_SPATIALRULES', 'KWX_STRINGDOMAINS', 'KWX_SUBTYPES',  'KWX_TABLES_LAST_MODIFIED', "
           "'KWX_TOOLBOXES', 'KWX_TOPOCLASSES', 'KWX_TOPOLOGIES',  'KWX_TOPORULES', 'KWX_USERMETADATA', "
           "'KWX_VALIDRULES', 'KWX_ITEMS',  'KWX_ITEMTYPES', 'KWX_ITEMRELATIONSHIPS', 'KWX_ITEMRELATIONSHIPTYPES')";
  }
  // Neither check refuses: the user tables and the tables elsewhere are none.
  void expect_checks_pass(const std::string& schema) {
    // One connection in total is accepted, so the status change comes next.
    expect_connections("1", "0");
    expect_status("2");
    expect_count(user_tables_sql(schema), "0");
    // This second scan returns VYR alone, so just one table_registry is asked for tables of the
    // schema's owner.
    expect_scan("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}});
    script.expect("select count(*) FROM VYR.table_registry where owner = :owner ");
    // A text bind's size is in bytes, two for each character: GIS has three characters and gives
    // 1/6.
    script.binds({":owner 1/" + std::to_string(schema.size() * 2) + "=" + schema});
    script.row({"0"});
  }
  // The lookup the walk makes before each table's drop. Schema and owner are fixed to GIS, so it
  // suits only that instance's removal.
  void expect_registration(const std::string& table, const std::vector<const char*>& row) {
    script.expect(
        "SELECT /* TULO PLK_6 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
        "registration_date,config_keyword,minimum_id,imv_view_name FROM  GIS.table_registry WHERE owner = :owner AND "
        "table_name = :table_name");
    // The ten columns follow the select list, so a row passed in needs ten values in this order,
    // with nullptr where there is none.
    for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                          "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
      script.column(c, SQLT_CHR, 320);
    script.binds({":owner 1/6=GIS; :table_name 1/" + std::to_string(table.size() * 2) + "=" + table});
    // An empty row stands for a table that is not registered: the query succeeds and returns
    // nothing, and no row-id sequence is dropped.
    if (!row.empty()) script.row(row);
  }
};

// Scripts a complete removal in order. Three drops fail because the object does not exist (942,
// 4043 and 2289), and the final result must still be 0.
TEST_F(OraProjectDeleteTest, AProjectInstanceGoesWhole) {
  expect_checks_pass("GIS");
  for (const std::string& t : kTables) {
    // KWX_ITEMS is registered: its row-id sequence goes first; VERSION was never made.
    expect_registration(t, t == "KWX_ITEMS" ? std::vector<const char*>{"5", "KWX_ITEMS", "GIS", "OBJECTID", nullptr,
                                                                        "3", "1700000000", nullptr, nullptr, nullptr}
                                            : std::vector<const char*>{});
    // The sequence name is R followed by the registration id: the row above answers 5, hence
    // GIS.R5. It is dropped before its table.
    if (t == "KWX_ITEMS") script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE GIS.R5").c_str());
    script.expect(("drop table GIS." + t + " cascade constraints").c_str());
    if (t == "VERSION") script.fail(942, "table or view does not exist");
  }
  // The instances row lives in the master's schema, VYR, while everything dropped around it
  // belongs to GIS.
  script.expect("DELETE FROM VYR.INSTANCES WHERE INSTANCE_NAME = :instance_name");
  script.binds({":instance_name 1/6=GIS"});
  // The names come from the program's own package table, so a package added there is expected here
  // without a change to this test.
  for (const OraPackageItem& p : db_package_items(OraPackageTable::kAdministration)) {
    script.expect(("DROP PACKAGE GIS." + std::string(p.name)).c_str());
    if (std::string(p.name) == "sdo_util") script.fail(4043, "object does not exist");
  }
  for (const std::string& s : kSequences) {
    script.expect(vyr::ora::testing::autonomous_ddl(("DROP SEQUENCE GIS." + s)).c_str());
    if (s == "XML_TAG_ID_GENERATOR") script.fail(2289, "sequence does not exist");
  }
  script.expect("DROP TYPE GIS.VYRNumTab FORCE");
  const int commits = script.counts().commits;
  EXPECT_EQ(DB_instance_delete_project_instance(&inst), 0);
  // A lower bound, so further commits during the walk do not fail the test.
  EXPECT_GE(script.counts().commits, commits + 2) << "the status and the instances row";
  EXPECT_EQ(script.faults(), "");
}

// Each refusal answers before any drop; after the status was set it is put back.
TEST_F(OraProjectDeleteTest, RefusalsChangeNothing) {
  // The expected code also selects the script in the switch below, so no two cases can share one.
  struct Case {
    const char* name;
    const char16_t* schema;
    int32_t rc;
  } cases[] = {{"the master with a project instance", u"VYR", kMasterHasDependents},
               {"two connections", u"GIS", kConnectionsOpen},
               {"user tables", u"GIS", kUserTables},
               {"tables registered elsewhere", u"GIS", kRegisteredElsewhere}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inst.admin_schema = c.schema;
    switch (c.rc) {
      case kMasterHasDependents:
        // One dependent instance is enough. The refusal comes before the connections are counted
        // or the status is set, so nothing has to be put back.
        expect_scan(" AND  INSTANCE_NAME != 'VYR'  ", {{"2", "GIS", "2024-03-05 12:34:56", "1"}});
        break;
      case kConnectionsOpen:
        // Two connections in total refuse the removal, again before the status is touched.
        expect_connections("1", "1");
        break;
      case kUserTables:
        expect_connections("0", "1");
        expect_status("2");
        expect_count(user_tables_sql("GIS"), "3");
        // The status had already gone to 2, so the refusal must send it back to 1.
        expect_status("1");
        break;
      default:
        expect_connections("0", "1");
        expect_status("2");
        expect_count(user_tables_sql("GIS"), "0");
        // Both instances are returned this time, so both registries are asked for tables owned by
        // GIS.
        expect_scan("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}, {"2", "GIS", "2024-03-05 12:34:56", "1"}});
        script.expect("select count(*) FROM VYR.table_registry where owner = :owner ");
        script.binds({":owner 1/6=GIS"});
        script.row({"2"});
        script.expect("select count(*) FROM GIS.table_registry where owner = :owner ");
        script.binds({":owner 1/6=GIS"});
        // These nine are in the registry of the instance being removed and do not count against
        // it; the two found in VYR's registry cause the refusal.
        script.row({"9"});
        expect_status("1");
    }
    EXPECT_EQ(DB_instance_delete_project_instance(&inst), c.rc);
    EXPECT_EQ(script.faults(), "");
    // Starts the next case afresh. After the last case it also empties the record of sent
    // statements, which the check below the loop needs.
    script.reset();
  }
  // A schema name that is not a plain name reaches no statement.
  inst.admin_schema = u"GIS\"; DROP USER X; --";
  // The name holds a quote and a semicolon. It must be refused before the first scan, since the
  // schema is written into statement text and not bound.
  EXPECT_EQ(DB_instance_delete_project_instance(&inst), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.statements(), "");
}

// The master removes ST_Geometry only while no column but the item table's uses it.
TEST_F(OraProjectDeleteTest, TheMastersStGeometryColumnsMustBeUnused) {
  inst.admin_schema = u"VYR";
  inst.current_user = u"VYR";
  // No project instance is left, so the master passes the check that refused it in the test above.
  expect_scan(" AND  INSTANCE_NAME != 'VYR'  ", {});
  expect_connections("1", "0");
  script.expect("UPDATE VYR.server_config SET num_prop_value = :num_prop_value  WHERE prop_name = 'STATUS'");
  script.binds({":num_prop_value 3/4=2"});
  expect_count(user_tables_sql("VYR"), "0");
  expect_scan("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}});
  script.expect("select count(*) FROM VYR.table_registry where owner = :owner ");
  script.binds({":owner 1/6=VYR"});
  script.row({"4"});  // its own: not counted
  // Asked only after the other checks have passed. The answer 2 means columns other than the item
  // table's use the type, so the removal is refused before any drop.
  expect_count(
      "Select count(*) from All_Tab_Columns where data_type in ('ST_GEOMETRY', 'ST_POINT', "
      "'ST_CURVE','ST_SURFACE','ST_GEOMCOLLECTION','ST_LINESTRING','ST_POLYGON','ST_MULTIPOINT','ST_MULTILINESTRING',"
      "'ST_MULTIPOLYGON','ST_MULTICURVE','ST_MULTISURFACE','ST_GEOMFROMTEXT','ST_POINTFROMTEXT','ST_LINEFROMTEXT',"
      "'ST_POLYFROMTEXT','ST_MPOINTFROMTEXT','ST_MLINEFROMTEXT','ST_MPOLYFROMTEXT') ",
      "2");
  EXPECT_EQ(DB_instance_delete_project_instance(&inst), QO_STGEOMETRY_COLUMNS_IN_USE);
  EXPECT_EQ(script.faults(), "");
}

// A table that cannot be dropped ends the walk with its code.
TEST_F(OraProjectDeleteTest, AFailedDropStopsTheWalk) {
  expect_checks_pass("GIS");
  expect_registration("KWX_ANNOSYMBOLS", {});
  script.expect("drop table GIS.KWX_ANNOSYMBOLS cascade constraints");
  // Unlike 942, which the whole walk passes over, 1031 ends the removal. No later statement is
  // scripted, neither the next table nor the instances row.
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(DB_instance_delete_project_instance(&inst), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
