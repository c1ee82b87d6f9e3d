// The builtin packages' privileges a storage migration needs: called for every user, and
// compiled into a procedure for the administrator, who must hold them directly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_migration_privileges.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

class OraMigrationPrivilegesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"scott";
  }
  void expect_call(const char* call, int ora = 0) {
    script.expect((std::string("BEGIN /* Wendal plsql */ :fetched_value := ") + call + "; END;").c_str());
    script.binds({":fetched_value 68/4=0"});
    if (ora) script.fail(ora, "PLS-00201: identifier must be declared");
  }
  void expect_compile(const char* call, int ora = 0) {
    const std::string name = "VYR" + std::to_string(getpid()) + "_TEST";
    script.expect(("CREATE OR REPLACE PROCEDURE " + name + " AS /* Test EXECUTE Access to " + call +
                   " */ pvalue  INTEGER; BEGIN /* Wendal plsql */ pvalue := " + call + "; END;")
                      .c_str());
    if (ora) script.fail(ora, "PLS-00201: identifier must be declared");
    script.expect(("DROP PROCEDURE " + name).c_str());
  }
};

TEST_F(OraMigrationPrivilegesTest, AnyUserCallsBothPackages) {
  expect_call("DBMS_SQL.v6");
  expect_call("DBMS_LOCK.maxwait");
  EXPECT_EQ(db_check_migration_privileges(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The first package out of reach stops the test.
  expect_call("DBMS_SQL.v6", 6550);
  EXPECT_EQ(db_check_migration_privileges(&inst), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("No execute privilege for required Oracle builtin package DBMS_SQL."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Another failure is the DBMS's, with its error kept.
  expect_call("DBMS_SQL.v6", 4068);
  EXPECT_EQ(db_check_migration_privileges(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 4068);
  EXPECT_EQ(script.faults(), "");
}

// A package reached through a role only: the call works, the procedure does not compile.
TEST_F(OraMigrationPrivilegesTest, TheAdministratorMustHoldThePackagesDirectly) {
  inst.current_user = u"vyr";
  expect_call("DBMS_SQL.v6");
  expect_compile("DBMS_SQL.v6");
  expect_call("DBMS_LOCK.maxwait");
  expect_compile("DBMS_LOCK.maxwait", 24344);
  EXPECT_EQ(db_check_migration_privileges(&inst), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("Execute privilege for required Oracle builtin package DBMS_LOCK must be directly granted"),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  EXPECT_TRUE(db_connected_user_is_admin(&inst));
  inst.schema_name = u"GIS";
  EXPECT_FALSE(db_connected_user_is_admin(&inst));
  inst.current_user = u"Gis";
  EXPECT_TRUE(db_connected_user_is_admin(&inst));
}

}  // namespace
}  // namespace vyr::ora
