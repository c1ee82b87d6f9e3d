// The catalogue tables of older releases brought forward on DB2 for z/OS, run as the
// admin: each step gated by the stored release, the tables named in full, no
// reorganisation asked; the column registry's XML columns set without a SYSCAT read, no
// row changed being success; every failure returned.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Two of the layers cases and the failure test below share this text, so a change to the wording
// of the upgrade's ALTER is made here once for all three.
constexpr const char* kLayersMinimumId = "ALTER TABLE GISDB.VYR.LAYERS ALTER COLUMN minimum_id SET DATA TYPE BIGINT";
// The runs of spaces belong to the expected text. BITOR sets bit 128 and keeps the other flags: 5
// becomes 133, and 133 stays 133, so running the step again changes nothing.
constexpr const char* kColumnRegistry =
    "UPDATE GISDB.VYR.COLUMN_REGISTRY SET   column_size = 60000 ,   object_flags = SYSIBM.BITOR(object_flags,128) "
    "WHERE vyr_type = 10 ";

class Db2ZosTableUpgrades : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

TEST_F(Db2ZosTableUpgrades, EachStepTakesWhatItsReleaseLacksWithoutAReorganisation) {
  struct Case {
    const char* name;
    const char* release;
    int (*upgrade)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
    // The ALTERs due at that release, in the order they are queued. An empty list means the
    // release is read and nothing is altered.
    std::vector<const char*> statements;
  } cases[] = {
      {"layers at 10.10.10", "101010", DB_instance_layers_table_upgrade,
       {"ALTER TABLE GISDB.VYR.LAYERS ALTER COLUMN database_name SET DATA TYPE VARCHAR(32)", kLayersMinimumId}},
      {"layers at 10.3.1", "103001", DB_instance_layers_table_upgrade, {kLayersMinimumId}},
      {"layers at 10.3.2", "103002", DB_instance_layers_table_upgrade, {}},
      {"the table registry at 10.3.1", "103001", DB_instance_registry_table_upgrade,
       {"ALTER TABLE GISDB.VYR.TABLE_REGISTRY ALTER COLUMN minimum_id SET DATA TYPE BIGINT"}},
      {"the table registry at 10.3.6", "103006", DB_instance_registry_table_upgrade, {}},
      {"the layer statistics at 9.3.1", "93001", DB_instance_layer_stats_table_upgrade,
       {"ALTER TABLE GISDB.VYR.vyr_layer_stats ALTER COLUMN total_features SET DATA TYPE BIGINT",
        "ALTER TABLE GISDB.VYR.vyr_layer_stats ALTER COLUMN total_points SET DATA TYPE BIGINT"}},
      {"the layer statistics at 10.3.2", "103002", DB_instance_layer_stats_table_upgrade, {}},
  };
  // The cases share one instance and one script, so each queues its own release row ahead of its
  // ALTERs. Neighbouring cases bracket a gate: the layers table still gets its minimum_id change
  // at 103001 and no longer at 103002.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db2test::expect_release_row(scripted_db2(), c.release);
    for (const char* sql : c.statements) scripted_db2().expect(sql);
    EXPECT_EQ(c.upgrade(inst_, nullptr), 0);
  }
}

TEST_F(Db2ZosTableUpgrades, FailuresAreReturnedAndNoXmlColumnIsNoFailure) {
  // At 103001 exactly one ALTER is due, so the failure scripted next belongs to that statement.
  // SQLCODE -551 with state 42501 is DB2's missing privilege, hence QO_NO_PERMISSIONS.
  db2test::expect_release_row(scripted_db2(), "103001");
  scripted_db2().expect(kLayersMinimumId);
  scripted_db2().fail("42501", -551, "DSNT408I SQLCODE = -551");
  EXPECT_EQ(DB_instance_layers_table_upgrade(inst_, nullptr), QO_NO_PERMISSIONS);

  // No release row is queued for the column registry: its UPDATE is expected straight away. The
  // three runs cover no row matched, a plain success and a refused privilege.
  scripted_db2().expect(kColumnRegistry);
  scripted_db2().no_data();
  EXPECT_EQ(DB_instance_column_registry_table_upgrade(inst_, nullptr), 0);
  scripted_db2().expect(kColumnRegistry);
  EXPECT_EQ(DB_instance_column_registry_table_upgrade(inst_, nullptr), 0);
  scripted_db2().expect(kColumnRegistry);
  scripted_db2().fail("42501", -551, "DSNT408I SQLCODE = -551");
  EXPECT_EQ(DB_instance_column_registry_table_upgrade(inst_, nullptr), QO_NO_PERMISSIONS);
}

}  // namespace
