// The upgrade of registered tables: the global-id indexes of versioned tables that still
// have their old index, with the registry's names quoted and bound, the steps in order
// up to the first failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

constexpr const char* kGlobalIds =
    "SELECT a.owner,a.table_name,a.column_name,b.registration_id,b.object_flags,b.rowid_column FROM GIS.column_registry "
    "a,GIS.table_registry b WHERE a.object_flags = :column_flags and a.owner = b.owner and a.table_name = "
    "b.table_name and b.table_name NOT LIKE 'KWX_%'";
constexpr const char* kOldIndex =
    "select 1 from all_ind_columns where index_owner = :index_owner and table_name = :table_name and column_name = "
    ":column_name and index_name = :index_name";
constexpr const char* kIndexed =
    "SELECT DISTINCT x.column_id, t.owner, t.config_keyword FROM GIS.table_registry t INNER JOIN GIS.vyr_xml_columns "
    "x ON t.registration_id = x.registration_id WHERE x.index_id > 0";
constexpr const char* kStats = "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;";

class OraRegisteredUpgradeTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // Not the master: the kept indexes of every kwexstore are the master's to make.
    inst.admin_schema = u"GIS";
  }
  void expect_global_ids(const std::vector<std::vector<const char*>>& rows) {
    script.expect(kGlobalIds);
    for (const char* c : {"OWNER", "TABLE_NAME", "COLUMN_NAME", "REGISTRATION_ID", "OBJECT_FLAGS", "ROWID_COLUMN"})
      script.column(c, SQLT_CHR, 320);
    script.binds({":column_flags 3/4=256"});
    for (const auto& r : rows) script.row(r);
  }
  void expect_old_index(const std::string& binds, bool found) {
    script.expect(kOldIndex);
    script.column("1", SQLT_NUM, 22);
    script.binds({binds});
    if (found) script.row({"1"});
  }
  void expect_stats(const std::string& binds) {
    script.expect(kStats);
    script.binds({binds});
  }
  void expect_xml_columns() {
    script.expect(kIndexed);
    script.column("COLUMN_ID", SQLT_NUM, 22);
    script.column("OWNER", SQLT_CHR, 64);
    script.column("CONFIG_KEYWORD", SQLT_CHR, 64);
  }
};

// A plain registration is left alone, a versioned one without the old index too; the one
// with it gets its indexes even when the unique one cannot be made.
TEST_F(OraRegisteredUpgradeTest, VersionedTablesWithTheOldIndexGetTheNewOnes) {
  expect_global_ids({{"GIS", "ROADS", "GLOBALID", "3", "3", "OBJECTID"},
                     {"GIS", "PARCELS", "GLOBALID", "4", "11", "OBJECTID"},
                     {"ED", "Rivers", "GID", "9", "9", "OID"}});
  expect_old_index(":index_owner 1/6=GIS; :table_name 1/14=PARCELS; :column_name 1/16=GLOBALID; :index_name 1/12=UUID_4",
                   false);
  expect_old_index(":index_owner 1/4=ED; :table_name 1/12=Rivers; :column_name 1/6=GID; :index_name 1/12=UUID_9", true);
  script.expect("CREATE UNIQUE INDEX \"ED\".UUID_OID_9 ON \"ED\".\"Rivers\"(\"GID\",\"OID\")");
  script.fail(1452, "cannot CREATE UNIQUE INDEX; duplicate keys found");
  script.expect("DROP INDEX \"ED\".UUID_OID_9");
  script.fail(1418, "specified index does not exist");
  script.expect("CREATE INDEX \"ED\".UUID_OID_9 ON \"ED\".\"Rivers\"(\"GID\",\"OID\")");
  script.expect("CREATE INDEX \"ED\".UUID_9_A ON \"ED\".A9(\"GID\")");
  script.expect("CREATE INDEX \"ED\".UUID_OID_9_A ON \"ED\".A9(\"GID\",\"OID\")");
  expect_stats(":owner 1/4=ED; :table_name 1/12=Rivers");
  expect_stats(":owner 1/4=ED; :table_name 1/4=A9");
  expect_xml_columns();
  EXPECT_EQ(DB_registered_tables_upgrade(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

// A failed read ends the upgrade with the Oracle code, the later steps not run.
TEST_F(OraRegisteredUpgradeTest, TheFirstFailureEndsTheUpgrade) {
  script.expect(kGlobalIds);
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_registered_tables_upgrade(&inst), 942);
  EXPECT_EQ(inst.common.xerr.code, 942);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  expect_global_ids({{"GIS", "PARCELS", "GLOBALID", "4", "8", "OBJECTID"}});
  script.expect(kOldIndex);
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(DB_registered_tables_upgrade(&inst), 1031);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
