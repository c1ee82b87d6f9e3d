// The indexes the master keeps in every kwexstore, over the scripted client: the checks
// stop at the first schema without one, the upgrades create each one missing, a failed
// look-up ends the walk with its Oracle code, and a schema other than the master's
// touches nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "statement/ora_kept_indexes.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_index_upgrades_test {

using testing::OraInstanceTest;

const char kNames[] = "select instance_name from VYR.instances where instance_name in (select username from all_users)";

std::string lookup(const std::string& schema, const std::string& table, const std::string& index) {
  return "select 1 from all_indexes where owner = '" + schema + "' and table_name = '" + table +
         "' and index_name = '" + index + "'";
}

class OraIndexUpgradesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
  }
  void names(const std::vector<const char*>& schemas) {
    script.expect(kNames);
    for (const char* s : schemas) script.row({s});
  }
  void has(const std::string& sql, bool present) {
    script.expect(sql.c_str());
    script.column("1", SQLT_NUM, 22);
    if (present) script.row({"1"});
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
};

TEST_F(OraIndexUpgradesTest, ChecksStopAtTheFirstSchemaWithoutTheIndex) {
  const struct {
    int (*check)(DB_INSTANCE*, int32_t*);
    const char* table;
    const char* index;
  } cases[] = {{db_registry_indexes_need_upgrade, "TABLE_REGISTRY", "OWNER_MVV_IX"},
               {db_versions_indexes_need_upgrade, "VERSIONS", "VER_STATE_IX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    names({"vyr", "GIS", "MAP"});
    has(lookup("VYR", c.table, c.index), true);
    has(lookup("GIS", c.table, c.index), false);
    int32_t flag = 0;
    ASSERT_EQ(c.check(&inst, &flag), 0);
    EXPECT_EQ(flag, 1);
    next();
    names({"VYR"});
    has(lookup("VYR", c.table, c.index), true);
    ASSERT_EQ(c.check(&inst, &flag), 0);
    EXPECT_EQ(flag, 0);
    next();
  }
}

TEST_F(OraIndexUpgradesTest, UpgradesCreateEachMissingIndex) {
  names({"VYR", "GIS"});
  has(lookup("VYR", "TABLE_REGISTRY", "OWNER_MVV_IX"), false);
  script.expect("CREATE INDEX VYR.OWNER_MVV_IX on VYR.table_registry(owner,imv_view_name)");
  has(lookup("GIS", "TABLE_REGISTRY", "OWNER_MVV_IX"), false);
  script.expect("CREATE INDEX GIS.OWNER_MVV_IX on GIS.table_registry(owner,imv_view_name)");
  ASSERT_EQ(db_upgrade_registry_indexes(&inst), 0);
  next();
  names({"VYR", "GIS"});
  has(lookup("VYR", "VERSIONS", "VER_STATE_IX"), true);
  has(lookup("GIS", "VERSIONS", "VER_STATE_IX"), false);
  script.expect("CREATE INDEX GIS.VER_STATE_IX ON GIS.VERSIONS (STATE_ID)");
  ASSERT_EQ(db_upgrade_versions_indexes(&inst), 0);
}

TEST_F(OraIndexUpgradesTest, AFailedLookUpEndsTheWalkWithItsOracleCode) {
  names({"VYR", "GIS"});
  script.expect(lookup("VYR", "TABLE_REGISTRY", "OWNER_MVV_IX").c_str());
  script.fail(1013, "ORA-01013: user requested cancel of current operation");
  EXPECT_EQ(db_upgrade_registry_indexes(&inst), 1013);
  EXPECT_EQ(inst.common.xerr.code, 1013);
  EXPECT_NE(log_text().find("db_upgrade_registry_indexes - OCI Exec/Fetch error (1013) INDEX.\n"), std::string::npos);
  next();
  // The instance list's failure is returned and printed.
  script.expect(kNames);
  script.fail(942, "ORA-00942: table or view does not exist");
  int32_t flag = 7;
  EXPECT_NE(db_versions_indexes_need_upgrade(&inst, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_NE(log_text().find("Error in getting instance list. ("), std::string::npos);
}

TEST_F(OraIndexUpgradesTest, OnlyTheMasterLooksAtTheIndexes) {
  inst.admin_schema = u"GIS";
  int32_t flag = 7;
  EXPECT_EQ(db_registry_indexes_need_upgrade(&inst, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(db_versions_indexes_need_upgrade(&inst, &flag), 0);
  EXPECT_EQ(db_upgrade_registry_indexes(&inst), 0);
  EXPECT_EQ(db_upgrade_versions_indexes(&inst), 0);
  EXPECT_EQ(script.statements(), "");
}


// The instances table is the one list of schemas the master's DDL runs in: a name that
// needs quotes is quoted in the DDL, a name no schema can have stops the walk before any
// statement of it runs.
TEST_F(OraIndexUpgradesTest, SchemaNamesFromTheInstancesTable) {
  names({"VYR", "gis-2"});
  has(lookup("VYR", "VERSIONS", "VER_STATE_IX"), true);
  has(lookup("GIS-2", "VERSIONS", "VER_STATE_IX"), false);
  script.expect("CREATE INDEX \"GIS-2\".VER_STATE_IX ON \"GIS-2\".VERSIONS (STATE_ID)");
  ASSERT_EQ(db_upgrade_versions_indexes(&inst), 0);
  next();
  for (const char* hostile : {"GIS\".T; DROP USER X; --", "GIS\nX", ""}) {
    SCOPED_TRACE(hostile);
    names({"VYR", hostile});
    EXPECT_EQ(db_upgrade_registry_indexes(&inst), QO_INVALID_NAME);
    EXPECT_EQ(script.statements(), kNames + std::string("\n")) << "nothing after the list";
    next();
  }
}

}  // namespace ora_index_upgrades_test
}  // namespace vyr::ora
