// The set-up driver against the fake back-end: call sequences of install and upgrade,
// reruns after failures, the checks before acting, and the process state it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "setup_sandbox.h"
#include "vyr/common/setup.h"
#include "vyr/core/config.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using Calls = std::vector<std::string>;

namespace {

// Starts each test on an empty database; tests that need an instance call setupfake::installed
// first. The helpers work together: run() makes one set-up call, and changes() and creates() then
// filter what the fake recorded for it.
class SetupDriver : public ::testing::Test {
 protected:
  void SetUp() override { setupfake::reset(); }
  void TearDown() override { std::free(msg_); }

  // Clears the recorded calls before each run, so later checks speak only of the latest one.
  // Answers queued or set on the fake beforehand survive the clearing, which is why tests arrange
  // them first and then call run().
  int run(int32_t op, const char* client = "postgresql", const char16_t* service = u"",
          const char16_t* schema = u"vyr", const char16_t* password = u"pw") {
    fake_be_clear_calls();
    std::free(msg_);
    // Reset after the free so that a run which writes no message leaves message() empty, and
    // TearDown does not free the old block a second time.
    msg_ = nullptr;
    return DB_wendal_setup(service, u"", client, u"vyrdb", schema, u"vyr", password,
                           box_.home().c_str(), op, 0, box_.log(), &msg_);
  }
  // A null message reads as an empty string, so tests can compare without a null check.
  std::string message() const {
    return msg_ ? vyr::core::utf16_to_utf8(msg_) : std::string();
  }
  // The calls that change the database.
  Calls changes() const {
    // The names are partial, so "DB_table_" catches a drop with its table argument. Results come
    // back in the order the calls were made, not in the order of this list:
    // DB_instance_modified_table_upgrade stands late here but comes first in an upgrade from
    // 40002.
    return setupfake::calls_matching({"DB_instance_system_tables_create", "DB_instance_st_geometry_create",
                                  "DB_table_", "DB_stream_prepare_sql", "DB_instance_load",
                                  "DB_svr_config_table_migrate", "DB_dbtune_table_migrate",
                                  "DB_instance_update_release", "DB_instance_release_table_create",
                                  "DB_instance_modified_table_upgrade", "DB_layer_upgrade_user_triggers",
                                  "DB_kwx_tab_schema_upgrade", "shared_state_convert"});
  }
  // Searches for "_create" anywhere in the recorded entry, which keeps entries that carry
  // arguments, such as "DB_instance_lineages_table_create 1 0". The exceptions are compared as
  // whole entries.
  Calls creates() const {
    Calls out;
    for (const std::string& c : setupfake::calls())
      // Shared-state objects and the default spatial reference are checked on every run.
      if (c.find("_create") != std::string::npos && c != "shared_state_create" &&
          c != "DB_instance_shared_memory_create" && c != "DB_spatial_ref_create_default")
        out.push_back(c);
    return out;
  }

  setupfake::Sandbox box_;
  VYRWCHAR* msg_ = nullptr;
};

// The order carries the rules. Process entries are purged before clients are counted, and clients
// are counted before the release is read. The lock is taken separately for ST_Geometry and for the
// install. Configuration tables are filled only after every table and procedure exists, and the
// shared state comes after that. No DB_server_config_read appears, because the configuration table
// does not exist yet at any of the checks.
const Calls kInstallOnEmptyDatabase = {
    "DB_instance_open schema=vyr flag=0 admin=1 database=vyrdb server= locale=",
    "DB_instance_set_property QO_INSTALL_POSTGIS_KWX=FALSE",
    "DB_instance_svr_config_table_exists",
    "DB_instance_init",
    "DB_pinfo_purge_unused",
    "DB_instance_get_process_count",
    "DB_instance_get_release",
    "DB_read_system_tab_storage_config",
    // ST_Geometry first on PostgreSQL, under its own settings and lock
    "DB_instance_svr_config_table_exists",
    "DB_instance_lock",
    "DB_instance_st_geometry_exists",
    "DB_instance_st_geometry_create",
    "DB_instance_get_release",
    // the install procedure
    "DB_instance_svr_config_table_exists",
    "DB_instance_lock",
    "DB_instance_system_tables_create",
    "DB_instance_shared_memory_create",
    "DB_instance_logfile_pool_tables_exist",
    "DB_instance_logfile_pool_tables_create",
    "DB_instance_functions_exists",
    "DB_instance_functions_create",
    "DB_instance_dbtune_table_exists",
    "DB_instance_dbtune_table_create",
    "DB_instance_svr_config_table_exists",
    "DB_instance_svr_config_tables_create",
    "DB_instance_stored_procedures_exists",
    "DB_instance_stored_procedures_create",
    "DB_instance_load_dbtune_table dbtune.vyr",
    "DB_instance_load_svr_config_table 999999 -1",
    "DB_sp_instances_def_insert",
    "DB_coordinate_sys_load",
    "DB_spatial_ref_create_default",
    "shared_state_create",
    "lock_and_process_tables_purge",
    "lock_and_process_tables_purge",
    "DB_instance_close",
};

// Compares the complete call list, so an added, missing or moved call fails the test. The
// remaining checks look at the outcome: every object exists, the connection is closed and the
// stored release is the current one.
TEST_F(SetupDriver, InstallOnEmptyDatabaseRunsTheFixedOrder) {
  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0) << box_.log_text();
  EXPECT_EQ(setupfake::calls(), kInstallOnEmptyDatabase);
  for (const std::string& k : setupfake::kAllObjects)
    EXPECT_EQ(setupfake::has_object(k), true) << k;
  EXPECT_EQ(setupfake::number("open_instances"), 0);
  EXPECT_NE(box_.console_text().find("\nSuccessfully installed vyr.\n\n"), std::string::npos);
  EXPECT_EQ(setupfake::number("release"), VYR_RELEASE_NUMBER);
}

