// The current user's global rights through the scripted driver: the system grants'
// rows joined into the mask, every user asked alike, and a failing query reported.
#include "../ab_scripted.h"
#include "catalog/ab_privileges.h"

namespace {

using abtest::N;
using abtest::Scripted;

constexpr const char* kGrantsSql =
    "SELECT priv_id FROM   system_.sys_grant_system_ WHERE  grantee_id = USER_ID() AND priv_id IN "
    "(220,222,224,225)";

using AbGlobalPrivileges = Scripted;

TEST_F(AbGlobalPrivileges, GrantRowsJoinIntoTheMask) {
  struct Case {
    const char* user;
    std::vector<const char*> rows;
    int32_t expected;
  };
  const Case cases[] = {
      {"EDITOR1", {"220", "222", "224", "225"}, 30},
      {"EDITOR1", {"224"}, 2},
      // SELECT ANY TABLE from two grantors is still SELECT, not UPDATE.
      {"EDITOR1", {"224", "224"}, 2},
      {"EDITOR1", {"222", "220", "222"}, 24},
      {"EDITOR1", {}, 0},
      // The name SYS grants nothing by itself: its rights come from the grants too.
      {"SYS", {"224"}, 2},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session("6.3.1.0.10", c.user);
    ASSERT_EQ(open(), 0) << c.user;
    odbc_.expect(kGrantsSql);
    for (const char* r : c.rows) odbc_.row({r});
    int32_t mask = -1;
    EXPECT_EQ(vyr::altibase::db_get_global_privileges(inst_, &mask), 0);
    EXPECT_EQ(mask, c.expected) << c.rows.size() << " rows";
    EXPECT_EQ(inst_->global_privileges_loaded, 1);
    EXPECT_EQ(odbc_.faults(), "");
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

TEST_F(AbGlobalPrivileges, FailingQueryLeavesItsDiagnostic) {
  open_ready();
  odbc_.expect(kGrantsSql);
  odbc_.fail("42000", 201137, "no privilege on system_");
  int32_t mask = -1;
  EXPECT_EQ(vyr::altibase::db_get_global_privileges(inst_, &mask), QO_NO_PERMISSIONS);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(inst_->global_privileges_loaded, 0);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 201137);
  EXPECT_EQ(N(inst_->common.xerr.message), "no privilege on system_");
  EXPECT_EQ(vyr::altibase::db_access_query_is_initialized(inst_), 0);
}

}  // namespace
