// The state foreign keys switched off: the system tables' four, then each versioned
// table's three, the registry's owners quoted; ALTER ANY TABLE required.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "registry/ora_registration_scan.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

const char* kPrivilege =
    "SELECT DISTINCT COUNT(*) FROM (SELECT privilege FROM user_sys_privs WHERE privilege IN ('ALTER ANY TABLE') UNION "
    "SELECT privilege FROM role_sys_privs WHERE privilege IN ('ALTER ANY TABLE'))";

class OraVersionConstraintsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.global_privileges = 2;  // SELECT ANY TABLE: the scan reads every registration
    inst.global_privileges_read = 1;
  }
  void TearDown() override {
    db_registration_scan_free(&inst);
    OraInstanceTest::TearDown();
  }
  void expect_privilege(const char* count) {
    script.expect(kPrivilege);
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.row({count});
  }
  void expect_scan(std::vector<std::vector<const char*>> rows) {
    script.expect(
        "SELECT /* TULO PLK_10 */ registration_id,table_name,       owner,rowid_column,       description,"
        "object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM   VYR.table_registry "
        "ORDER BY registration_id");
    for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                          "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
      script.column(c, SQLT_CHR, 320);
    script.iterations(100);
    script.fetch_rows(100);
    script.defines({"1 3/4", "2 5/322", "3 5/66", "4 5/66", "5 5/132", "6 3/4", "7 68/4", "8 5/66", "9 3/8", "10 5/322"});
    for (auto& r : rows) script.row(r);
  }
};

TEST_F(OraVersionConstraintsTest, EveryStateKeyIsSwitchedOffAndTheFlagProcedureDropped) {
  expect_privilege("1");
  script.expect("ALTER TABLE VYR.STATES DISABLE CONSTRAINT STATES_FK");
  script.expect("ALTER TABLE VYR.STATE_LINEAGES DISABLE CONSTRAINT STATES_LINEAGE_FK");
  script.fail(2431, "cannot disable constraint - no such constraint");
  script.expect("ALTER TABLE VYR.MVTABLES_MODIFIED DISABLE CONSTRAINT STATES_MVTABLES_FK");
  script.expect("ALTER TABLE VYR.VERSIONS DISABLE CONSTRAINT STATES_VERSIONS_FK");
  // A plain registration has no delta tables; a versioned one's owner goes in quoted.
  expect_scan({{"3", "ROADS", "GIS", "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr},
               {"4", "PARCELS", "GIS", "OBJECTID", nullptr, "11", "1700000000", nullptr, nullptr, nullptr},
               {"9", "T", "ED\"; DROP USER X; --", "OBJECTID", nullptr, "8", "1700000000", nullptr, nullptr, nullptr}});
  script.expect("ALTER TABLE \"GIS\".A4 DISABLE CONSTRAINT A4_STATES_FK");
  script.expect("ALTER TABLE \"GIS\".D4 DISABLE CONSTRAINT D4_STATES_FK1");
  script.expect("ALTER TABLE \"GIS\".D4 DISABLE CONSTRAINT D4_STATES_FK2");
  script.fail(2431, "cannot disable constraint - no such constraint");
  script.expect("ALTER TABLE \"ED\"\"; DROP USER X; --\".A9 DISABLE CONSTRAINT A9_STATES_FK");
  script.expect("ALTER TABLE \"ED\"\"; DROP USER X; --\".D9 DISABLE CONSTRAINT D9_STATES_FK1");
  script.expect("ALTER TABLE \"ED\"\"; DROP USER X; --\".D9 DISABLE CONSTRAINT D9_STATES_FK2");
  script.expect("DROP PROCEDURE VYR.VYR_FLAG_DELTA_RI_ENABLED");
  script.fail(4043, "object does not exist");
  EXPECT_EQ(DB_instance_disable_version_constraints(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraVersionConstraintsTest, WithoutAlterAnyTableNothingIsTouchedAndAFailureStops) {
  expect_privilege("0");
  EXPECT_EQ(DB_instance_disable_version_constraints(&inst), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("requires the ALTER ANY TABLE privilege"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  expect_privilege("1");
  script.expect("ALTER TABLE VYR.STATES DISABLE CONSTRAINT STATES_FK");
  script.fail(54, "resource busy and acquire with NOWAIT specified");
  EXPECT_EQ(DB_instance_disable_version_constraints(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
