// The built-in packages' execute privilege: visible members, a missing grant, and a
// grant the admin user holds only through a role.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

class OraPrivilegesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
  }
  void expect_member(const char* call, int ora = 0) {
    script.expect((std::string("BEGIN /* Wendal plsql */ :fetched_value := ") + call + "; END;").c_str());
    script.binds({":fetched_value 68/4=0"});
    script.output(":fetched_value", "1");
    if (ora) script.fail(ora, "PLS-00201: identifier must be declared");
  }
  void expect_procedure(const char* call, int ora = 0) {
    script.expect((std::string("CREATE OR REPLACE PROCEDURE VYR4242_TEST AS /* Test EXECUTE Access to ") + call +
                   " */ pvalue  INTEGER; BEGIN /* Wendal plsql */ pvalue := " + call + "; END;")
                      .c_str());
    if (ora) script.fail(ora, "success with compilation error");
    script.expect("DROP PROCEDURE VYR4242_TEST");
  }
  OraSharedStateStore store;
};

TEST_F(OraPrivilegesTest, EachPackageIsTestedInTurn) {
  const char* calls[] = {"DBMS_PIPE.maxwait", "DBMS_LOCK.maxwait", "DBMS_UTILITY.current_instance"};
  struct Case {
    const char* user;
    int fail_member;     // index of the member whose fetch fails (-1 none)
    int ora;
    int fail_procedure;  // index of the member whose procedure fails (-1 none)
    int32_t rc;
    const char* package;
  } cases[] = {{"VYR", -1, 0, -1, 0, ""},
               {"EDITOR1", -1, 0, -1, 0, ""},  // no procedure for another user
               {"EDITOR1", 1, 6550, -1, QO_NO_PACKAGE_EXECUTE, "DBMS_LOCK"},
               {"VYR", 2, 1031, -1, QO_DB_IO_ERROR, "DBMS_UTILITY"},
               {"VYR", -1, 0, 1, QO_PACKAGE_EXECUTE_BY_ROLE, "DBMS_LOCK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.package);
    inst.current_user = vyr::core::widen(c.user);
    const bool admin = std::string(c.user) == "VYR";
    for (int i = 0; i < 3; ++i) {
      expect_member(calls[i], i == c.fail_member ? c.ora : 0);
      if (i == c.fail_member) break;
      if (admin) expect_procedure(calls[i], i == c.fail_procedure ? 24344 : 0);
      if (i == c.fail_procedure) break;
    }
    std::string package;
    EXPECT_EQ(store.system_privileges_check(&inst, 4242, &package), c.rc);
    EXPECT_EQ(package, c.package);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// The ST_Geometry type's packages: DBMS_CRYPTO is the admin user's alone, and a member
// another user cannot see is -904 without Oracle's error kept in the instance.
TEST_F(OraPrivilegesTest, TheStGeometryPackagesAreTestedInTurn) {
  const char* calls[] = {"DBMS_UTILITY.current_instance", "DBMS_SQL.v7", "DBMS_LOB.call", "UTL_RAW.machine_endian",
                         "DBMS_CRYPTO.hash_md5"};
  struct Case {
    const char* user;
    int fail_member;
    int ora;
    int fail_procedure;
    int32_t rc;
    const char* package;
    int32_t kept_error;  // the instance's DBMS error afterwards (a failed compile's is kept)
  } cases[] = {{"VYR", -1, 0, -1, 0, "", 0},
               {"EDITOR1", -1, 0, -1, 0, "", 0},  // four members, no procedure
               {"EDITOR1", 2, 6550, -1, QO_NO_PACKAGE_EXECUTE, "DBMS_LOB", 0},
               {"VYR", 4, 1031, -1, QO_DB_IO_ERROR, "DBMS_CRYPTO", 1031},
               {"VYR", -1, 0, 3, QO_PACKAGE_EXECUTE_BY_ROLE, "UTL_RAW", 24344}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.package);
    inst.current_user = vyr::core::widen(c.user);
    inst.common.xerr = {};
    const bool admin = std::string(c.user) == "VYR";
    for (int i = 0; i < (admin ? 5 : 4); ++i) {
      expect_member(calls[i], i == c.fail_member ? c.ora : 0);
      if (i == c.fail_member) break;
      if (admin) expect_procedure(calls[i], i == c.fail_procedure ? 24344 : 0);
      if (i == c.fail_procedure) break;
    }
    std::string package;
    EXPECT_EQ(store.st_geometry_privileges_check(&inst, 4242, &package), c.rc);
    EXPECT_EQ(package, c.package);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.kept_error);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

}  // namespace
}  // namespace vyr::ora