// Both runs work on the same fake database, and the second one finds what the first has made. The
// registry check marks the upgrade path, since an install does not make it.
TEST_F(SetupDriver, SecondRunIsAnUpgradeThatCreatesAndRewritesNothing) {
  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0);
  // Install on an instance with a release turns into an upgrade.
  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0) << box_.log_text();
  EXPECT_TRUE(setupfake::called("DB_instance_registry_table_exists"));
  EXPECT_FALSE(setupfake::called("DB_instance_system_tables_create"));
  EXPECT_EQ(creates(), Calls{});
  // The release is current and its description unchanged: not rewritten.
  EXPECT_EQ(changes(), (Calls{"DB_dbtune_table_migrate", "shared_state_convert 103006"}));
  EXPECT_NE(box_.console_text().find("vyr is already at an acceptable release:\n\t10.3.6"),
            std::string::npos);
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

// The number alone does not decide: with the same release but a differing stored description the
// row is rewritten, and the console reports it.
TEST_F(SetupDriver, CurrentReleaseWithAnotherDescriptionIsRewritten) {
  setupfake::installed(VYR_RELEASE_NUMBER);
  fake_be_set("release_desc", "Xyr 10.3 on the fake back-end");  // the stored text differs
  ASSERT_EQ(run(VYR_SETUP_UPGRADE), 0);
  EXPECT_TRUE(setupfake::called("DB_instance_update_release"));
  EXPECT_NE(box_.console_text().find("VERSION/release table updated to:\n\t10.3 10.3.0 fake test\n"),
            std::string::npos);
}

// An upgrade that finds no release falls back to the install path, shown by the system tables
// being created and the registry check being absent.
TEST_F(SetupDriver, UpgradeWithoutVersionTableInstalls) {
  ASSERT_EQ(run(VYR_SETUP_UPGRADE), 0);
  EXPECT_TRUE(setupfake::called("DB_instance_system_tables_create"));
  EXPECT_FALSE(setupfake::called("DB_instance_registry_table_exists"));
}

// What an upgrade does beyond creating what is missing depends on the release it starts from.
struct UpgradeCase {
  // The release stored before the run. The flags after it say which of the release-dependent steps
  // this starting point still needs.
  int32_t from;
  bool modified_table;   // MVTABLES_MODIFIED upgraded
  bool migrate_config;   // SERVER_CONFIG migrated, MAXBLOBSIZE lifted
  bool lift_connections;
  bool kwx_schema;
  bool user_triggers;
};

class SetupUpgrade : public SetupDriver, public ::testing::WithParamInterface<UpgradeCase> {};

// Builds the expected list in the order the steps must run and compares it with everything that
// changed, so a step that runs without being due fails as well.
TEST_P(SetupUpgrade, StepsFollowThePreviousRelease) {
  const UpgradeCase& c = GetParam();
  setupfake::installed(c.from);
  ASSERT_EQ(run(VYR_SETUP_UPGRADE), 0) << box_.log_text();

  Calls expected;
  if (c.modified_table) expected.push_back("DB_instance_modified_table_upgrade");
  if (c.migrate_config) {
    // MAXBLOBSIZE is lifted before the configuration table is migrated, CONNECTIONS after it. The
    // two flags are separate because 103004 still needs the second update but neither the first
    // nor the migration.
    expected.push_back(
        "DB_stream_prepare_sql UPDATE vyr.VYR_server_config SET num_prop_value = -1 WHERE  "
        "prop_name = 'MAXBLOBSIZE'");
    expected.push_back("DB_svr_config_table_migrate");
  }
  if (c.lift_connections)
    expected.push_back(
        "DB_stream_prepare_sql UPDATE vyr.VYR_server_config SET num_prop_value = 999999 WHERE  "
        "prop_name = 'CONNECTIONS'");
  expected.push_back("DB_dbtune_table_migrate");
  // The conversion is given the release the run started from. This works because the stored
  // release is rewritten only further down; from 94004 the entry reads "shared_state_convert
  // 94004".
  expected.push_back("shared_state_convert " + std::to_string(c.from));
  if (c.kwx_schema) expected.push_back("DB_kwx_tab_schema_upgrade");
  // A current release is rewritten only when its description differs.
  if (c.from < VYR_RELEASE_NUMBER) expected.push_back("DB_instance_update_release");
  // The user triggers are upgraded last, after the new release has been written.
  if (c.user_triggers) expected.push_back("DB_layer_upgrade_user_triggers");
  EXPECT_EQ(changes(), expected);
  EXPECT_EQ(creates(), Calls{});
  EXPECT_EQ(setupfake::number("release"), VYR_RELEASE_NUMBER);
  // Only the lifted parameters change: their UPDATEs are the only configuration writes
  // among the changes above (the shared state takes nothing from the configuration).
}

// The rows sit on both sides of the limits. User triggers are upgraded from 94003 but not from
// 94004. Configuration and KWX schema steps apply at 94004 and are gone by 103004. The connection
// limit is still lifted from 103004 and no longer from 103006.
INSTANTIATE_TEST_SUITE_P(Releases, SetupUpgrade,
                         ::testing::Values(UpgradeCase{40002, true, true, true, true, true},
                                           UpgradeCase{94003, false, true, true, true, true},
                                           UpgradeCase{94004, false, true, true, true, false},
                                           UpgradeCase{103004, false, false, true, false, false},
                                           UpgradeCase{103006, false, false, false, false, false}));

