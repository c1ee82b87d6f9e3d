// The catalogue tables of older releases brought forward by the stored release: each
// step's ALTERs and reorganisation, nothing for a newer release, every failure returned.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Shared by both tests, because a LAYERS table from either older release used here needs this
// change. From 101010 it follows the database_name ALTER; from 103001 it is the first statement.
constexpr const char* kLayersMinimumId = "ALTER TABLE GISDB.VYR.LAYERS ALTER COLUMN minimum_id SET DATA TYPE BIGINT";
constexpr const char* kLayersDatabase =
    "ALTER TABLE GISDB.VYR.LAYERS ALTER COLUMN database_name SET DATA TYPE VARCHAR(32)";
// REORG TABLE is a Db2 command rather than an SQL statement, so it travels through ADMIN_CMD. Db2
// can leave a table in reorg-pending state after an ALTER of a column's type, so this call has to
// come after the last ALTER.
constexpr const char* kLayersReorg = "CALL SYSPROC.ADMIN_CMD('REORG TABLE VYR.LAYERS')";

class Db2TableUpgrades : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

// The stored release is read again on each upgrade call, so every call here gets its own release
// row. For LAYERS, 101010 takes both ALTERs, 103001 only minimum_id, and 103002 sends nothing, not
// even the REORG.
TEST_F(Db2TableUpgrades, EachStepTakesWhatItsReleaseLacks) {
  db2test::expect_release_row(scripted_db2(), "101010");
  for (const char* sql : {kLayersDatabase, kLayersMinimumId, kLayersReorg}) scripted_db2().expect(sql);
  EXPECT_EQ(DB_instance_layers_table_upgrade(inst_, nullptr), 0);
  db2test::expect_release_row(scripted_db2(), "103001");
  for (const char* sql : {kLayersMinimumId, kLayersReorg}) scripted_db2().expect(sql);
  EXPECT_EQ(DB_instance_layers_table_upgrade(inst_, nullptr), 0);
  db2test::expect_release_row(scripted_db2(), "103002");
  EXPECT_EQ(DB_instance_layers_table_upgrade(inst_, nullptr), 0);

  db2test::expect_release_row(scripted_db2(), "103001");
  scripted_db2().expect("ALTER TABLE GISDB.VYR.TABLE_REGISTRY ALTER COLUMN minimum_id SET DATA TYPE BIGINT");
  scripted_db2().expect("CALL SYSPROC.ADMIN_CMD('REORG TABLE VYR.TABLE_REGISTRY')");
  EXPECT_EQ(DB_instance_registry_table_upgrade(inst_, nullptr), 0);
  db2test::expect_release_row(scripted_db2(), "103006");
  EXPECT_EQ(DB_instance_registry_table_upgrade(inst_, nullptr), 0);

  // Two columns change on the same table, yet a single REORG follows the second ALTER.
  db2test::expect_release_row(scripted_db2(), "93001");
  scripted_db2().expect("ALTER TABLE GISDB.VYR.vyr_layer_stats ALTER COLUMN total_features SET DATA TYPE BIGINT");
  scripted_db2().expect("ALTER TABLE GISDB.VYR.vyr_layer_stats ALTER COLUMN total_points SET DATA TYPE BIGINT");
  scripted_db2().expect("CALL SYSPROC.ADMIN_CMD('REORG TABLE VYR.vyr_layer_stats')");
  EXPECT_EQ(DB_instance_layer_stats_table_upgrade(inst_, nullptr), 0);
}

TEST_F(Db2TableUpgrades, AFailedAlterOrReorganisationIsReturned) {
  db2test::expect_release_row(scripted_db2(), "101010");
  scripted_db2().expect(kLayersDatabase);
  // The failure belongs to the first ALTER, and neither the minimum_id ALTER nor the REORG is
  // scripted after it, so the upgrade has to stop there.
  scripted_db2().fail("42837", -190, "cannot be altered");
  EXPECT_EQ(DB_instance_layers_table_upgrade(inst_, nullptr), QO_DB_IO_ERROR) << "never replaced by a later step";
  EXPECT_EQ(inst_->common.xerr.dbms_code, -190);
  db2test::expect_release_row(scripted_db2(), "103001");
  scripted_db2().expect(kLayersMinimumId);
  scripted_db2().expect(kLayersReorg);
  // Here the ALTER has already succeeded, and a refused REORG must still make the upgrade fail.
  // Only a non-zero result is required, not a particular code.
  scripted_db2().fail("57016", -668, "table in reorg pending state");
  EXPECT_NE(DB_instance_layers_table_upgrade(inst_, nullptr), 0);
}

}  // namespace
