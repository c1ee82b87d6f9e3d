// The system-table driver over the scripted back-end: the release first, then each table
// tested and made only when missing, in one fixed order, stopping at the first failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setup_sandbox.h"
#include "vyr/common/system_tables.h"
#include "vyr/errors.h"

using Calls = std::vector<std::string>;

namespace {

int g_after_release_calls = 0;
int g_after_release_answer = 0;
size_t g_calls_before_after_release = 0;  // the back-end calls made before the step ran

int after_release(DB_INSTANCE*) {
  ++g_after_release_calls;
  g_calls_before_after_release = setupfake::calls().size();
  return g_after_release_answer;
}

class SystemTableDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    setupfake::reset();
    g_after_release_calls = 0;
    g_after_release_answer = 0;
    plan_.release.major = 10;
    plan_.release.minor = 3;
    plan_.release.bugfix = 6;
    plan_.release.release = 103006;
    plan_.release.release_low = 93001;
    plan_.accept_low = 93001;
    plan_.accept_high = 109999;
    plan_.after_release = after_release;
  }
  int run() {
    // The set-up makes the instances table in a step of its own; the driver only tests it.
    if (!setupfake::has_object("instances")) setupfake::set_object("instances");
    fake_be_clear_calls();
    DB_SYSTAB_STORAGE_CONFIG st = {};
    return vyr::common::db_system_tables_create(setupfake::instance(box_.log()), &st, plan_);
  }
  static Calls creates() {
    Calls out;
    for (const std::string& c : setupfake::calls())
      if (c.find("_create") != std::string::npos) out.push_back(c);
    return out;
  }
  // An instance of the given stored release holding every table but the listed ones.
  static void stored(int32_t release, std::initializer_list<const char*> missing) {
    setupfake::installed(release);
    for (const char* m : missing) setupfake::drop_object(m);
  }

  setupfake::Sandbox box_;
  vyr::common::SystemTablesPlan plan_;
};

const Calls kEveryTableInOrder = {
    "DB_instance_release_table_create",
    "DB_instance_csys_table_create",
    "DB_instance_spatial_ref_table_create",
    "DB_instance_geocol_table_create",
    "DB_instance_layers_table_create",
    "DB_instance_metadata_table_create",
    "DB_instance_rascol_table_create",
    "DB_instance_registry_table_create",
    "DB_instance_states_table_create",
    "DB_instance_versions_table_create",
    "DB_instance_modified_table_create",
    "DB_instance_lineages_table_create 0 1",
    "DB_instance_vyrlocators_table_create",
    "DB_instance_xml_tables_create",
    "DB_instance_column_registry_table_create",
    "DB_instance_archives_table_create",
    "DB_instance_layer_stats_table_create",
};

TEST_F(SystemTableDriver, EmptyDatabaseGetsTheReleaseAndEveryTableInOrder) {
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(creates(), kEveryTableInOrder);
  EXPECT_EQ(setupfake::number("release"), 103006);
  // The back-end's own step runs once, after the release and before the first table.
  ASSERT_EQ(g_after_release_calls, 1);
  const Calls k = setupfake::calls();
  auto at = [&k](const char* c) { return static_cast<size_t>(std::find(k.begin(), k.end(), c) - k.begin()); };
  EXPECT_LT(at("DB_instance_release_table_create"), g_calls_before_after_release);
  EXPECT_LE(g_calls_before_after_release, at("DB_instance_csys_table_exists"));
  EXPECT_NE(box_.log_text().find("LAYER_STATS table created..."), std::string::npos);
}

TEST_F(SystemTableDriver, CompleteInstanceCreatesNothingAndRerunIsQuiet) {
  stored(103006, {});
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(creates().empty());
  setupfake::reset();
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(creates().empty());
}

TEST_F(SystemTableDriver, OnlyMissingTablesAreMade) {
  stored(103006, {"metadata", "archives"});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(creates(), (Calls{"DB_instance_metadata_table_create", "DB_instance_archives_table_create"}));
}

// The lineages' layout follows the stored release; they start empty only when this run
// made the states table.
struct LineageCase {
  int32_t release;
  bool states_missing;
  const char* create;
};

class SystemTableDriverLineages : public SystemTableDriver, public ::testing::WithParamInterface<LineageCase> {};

