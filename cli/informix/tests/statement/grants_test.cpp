// GRANT and REVOKE of the engine's objects on Informix: the statement as written, run and
// committed on the primary connection; privilege lists, objects and grantees that are not
// the engine's own words or one identifier refused before anything is sent.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "statement/ifx_grants.h"
#include "vyr/errors.h"

namespace {

class InformixGrants : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  std::string commit() const { return "commit " + std::to_string(first_) + ";"; }
};

TEST_F(InformixGrants, GrantAndRevokeAreOneCommittedStatement) {
  struct Case {
    const char* privileges;
    const char16_t* object;
    const char16_t* grantee;
    bool grant, option;
    const char* sql;
  };
  const Case cases[] = {
      {"ALL", u"u1.v5_insert", u"bob", true, true, "GRANT ALL ON u1.v5_insert TO bob WITH GRANT OPTION"},
      // The option belongs to a grant only.
      {"ALL", u"u1.v5_insert", u"bob", false, true, "REVOKE ALL ON u1.v5_insert FROM bob"},
      {"SELECT,UPDATE,DELETE,INSERT", u"VYRSCRIPT:'ann'.a3", u"PUBLIC", true, false,
       "GRANT SELECT,UPDATE,DELETE,INSERT ON VYRSCRIPT:'ann'.a3 TO PUBLIC"},
      {"SELECT, INSERT, UPDATE, DELETE", u"vyr.states", u"public", false, false,
       "REVOKE SELECT, INSERT, UPDATE, DELETE ON vyr.states FROM public"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    odbc_.reset();
    expect(c.sql);
    EXPECT_EQ(vyr::informix::db_grant_privileges(inst_, c.privileges, c.object, c.grantee, c.grant, c.option), 0);
    EXPECT_EQ(odbc_.transactions(), commit());
  }
}

TEST_F(InformixGrants, AFailedStatementIsTheExtendedErrorAndCommitsNothing) {
  expect("GRANT SELECT ON ann.missing TO PUBLIC");
  odbc_.fail("S0002", -206, "The specified table (ann.missing) is not in the database.");
  EXPECT_NE(vyr::informix::db_grant_privileges(inst_, "SELECT", u"ann.missing", u"PUBLIC", true, false), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -206);
  EXPECT_EQ(odbc_.transactions(), "");
}

// Nothing of a caller's text may change what the statement does: each is -66 and no
// statement reaches the driver (the script expects none).
TEST_F(InformixGrants, WordsObjectsAndGranteesOutsideTheRulesSendNothing) {
  struct Case {
    const char* privileges;
    const char16_t* object;
    const char16_t* grantee;
  };
  const Case cases[] = {
      {"ALL", u"u1.v5_insert", u"bob, alice"},
      {"ALL", u"u1.v5_insert", u"bob WITH GRANT OPTION"},
      {"ALL", u"u1.v5_insert", u""},
      {"ALL", u"u1.v5_insert", u"1bob"},
      {"SELECT; DROP TABLE x", u"u1.v5_insert", u"bob"},
      {"SELECT,", u"u1.v5_insert", u"bob"},
      {"SELECT INSERT", u"u1.v5_insert", u"bob"},
      {"", u"u1.v5_insert", u"bob"},
      {nullptr, u"u1.v5_insert", u"bob"},
      {"SELECT", u"u1.v5 TO PUBLIC --", u"bob"},
      {"SELECT", u"", u"bob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.privileges ? c.privileges : "(null)");
    EXPECT_EQ(vyr::informix::db_grant_privileges(inst_, c.privileges, c.object, c.grantee, true, false),
              QO_INVALID_PARAM_VALUE);
  }
}

}  // namespace
