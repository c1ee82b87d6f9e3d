// The installation of an instance's system tables: the fixed order of a new one, a
// second run that changes nothing, a stored release it refuses, and a failure midway
// whose rerun completes the work; the test that they all exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "ora_catalogue_model.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::CatalogueModel;
using testing::OraInstanceTest;

using Names = std::vector<std::string>;

class OraInstallTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    // A new database: the open found no engine tables.
    inst.system_tables = inst.admin_tables = 0;
    model.install(script);
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  CatalogueModel model;
};

const Names kNewInstanceOrder = {
    "VERSION",         "SPATIAL_REFERENCES", "GEOMETRY_COLUMNS", "LAYERS",        "METADATA",
    "RASTER_COLUMNS",  "TABLE_REGISTRY",     "COLUMN_REGISTRY",  "STATES",        "VERSIONS",
    "MVTABLES_MODIFIED", "STATE_LINEAGES",   "LOCATORS",
};

// A new instance gets its release row first and every table in order; the master
// schema also gets the instances table, and the layer statistics come last.
TEST_F(OraInstallTest, ANewInstanceIsMadeInOrderAndASecondRunChangesNothing) {
  model.release_row.clear();
  ASSERT_EQ(DB_instance_system_tables_create(&inst, nullptr), 0) << script.statements();
  const Names made = model.created();
  ASSERT_GE(made.size(), kNewInstanceOrder.size());
  EXPECT_EQ(Names(made.begin(), made.begin() + long(kNewInstanceOrder.size())), kNewInstanceOrder);
  // The XML tables, the instances table, then the archives and the layer statistics.
  const Names tail(made.begin() + long(kNewInstanceOrder.size()), made.end());
  ASSERT_GE(tail.size(), 3u);
  EXPECT_EQ(tail[tail.size() - 3], "INSTANCES");
  EXPECT_EQ(tail[tail.size() - 2], "VYR_ARCHIVES");
  EXPECT_EQ(tail.back(), "VYR_LAYER_STATS");
  const std::string log = log_text();
  EXPECT_NE(log.find("VERSION table created...\n"), std::string::npos);
  EXPECT_NE(log.find("STATES table created..."), std::string::npos);
  EXPECT_NE(log.find("XML tables being created...\n"), std::string::npos);
  EXPECT_NE(log.find("Instances tables being created...\n"), std::string::npos);
  EXPECT_EQ(log.find("ERROR"), std::string::npos);
  // The release row written is this build's.
  EXPECT_EQ(inst.release.release, 103006);
  EXPECT_EQ(inst.release.release_low, 93001);

  // Everything is there now: a rerun on the same connection only tests.
  model.changes.clear();
  model.release_row = {"10", "3", "0", "10.3.1 kwexstore", "103006", "93001"};
  EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), 0) << log_text();
  EXPECT_EQ(model.changes, Names{});
}

// A user schema's instance has no instances table of its own: it first asks the other
// kwexstores for its owner's registrations, so without the master's instances table it
// stops with that answer before any table is made.
TEST_F(OraInstallTest, AUserSchemaSkipsTheInstancesTable) {
  inst.admin_schema = u"EDITOR1";
  inst.current_user = u"EDITOR1";
  const int rc = DB_instance_system_tables_create(&inst, nullptr);
  EXPECT_EQ(rc, QO_TABLE_NOEXIST);
  EXPECT_EQ(model.changes, Names{});
  ASSERT_EQ(model.refused.size(), 1u);
  EXPECT_NE(model.refused[0].find("FROM VYR.instances WHERE instance_name in (select username from all_users)"),
            std::string::npos);
}

// Stored releases outside 93001..109999 stop the installation before any table.
TEST_F(OraInstallTest, AnIncompatibleStoredReleaseTouchesNoTable) {
  inst.system_tables = inst.admin_tables = 1;
  model.tables.insert("VERSION");
  struct Case {
    const char* release;
    int expected;
  } cases[] = {{"92000", QO_RELEASE_TABLE_INVALID}, {"110000", QO_RELEASE_TABLE_INVALID}, {"93001", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    model.changes.clear();
    model.release_row = {"9", "2", "0", "old", c.release, "90000"};
    EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), c.expected);
    if (c.expected != 0) EXPECT_EQ(model.changes, Names{});
  }
  EXPECT_NE(log_text().find("Previous VYR Server Release 9.2.0 is not compatible with the current Release 10.3.0."),
            std::string::npos);
  // A release table without its row is refused the same way, never answered positive.
  model.changes.clear();
  model.release_row.clear();
  EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), QO_RELEASE_TABLE_INVALID);
  EXPECT_EQ(model.changes, Names{});
}

// A creation that fails ends the run with -1 after its message; what was made stays,
// and the next run makes only what is still missing.
TEST_F(OraInstallTest, AFailureMidwayKeepsWhatWasMadeAndARerunCompletesIt) {
  model.release_row.clear();
  model.fail_create = "STATES";
  EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), QO_FAILURE);
  const Names before(kNewInstanceOrder.begin(), kNewInstanceOrder.begin() + 8);
  EXPECT_EQ(model.created(), before);
  EXPECT_NE(log_text().find("ERROR in creating STATES table. Error: -25 DBMS error code: 1031"), std::string::npos)
      << log_text();

  model.fail_create.clear();
  model.changes.clear();
  model.release_row = {"10", "3", "0", "10.3.1 kwexstore", "103006", "93001"};
  EXPECT_EQ(DB_instance_system_tables_create(&inst, nullptr), 0) << log_text();
  const Names rest = model.created();
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.front(), "STATES");
  EXPECT_EQ(rest.back(), "VYR_LAYER_STATS");
  for (const std::string& t : before) EXPECT_EQ(std::count(rest.begin(), rest.end(), t), 0) << t;
}

// One SELECT over every system table; a missing one is -450, another failure -51.
TEST_F(OraInstallTest, TheExistsTestAsksForEveryTableInOneStatement) {
  script.discard();
  const char* all =
      "SELECT DISTINCT 1 FROM VYR.LAYERS, VYR.spatial_references, VYR.table_registry, vyr.versions, "
      "VYR.GEOMETRY_COLUMNS, VYR.RASTER_COLUMNS, VYR.STATES, VYR.STATE_LINEAGES, VYR.LINEAGES_MODIFIED, "
      "VYR.MVTABLES_MODIFIED, VYR.METADATA, VYR.LOCATORS, VYR.server_config, VYR.COLUMN_REGISTRY, "
      "vyr.vyr_layer_stats, VYR.vyr_xml_index_tags, VYR.VYR_logfile_pool, VYR.DBTUNE";
  struct Case {
    int code;
    int expected;
  } cases[] = {{942, QO_RELEASE_MISMATCH}, {1031, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    script.expect(all);
    script.fail(c.code, "refused");
    EXPECT_EQ(DB_instance_system_tables_exists(&inst), c.expected);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  EXPECT_NE(log_text().find("DB_instance_system_tables_exists parse error.\n"), std::string::npos);
}

}  // namespace
}  // namespace vyr::ora