// An object can be absent, have an older layout or be of an older version, and each of these leads
// to a create. The expected calls follow the upgrade's own order, not the order in which the test
// drops things: lineages comes second although it is changed after the loop.
TEST_F(SetupDriver, UpgradeCreatesWhatAnOlderReleaseLacks) {
  setupfake::installed(94004);
  for (const char* k : {"csys", "xmltags", "layer_stats", "logfile_pool", "dbtune"})
    setupfake::drop_object(k);
  setupfake::set_object("lineages", QO_COLUMN_NOEXIST);  // older layout: re-created
  setupfake::set_object("procedures", 1);                // older procedures: re-created
  ASSERT_EQ(run(VYR_SETUP_UPGRADE), 0) << box_.log_text();
  EXPECT_EQ(creates(), (Calls{"DB_instance_csys_table_create", "DB_instance_lineages_table_create 1 0",
                              "DB_instance_xml_tables_create", "DB_instance_layer_stats_table_create",
                              "DB_instance_logfile_pool_tables_create", "DB_instance_dbtune_table_create",
                              "DB_instance_stored_procedures_create"}));
  // A DBTUNE made now is loaded from the file, not migrated.
  EXPECT_TRUE(setupfake::called("DB_instance_load_dbtune_table"));
  EXPECT_FALSE(setupfake::called("DB_dbtune_table_migrate"));
}

// Shows that a failed install can simply be started again. The system tables survive the failure
// and are not created twice; only the two configuration tables and the procedures are made on the
// second run, the configuration table before DBTUNE as in an upgrade.
TEST_F(SetupDriver, InterruptedInstallCompletesOnRerun) {
  // A queued answer is used up by one call, so the rerun below gets the fake's normal success.
  // fake_be_set_int would keep failing.
  fake_be_queue("DB_instance_stored_procedures_create", QO_DB_IO_ERROR);
  EXPECT_EQ(run(VYR_SETUP_INSTALL), QO_SETUP_PROCEDURES_FAILED);
  // The configuration tables of the failing run are gone, the system tables stay.
  EXPECT_EQ(setupfake::calls_matching({"DB_table_drop"}),
            (Calls{"DB_table_drop vyr.VYR_dbtune", "DB_table_drop vyr.VYR_server_config"}));
  EXPECT_EQ(setupfake::has_object("dbtune"), false);
  EXPECT_EQ(setupfake::has_object("server_config"), false);
  EXPECT_EQ(setupfake::has_object("layers"), true);
  EXPECT_EQ(setupfake::number("open_instances"), 0);
  EXPECT_NE(box_.log_text().find("ERROR in creating system stored procedures."), std::string::npos);
  EXPECT_NE(box_.log_text().find("VYR schema object install not completed."), std::string::npos);

  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0) << box_.log_text();
  EXPECT_EQ(creates(), (Calls{"DB_instance_svr_config_tables_create", "DB_instance_dbtune_table_create",
                              "DB_instance_stored_procedures_create"}));
  // Both tables were dropped with the failure, so their contents must be loaded again and not only
  // the tables created.
  EXPECT_TRUE(setupfake::called("DB_instance_load_dbtune_table"));
  EXPECT_TRUE(setupfake::called("DB_instance_load_svr_config_table"));
  for (const std::string& k : setupfake::kAllObjects)
    EXPECT_EQ(setupfake::has_object(k), true) << k;
}

// A failure drops only the configuration tables this run made: one that existed before
// holds the site's settings.
struct DropCase {
  // Whether the table was there before the run. Such a table must survive the failure; one made by
  // the failing run must be dropped.
  bool had_dbtune;
  bool had_server_config;
  Calls drops;
};

class SetupFailureCleanUp : public SetupDriver, public ::testing::WithParamInterface<DropCase> {};