TEST_P(SystemTableDriverLineages, CreatorArguments) {
  const LineageCase& c = GetParam();
  plan_.accept_low = 80000;
  if (c.states_missing) stored(c.release, {"lineages", "states"});
  else stored(c.release, {"lineages"});
  ASSERT_EQ(run(), 0);
  Calls made = creates();
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back(), c.create);
}

INSTANTIATE_TEST_SUITE_P(Releases, SystemTableDriverLineages,
                         ::testing::Values(LineageCase{103006, false, "DB_instance_lineages_table_create 0 0"},
                                           LineageCase{81200, true, "DB_instance_lineages_table_create 0 1"},
                                           LineageCase{81199, false, "DB_instance_lineages_table_create 1 0"},
                                           LineageCase{81199, true, "DB_instance_lineages_table_create 1 1"}));

// Every way a step stops the driver: its answer and what was made before it.
struct StopCase {
  const char* name;
  const char* forced;  // export answering `code` once
  int code;
  int result;
  Calls made;
  const char* logged;
};

class SystemTableDriverStop : public SystemTableDriver, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SystemTableDriverStop, FirstFailureEndsTheRun) {
  const StopCase& c = GetParam();
  fake_be_queue(c.forced, c.code);
  EXPECT_EQ(run(), c.result);
  EXPECT_EQ(creates(), c.made);
  EXPECT_NE(box_.log_text().find(c.logged), std::string::npos) << box_.log_text();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SystemTableDriverStop,
    ::testing::Values(
        StopCase{"WrongShape", "DB_instance_geocol_table_exists", QO_INVALID_COLUMN_TYPE, QO_FAILURE,
                 {"DB_instance_release_table_create", "DB_instance_csys_table_create",
                  "DB_instance_spatial_ref_table_create"},
                 "Inconsistent data type in GEOMETRY_COLUMNS table."},
        StopCase{"TestFails", "DB_instance_metadata_table_exists", QO_DB_IO_ERROR, QO_DB_IO_ERROR,
                 {"DB_instance_release_table_create", "DB_instance_csys_table_create",
                  "DB_instance_spatial_ref_table_create", "DB_instance_geocol_table_create",
                  "DB_instance_layers_table_create"},
                 "Unable to verify the existence of the METADATA table"},
        StopCase{"CreatorFails", "DB_instance_xml_tables_create", QO_DB_IO_ERROR, QO_FAILURE,
                 Calls(kEveryTableInOrder.begin(), kEveryTableInOrder.begin() + 14),
                 "ERROR in creating XML tables."},
        StopCase{"InstancesTestFails", "DB_instance_instances_table_exists", QO_TABLE_NOEXIST, QO_TABLE_NOEXIST,
                 Calls(kEveryTableInOrder.begin(), kEveryTableInOrder.begin() + 16), "ARCHIVES table created"},
        StopCase{"ReleaseFails", "DB_instance_release_table_create", QO_DB_IO_ERROR, QO_DB_IO_ERROR,
                 {"DB_instance_release_table_create"}, "Error creating VERSION table."}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

TEST_F(SystemTableDriver, StoredReleaseOutsideTheWindowIsRefusedBeforeAnyTable) {
  for (int32_t release : {93000, 110000}) {
    stored(release, {"metadata"});
    EXPECT_EQ(run(), QO_RELEASE_TABLE_INVALID) << release;
    EXPECT_TRUE(creates().empty()) << release;
    EXPECT_EQ(g_after_release_calls, 0);
  }
  EXPECT_NE(box_.log_text().find("is not compatible with the current Release 10.3.6"), std::string::npos);
}

TEST_F(SystemTableDriver, BackEndStepFailureStopsBeforeTheTables) {
  g_after_release_answer = QO_DB_IO_ERROR;
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_EQ(creates(), Calls{"DB_instance_release_table_create"});
}

TEST_F(SystemTableDriver, GeometryColumnsKeptByTheDbmsAreNeitherRequiredNorMade) {
  plan_.geocol_kept_by_dbms = true;
  stored(103006, {"geocol"});
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(creates().empty());
  fake_be_queue("DB_instance_geocol_table_exists", QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(run(), 0);
}

}  // namespace