// Goes through the four combinations of the two tables. With both created by the run, DBTUNE is
// dropped first and the server configuration second; with both already there, nothing is dropped.
TEST_P(SetupFailureCleanUp, DropsOnlyWhatTheFailingRunMade) {
  const DropCase& c = GetParam();
  setupfake::installed(103006);
  if (!c.had_dbtune) setupfake::drop_object("dbtune");
  if (!c.had_server_config) setupfake::drop_object("server_config");
  // Makes the stored procedures look outdated so that the upgrade tries to create them again;
  // otherwise the failure arranged on the next line would never be reached.
  setupfake::set_object("procedures", QO_RELEASE_MISMATCH);
  fake_be_set_int("DB_instance_stored_procedures_create", QO_DB_IO_ERROR);
  EXPECT_EQ(run(VYR_SETUP_UPGRADE), QO_SETUP_PROCEDURES_FAILED);
  // Checked together with the objects themselves below: the calls show what was dropped, the
  // objects that a table existing before is still there.
  EXPECT_EQ(setupfake::calls_matching({"DB_table_drop"}), c.drops);
  EXPECT_EQ(setupfake::has_object("dbtune"), c.had_dbtune);
  EXPECT_EQ(setupfake::has_object("server_config"), c.had_server_config);
  // Nothing after the failing step ran.
  EXPECT_FALSE(setupfake::called("shared_state_create"));
  EXPECT_FALSE(setupfake::called("DB_instance_update_release"));
  EXPECT_NE(box_.log_text().find("VYR release upgrade not completed(-529)."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SetupFailureCleanUp,
    ::testing::Values(DropCase{true, true, {}},
                      DropCase{false, true, {"DB_table_drop vyr.VYR_dbtune"}},
                      DropCase{true, false, {"DB_table_drop vyr.VYR_server_config"}},
                      DropCase{false, false,
                               {"DB_table_drop vyr.VYR_dbtune",
                                "DB_table_drop vyr.VYR_server_config"}}));

// The metadata check and its failed create are the last table steps seen; the vyrlocators check,
// next in the upgrade order, is not made. The caller gets the general QO_SETUP_CREATE_FAILED,
// while message and log keep the table's name and the back-end's own code, -51.
TEST_F(SetupDriver, FirstFailureStopsTheUpgrade) {
  setupfake::installed(103006);
  setupfake::drop_object("metadata");
  fake_be_queue("DB_instance_metadata_table_create", QO_DB_IO_ERROR);
  EXPECT_EQ(run(VYR_SETUP_UPGRADE), QO_SETUP_CREATE_FAILED);
  EXPECT_EQ(setupfake::calls_matching({"DB_instance_metadata", "DB_instance_vyrlocators"}),
            (Calls{"DB_instance_metadata_table_exists", "DB_instance_metadata_table_create"}));
  EXPECT_EQ(message(), "vyr_metadata : Error (-51)\n");
  EXPECT_NE(box_.log_text().find("ERROR in creating vyr_metadata table.\n"), std::string::npos);
  EXPECT_NE(box_.log_text().find("Error: -51\n"), std::string::npos);
}

// Two connected clients stop the upgrade before the release is read. Both lines must be logged,
// the reason before the advice.
TEST_F(SetupDriver, ActiveClientsStopWithTwoLineMessage) {
  setupfake::installed(103006);
  fake_be_set_int("process_count", 2);
  EXPECT_EQ(run(VYR_SETUP_UPGRADE), QO_ACTIVE_CONNECTIONS);
  std::string log = box_.log_text();
  size_t first = log.find("vyr instance has active client connections.\n");
  size_t second = log.find("Disconnect all connections before upgrading the instance.\n");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second);
  EXPECT_FALSE(setupfake::called("DB_instance_get_release"));
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

// A failed purge is not fatal. The count is still taken, and it is the count that stops the run,
// so the caller sees QO_ACTIVE_CONNECTIONS and not the I/O error.
TEST_F(SetupDriver, FailedCleanUpOfProcessEntriesStillCountsClients) {
  setupfake::installed(103006);
  fake_be_set_int("process_count", 2);
  fake_be_set_int("DB_pinfo_purge_unused", QO_DB_IO_ERROR);
  EXPECT_EQ(run(VYR_SETUP_INSTALL), QO_ACTIVE_CONNECTIONS);
  EXPECT_TRUE(setupfake::called("DB_instance_get_process_count"));
}

// The back-end's facts decide, whatever client name the caller passes.
TEST_F(SetupDriver, StGeometryOperationsOnOtherDbmsDoNothing) {
  // On Oracle both operations return 0 without opening a connection. The loop also passes
  // "postgresql" to show that a client name cannot switch them on.
  setupfake::reset(VYR_DBMS_ORACLE);
  for (int32_t op : {VYR_SETUP_STGEOM_INSTALL, VYR_SETUP_STGEOM_UPGRADE})
    for (const char* client : {"oracle", "postgresql"}) {
      EXPECT_EQ(run(op, client), 0) << client;
      EXPECT_EQ(setupfake::calls(), Calls{}) << client;
    }
}

// Both rounds pass the same client name, so only the DBMS the fake reports can make the
// difference. The upgrade succeeds in either case; on the unsupported one it just leaves out the
// conversion.
TEST_F(SetupDriver, UpgradeConvertsTheSharedStateOnlyWhereTheBackEndSaysSo) {
  for (int32_t dbms : {VYR_DBMS_POSTGRESQL, VYR_DBMS_UNSUPPORTED_15}) {
    setupfake::installed(103006, dbms);
    ASSERT_EQ(run(VYR_SETUP_UPGRADE, "postgresql"), 0) << dbms << box_.log_text();
    EXPECT_EQ(setupfake::called("shared_state_convert"), dbms == VYR_DBMS_POSTGRESQL) << dbms;
  }
}

// Although an upgrade is asked for, the missing release turns it into an install. The type is the
// only thing created: no system tables follow, unlike in a full install.
TEST_F(SetupDriver, StGeometryInstallOnEmptyPostgresqlInstallsOnlyTheType) {
  ASSERT_EQ(run(VYR_SETUP_STGEOM_UPGRADE), 0) << box_.log_text();  // no release: install
  EXPECT_EQ(creates(), Calls{"DB_instance_st_geometry_create"});
  EXPECT_FALSE(setupfake::called("DB_instance_st_geometry_upgrade"));
}

// ST_Raster is set up only where the type exists.
struct RasterCase {
  // The DBMS the fake reports. result and runs are separate because a DBMS without the type may
  // answer success or an error without running the step.
  int32_t dbms;
  int result;
  bool runs;
};

class SetupStRaster : public SetupDriver, public ::testing::WithParamInterface<RasterCase> {};

// Every row passes "db2" as client, yet PostgreSQL and SQL Server run the step. DB2 itself returns
// 0 without it, and the unsupported DBMS returns QO_OPERATION_NOT_AVAILABLE. The connection is
// closed in all of them.
TEST_P(SetupStRaster, OnlyOnDbmsWithTheType) {
  setupfake::installed(103006, GetParam().dbms);
  EXPECT_EQ(run(VYR_SETUP_STRASTER_INSTALL, "db2"), GetParam().result);
  EXPECT_EQ(setupfake::called("DB_instance_st_raster_upgrade"), GetParam().runs);
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

INSTANTIATE_TEST_SUITE_P(Dbms, SetupStRaster,
                         ::testing::Values(RasterCase{VYR_DBMS_POSTGRESQL, 0, true},
                                           RasterCase{VYR_DBMS_SQLSERVER, 0, true},
                                           RasterCase{VYR_DBMS_DB2, 0, false},
                                           RasterCase{VYR_DBMS_UNSUPPORTED_15,
                                                      QO_OPERATION_NOT_AVAILABLE, false}));

// One exchange with the user: the step first answers that it needs a drop, the user replies, and
// the reply decides whether the step is called again.
struct PromptCase {
  int32_t op;
  const char* upgrade_call;
  int needs_drop;  // the step's answer that asks before dropping
  const char* answer;
  int result;
  const char* declined_message;
};

class SetupPrompt : public SetupDriver, public ::testing::WithParamInterface<PromptCase> {};

// The step is first called with 0, meaning no drop is allowed. If it returns the needs_drop code,
// the user is asked, and only a yes leads to a second call with 1. With 3 and "y" the calls are
// "... 0" and "... 1"; with "n" only the first is made.
TEST_P(SetupPrompt, DropNeedsConfirmation) {
  const PromptCase& c = GetParam();
  setupfake::installed(103006);
  // Queued for one call only, so the confirmed second call succeeds.
  fake_be_queue(c.upgrade_call, c.needs_drop);
  box_.answer(c.answer);
  EXPECT_EQ(run(c.op), c.result) << box_.log_text();
  std::string prefix = c.upgrade_call;
  Calls expected = {prefix + " 0"};
  if (c.result == 0) expected.push_back(prefix + " 1");
  EXPECT_EQ(setupfake::calls_matching({c.upgrade_call}), expected);
  EXPECT_NE(box_.console_text().find("Are you sure? (Y/N): "), std::string::npos);
  if (c.result != 0) {
    EXPECT_NE(box_.log_text().find(c.declined_message), std::string::npos);
  }
}

// Upper and lower case y both confirm. Anything else shown here declines, including empty input,
// so an unattended run drops nothing. The install operations take the upgrade call too, because
// the instance already has a release.
INSTANTIATE_TEST_SUITE_P(
    Answers, SetupPrompt,
    ::testing::Values(
        PromptCase{VYR_SETUP_STGEOM_UPGRADE, "DB_instance_st_geometry_upgrade", 3, "y\n", 0, ""},
        PromptCase{VYR_SETUP_STGEOM_INSTALL, "DB_instance_st_geometry_upgrade", 3, "Y\n", 0, ""},
        PromptCase{VYR_SETUP_STGEOM_UPGRADE, "DB_instance_st_geometry_upgrade", 3, "n\n",
                   QO_STGEOMETRY_DROP_DECLINED, "ST_GEOMETRY upgrade not completed (-455)."},
        PromptCase{VYR_SETUP_STGEOM_UPGRADE, "DB_instance_st_geometry_upgrade", 3, "",
                   QO_STGEOMETRY_DROP_DECLINED, "ST_GEOMETRY upgrade not completed (-455)."},
        PromptCase{VYR_SETUP_STRASTER_UPGRADE, "DB_instance_st_raster_upgrade", 6, "y\n", 0, ""},
        PromptCase{VYR_SETUP_STRASTER_INSTALL, "DB_instance_st_raster_upgrade", 6, "no\n",
                   QO_STRASTER_DROP_DECLINED, "ST_RASTER upgrade not completed (-480)."}));

// Checks before acting: each stops with its code and leaves the connection closed.
struct RefusalCase {
  // Becomes the last part of the test's name through the generator at the end of the suite, so it
  // may hold only letters, digits and underscores and must be unique.
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*arrange)();
  int32_t op;
  int result;
  const char* log_text;
};

class SetupRefusal : public SetupDriver, public ::testing::WithParamInterface<RefusalCase> {};

// Starts from a complete instance at 103006 and then lets the row break one thing. arrange() has
// to come after installed(), which sets the state it changes.
TEST_P(SetupRefusal, StopsWithItsCode) {
  const RefusalCase& c = GetParam();
  setupfake::installed(103006);
  c.arrange();
  EXPECT_EQ(run(c.op), c.result);
  EXPECT_EQ(setupfake::number("open_instances"), 0);
  if (*c.log_text) {
    EXPECT_NE(box_.log_text().find(c.log_text), std::string::npos) << box_.log_text();
  }
}

// Connection, initialisation and permission errors come back unchanged. Others are translated: a
// lock conflict becomes QO_SETUP_LOCK_CONFLICT, an unreadable release QO_SETUP_RELEASE_FAILED, and
// running out of memory in the shared state means that it is still in use. The missing version
// table is tried with operation 5, since an install or upgrade would answer it by installing.
INSTANTIATE_TEST_SUITE_P(
    Checks, SetupRefusal,
    ::testing::Values(
        RefusalCase{"connect", [] { fake_be_queue("DB_instance_open", QO_DB_IO_ERROR); },
                    VYR_SETUP_UPGRADE, QO_DB_IO_ERROR,
                    "Error: DB_wendal_setup: Unable to connect"},
        RefusalCase{"init", [] { fake_be_queue("DB_instance_init", QO_FAILURE); },
                    VYR_SETUP_UPGRADE, QO_FAILURE, "Error: Unable to initialize connection"},
        RefusalCase{"lock", [] { fake_be_set_int("DB_instance_lock", QO_LOCK_CONFLICT); },
                    VYR_SETUP_UPGRADE, QO_SETUP_LOCK_CONFLICT,
                    "Lock conflict detected for underlying database."},
        RefusalCase{"release", [] { fake_be_queue("DB_instance_get_release", QO_DB_IO_ERROR); },
                    VYR_SETUP_UPGRADE, QO_SETUP_RELEASE_FAILED,
                    "Error: Error in getting VYR server Release"},
        RefusalCase{"no_version_table", [] { fake_be_set("release", "none"); }, 5,
                    QO_SETUP_VERIFY_FAILED, "No vyr_version table found for DBMS user \"vyr\"."},
        RefusalCase{"shared_state_active",
                    [] { fake_be_queue("shared_state_create", QO_CORE_OUT_OF_MEMORY); },
                    VYR_SETUP_UPGRADE, QO_SHARED_STATE_ACTIVE,
                    "Instance shared memory active, shutdown pemvar and try again."},
        RefusalCase{"superuser",
                    [] { fake_be_queue("DB_instance_st_geometry_upgrade", QO_NO_PERMISSIONS); },
                    VYR_SETUP_UPGRADE, QO_NO_PERMISSIONS, "ALTER ROLE vyr WITH SUPERUSER;"}),
    [](const auto& info) { return std::string(info.param.name); });

// Operation 5 never installs. Without a release it fails and names the version table in the
// message; with one it succeeds and changes nothing.
TEST_F(SetupDriver, OtherOperationWithoutReleaseFillsMessageOut) {
  EXPECT_EQ(run(5), QO_SETUP_VERIFY_FAILED);
  EXPECT_EQ(message(), "vyr_version : Error (-88)\n");
  setupfake::installed(103006);
  EXPECT_EQ(run(5), 0);
  EXPECT_EQ(changes(), Calls{});
}

// Two separate rules, both applied before connecting. The first name holds characters that a plain
// identifier cannot have; the second is well formed but is not the admin schema that PostgreSQL
// requires.
TEST_F(SetupDriver, RefusesSchemaNamesThatAreNotPlainOrNotVyr) {
  EXPECT_EQ(run(VYR_SETUP_INSTALL, "postgresql", u"", u"vyr; drop table x"),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(setupfake::calls(), Calls{});  // refused before connecting
  EXPECT_EQ(run(VYR_SETUP_INSTALL, "postgresql", u"", u"other"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(setupfake::calls(), Calls{});
  EXPECT_NE(box_.log_text().find("The admin schema on PostgreSQL is \"vyr\"."), std::string::npos);
}

// Which open call the back-end's facts choose; the client name plays no part.
struct OpenCase {
  // The DBMS the fake reports, which may contradict the client name in the next field.
  int32_t dbms;
  const char* client;
  const char16_t* password;
  const char* open_call;
};

class SetupOpenRule : public SetupDriver, public ::testing::WithParamInterface<OpenCase> {};

// Only the first recorded call matters here. Operation 99 is neither an install nor an upgrade, so
// the run just opens the instance, finds its release and returns 0.
TEST_P(SetupOpenRule, FactsChooseTheConnection) {
  setupfake::installed(103006, GetParam().dbms);
  ASSERT_EQ(run(99, GetParam().client, u"", u"vyr", GetParam().password), 0);
  // Stops the test if nothing was recorded, because front() on an empty vector is undefined.
  ASSERT_FALSE(setupfake::calls().empty());
  EXPECT_EQ(setupfake::calls().front(), GetParam().open_call);
}

// Oracle is the one DBMS here where the password counts: "pw" opens as DBA, while an empty one or
// "@net" takes the ordinary open with flag=1. Teradata opens as DBA with or without a password.
// PostgreSQL, SQL Server and Informix take the ordinary open with flag=0, also when the client
// name says oracle.
INSTANTIATE_TEST_SUITE_P(
    Dbms, SetupOpenRule,
    ::testing::Values(OpenCase{VYR_DBMS_POSTGRESQL, "PostgreSQL", u"pw", "DB_instance_open schema=vyr flag=0 admin=1 database=vyrdb server= locale="},
                      OpenCase{VYR_DBMS_POSTGRESQL, "oracle", u"pw", "DB_instance_open schema=vyr flag=0 admin=1 database=vyrdb server= locale="},
                      OpenCase{VYR_DBMS_SQLSERVER, "sqlserver", u"", "DB_instance_open schema=vyr flag=0 admin=1 database=vyrdb server= locale="},
                      OpenCase{VYR_DBMS_INFORMIX, "informix", u"pw", "DB_instance_open schema=vyr flag=0 admin=1 database=vyrdb server= locale="},
                      OpenCase{VYR_DBMS_ORACLE, "oracle", u"pw", "DB_instance_open_as_dba schema=vyr"},
                      OpenCase{VYR_DBMS_ORACLE, "oracle11g", u"", "DB_instance_open schema=vyr flag=1 admin=1 database=vyrdb server= locale="},
                      OpenCase{VYR_DBMS_ORACLE, "oracle", u"@net", "DB_instance_open schema=vyr flag=1 admin=1 database=vyrdb server= locale="},
                      OpenCase{VYR_DBMS_TERADATA, "teradata", u"", "DB_instance_open_as_dba schema=vyr"},
                      OpenCase{VYR_DBMS_TERADATA, "postgresql", u"pw", "DB_instance_open_as_dba schema=vyr"}));

// Oracle refuses an install or upgrade without the privileges it names, per schema kind.
struct GrantCase {
  // The schema decides which list of privileges applies: vyr as the admin schema has one, any
  // other schema such as gis another.
  const char16_t* schema;
  bool has_release;  // upgrade, else install
  // Text the message must hold, paired with text that belongs to a different list; together they
  // show that the right list was chosen.
  const char* present;
  const char* absent;
};

class SetupOracleGrants : public SetupDriver, public ::testing::WithParamInterface<GrantCase> {};

// Always asks for an install. Where a release exists the run becomes an upgrade and the upgrade's
// list is shown instead. The refusal comes before the lock is taken, and the text goes to both
// message and log.
TEST_P(SetupOracleGrants, MessageListsTheMissingPrivileges) {
  const GrantCase& c = GetParam();
  setupfake::reset(VYR_DBMS_ORACLE);
  if (c.has_release) setupfake::installed(103006, VYR_DBMS_ORACLE);
  fake_be_set_int("DB_check_special_privileges", QO_NO_PERMISSIONS);
  EXPECT_EQ(run(VYR_SETUP_INSTALL, "oracle", u"", c.schema), QO_NO_PERMISSIONS);
  EXPECT_NE(message().find(c.present), std::string::npos) << message();
  EXPECT_EQ(message().find(c.absent), std::string::npos) << message();
  EXPECT_NE(box_.log_text().find(c.present), std::string::npos);
  EXPECT_FALSE(setupfake::called("DB_instance_lock"));
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

// An install into vyr names CREATE OPERATOR but no ANY privilege; into gis it names CREATE TYPE
// and leaves operators out. An upgrade of vyr asks for ADMINISTER DATABASE TRIGGER and no longer
// for CREATE SESSION; one of gis asks for ALTER ANY INDEX but no library privilege.
INSTANTIATE_TEST_SUITE_P(
    Schemas, SetupOracleGrants,
    ::testing::Values(GrantCase{u"vyr", false, "GRANT CREATE OPERATOR TO vyr;", "ANY"},
                      GrantCase{u"gis", false, "GRANT CREATE TYPE TO gis;", "OPERATOR"},
                      GrantCase{u"vyr", true, "GRANT ADMINISTER DATABASE TRIGGER TO vyr;",
                                "CREATE SESSION"},
                      GrantCase{u"gis", true, "GRANT ALTER ANY INDEX TO gis;", "LIBRARY"}));

// An existing schema without a release is not taken over: the run stops with QO_SCHEMA_EXISTS
// before it creates a system table.
TEST_F(SetupDriver, OracleSchemaThatExistsIsNotInstalledOver) {
  setupfake::reset(VYR_DBMS_ORACLE);
  fake_be_queue("DB_check_user_schema", QO_SCHEMA_EXISTS);
  EXPECT_EQ(run(VYR_SETUP_INSTALL, "oracle", u"", u"gis"), QO_SCHEMA_EXISTS);
  EXPECT_NE(box_.log_text().find("Schema gis already Exists"), std::string::npos);
  EXPECT_FALSE(setupfake::called("DB_instance_system_tables_create"));
}

// SQL Server without a release outside the admin database: the admin database's LAYERS
// table must not be reachable when an upgrade was asked for.
struct AdminDatabaseCase {
  int32_t op;
  // 0 means that the statement could be prepared, so the table exists and can be reached;
  // QO_TABLE_NOEXIST means that it is not there.
  int prepare;  // answer of the probe
  int result;
};

class SetupAdminDatabase : public SetupDriver,
                           public ::testing::WithParamInterface<AdminDatabaseCase> {};

// Reachable with operation 1 is refused, while operation 3 goes ahead and installs. A table that
// does not exist lets operation 1 install too. Any other error leaves the question open and is
// returned as it is, here QO_DB_IO_ERROR. The system tables are created exactly in the rows that
// return 0.
TEST_P(SetupAdminDatabase, ProbeDecides) {
  const AdminDatabaseCase& c = GetParam();
  setupfake::reset(VYR_DBMS_SQLSERVER);
  // Answers only the first prepared statement, which is the probe; later statements of the same
  // run succeed normally.
  fake_be_queue("DB_stream_prepare_sql", c.prepare);
  EXPECT_EQ(run(c.op, "sqlserver"), c.result);
  EXPECT_EQ(setupfake::calls_matching({"DB_stream_prepare_sql"}).front(),
            "DB_stream_prepare_sql select 1 from vyr.vyr.VYR_layers");
  EXPECT_EQ(setupfake::called("DB_instance_system_tables_create"), c.result == 0);
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupAdminDatabase,
                         ::testing::Values(AdminDatabaseCase{1, 0, QO_SETUP_NOT_ADMIN_DATABASE},
                                           AdminDatabaseCase{3, 0, 0},
                                           AdminDatabaseCase{1, QO_TABLE_NOEXIST, 0},
                                           AdminDatabaseCase{1, QO_DB_IO_ERROR, QO_DB_IO_ERROR}));

// The run changes the working directory and the home variable of the whole process, so a program
// that calls it relies on both being put back.
TEST_F(SetupDriver, ProcessStateIsRestoredAfterEachRun) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  setenv("DIZUVEV", "/previous/home", 1);

  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0);
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(after, before);  // the run worked in the home directory
  EXPECT_STREQ(std::getenv("DIZUVEV"), "/previous/home");

  // An unset variable must come back unset. Restoring it as an empty string would make getenv
  // return a pointer and fail the check below.
  unsetenv("DIZUVEV");
  ASSERT_EQ(run(VYR_SETUP_INSTALL), 0);
  EXPECT_EQ(std::getenv("DIZUVEV"), nullptr);
}

// The colon and the backslash each become an underscore, so "gis:5151\x" turns into "gis_5151_x".
// The name goes into a file name, where these characters could not be relied on.
TEST_F(SetupDriver, ServiceNameOfTheInstallHasNoColonOrBackslash) {
  // The shared state's lock file is made and removed under the service's name.
  const std::string lock = box_.listener_lock("gis_5151_x");
  ASSERT_EQ(run(VYR_SETUP_INSTALL, "postgresql", u"gis:5151\\x"), 0);
  // Needed for the next check to mean something: a lock file that was never made would be absent
  // as well.
  EXPECT_EQ(setupfake::calls_matching({"shared_state_create"}), Calls{"shared_state_create"});
  EXPECT_FALSE(std::filesystem::exists(lock)) << lock;
}

// With an empty service and none configured, the run uses "tulo_vyr". Reading the service back
// from the home directory must give the same name, so that a later lookup finds the shared state
// under it.
TEST_F(SetupDriver, ServiceDefaultsWhenNoneIsGivenOrConfigured) {
  const std::string lock = box_.listener_lock("tulo_vyr");
  ASSERT_EQ(run(VYR_SETUP_INSTALL, "postgresql", u""), 0);
  EXPECT_EQ(setupfake::calls_matching({"shared_state_create"}), Calls{"shared_state_create"});
  EXPECT_FALSE(std::filesystem::exists(lock)) << lock;
  char service[64] = {0};
  ASSERT_EQ(Etc_service_get(box_.home_path().c_str(), service, sizeof service), 0);
  EXPECT_STREQ(service, "tulo_vyr");
}

// The longest upgrade: from the oldest release every release-dependent step runs.
const Calls kUpgradeFrom40002 = {
    "DB_instance_open schema=vyr flag=0 admin=1 database=vyrdb server= locale=",
    "DB_instance_set_property QO_INSTALL_POSTGIS_KWX=FALSE",
    "DB_instance_svr_config_table_exists",
    "DB_server_config_read",
    "DB_instance_init",
    "DB_pinfo_purge_unused",
    "DB_instance_get_process_count",
    "DB_instance_get_release",
    "DB_read_system_tab_storage_config",
    "DB_instance_svr_config_table_exists",
    "DB_server_config_read",
    "DB_instance_lock",
    "DB_instance_st_geometry_upgrade 0",
    "DB_instance_svr_config_table_exists",
    "DB_server_config_read",
    "DB_instance_lock",
    "DB_instance_registry_table_exists",
    "DB_instance_registry_table_upgrade",
    "DB_instance_csys_table_exists",
    "DB_instance_spatial_ref_table_exists",
    "DB_instance_geocol_table_exists",
    "DB_instance_layers_table_exists",
    "DB_instance_layers_table_upgrade",
    "DB_instance_states_table_exists",
    "DB_instance_versions_table_exists",
    "DB_instance_modified_table_exists",
    "DB_instance_lineages_table_exists",
    "DB_instance_lineages_convert_iot_table",
    "DB_instance_states_table_upgrade",
    "DB_instance_update_table_stats",
    "DB_instance_rascol_table_exists",
    "DB_instance_raster_tables_upgrade",
    "DB_instance_metadata_table_exists",
    "DB_instance_vyrlocators_table_exists",
    "DB_instance_xmltags_table_exists",
    "DB_instance_column_registry_table_exists",
    "DB_instance_column_registry_table_upgrade",
    "DB_instance_archives_table_exists",
    "DB_instance_instances_table_exists",
    "DB_instance_layer_stats_table_exists",
    "DB_instance_layer_stats_table_upgrade",
    "DB_instance_shared_memory_create",
    "DB_instance_get_release",
    "DB_instance_modified_table_upgrade",
    "DB_instance_logfile_pool_tables_exist",
    "DB_instance_functions_exists",
    "DB_instance_svr_config_table_exists",
    "DB_stream_init vyrsetup",
    "DB_stream_prepare_sql UPDATE vyr.VYR_server_config SET num_prop_value = -1 WHERE  prop_name = 'MAXBLOBSIZE'",
    "DB_stream_execute_query log=0 only=0",
    "DB_stream_free",
    "DB_svr_config_table_migrate",
    "DB_stream_init vyrsetup",
    "DB_stream_prepare_sql UPDATE vyr.VYR_server_config SET num_prop_value = 999999 WHERE  prop_name = 'CONNECTIONS'",
    "DB_stream_execute_query log=0 only=0",
    "DB_stream_free",
    "DB_instance_dbtune_table_exists",
    "DB_instance_stored_procedures_exists",
    "DB_dbtune_table_migrate",
    "DB_sp_instances_def_insert",
    "DB_coordinate_sys_load",
    "DB_spatial_ref_create_default",
    "shared_state_create",
    "lock_and_process_tables_purge",
    "DB_registered_tables_upgrade",
    "lock_and_process_tables_purge",
    "shared_state_convert 40002",
    "DB_kwx_tab_schema_upgrade",
    "DB_instance_release_table_exists",
    "DB_instance_update_release",
    "DB_layer_upgrade_user_triggers",
    "DB_instance_close",
};

// Compared with an install, the configuration is read after each of the first three table checks,
// because the table exists here. Each parameter update is a full init, prepare, execute and free.
// The release is read a second time after the table upgrades and before MVTABLES_MODIFIED is
// upgraded, and is rewritten only near the end. The trigger upgrade and the close come after it.
TEST_F(SetupDriver, UpgradeFromTheOldestReleaseRunsTheFixedOrder) {
  setupfake::installed(40002);
  ASSERT_EQ(run(VYR_SETUP_UPGRADE), 0) << box_.log_text();
  // An exact comparison: a new upgrade step has to be added to the list at the place where it
  // runs.
  EXPECT_EQ(setupfake::calls(), kUpgradeFrom40002);
}

}  // namespace
