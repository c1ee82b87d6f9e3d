// z/OS GRANT and REVOKE texts: PUBLIC or an authorization name as given, the grant
// option only on a grant; group and role grantees, which z/OS does not have, and any
// grantee that is no identifier are refused before anything is sent.
#include <string>

#include <gtest/gtest.h>

#include "catalog/db2_grants.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The tests compare the double's running logs of statements and transactions, so each check is
// made against a point noted beforehand.
class Db2ZosGrants : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

TEST_F(Db2ZosGrants, TheGranteeIsWrittenAsGivenAndTheOptionOnlyOnAGrant) {
  struct Case {
    const char* name;
    const char* privileges;
    const char16_t* grantee;
    // The two flags are independent: option set with grant false must leave WITH GRANT OPTION out
    // of the REVOKE.
    bool grant, option;
    const char* sql;
  } cases[] = {
      {"a user", "SELECT", u"EDITOR1", true, false, "GRANT SELECT ON GISDB.GIS.ROADS TO EDITOR1"},
      {"a user with the option", "SELECT, INSERT, UPDATE, DELETE", u"editor1", true, true,
       "GRANT SELECT, INSERT, UPDATE, DELETE ON GISDB.GIS.ROADS TO editor1 WITH GRANT OPTION"},
      {"no option on a revoke", "SELECT", u"editor1", false, true, "REVOKE SELECT ON GISDB.GIS.ROADS FROM editor1"},
      {"public as given", "SELECT", u"public", true, false, "GRANT SELECT ON GISDB.GIS.ROADS TO public"},
      {"a delimited user", "SELECT", u"\"Map \"\"Ed\"\"\"", true, false,
       "GRANT SELECT ON GISDB.GIS.ROADS TO \"Map \"\"Ed\"\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The transaction log keeps growing across the cases, so its length is noted and only what
    // this call appends is compared.
    const size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect(c.sql);
    EXPECT_EQ(vyr::db2::db_grant_execute(inst_, c.privileges, u"GISDB.GIS.ROADS", c.grantee, c.grant, c.option), 0);
    // Exactly one commit on the primary connection may follow each statement; with primary_ at 1
    // the new text would be "commit 1;".
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  }
}

TEST_F(Db2ZosGrants, GroupRoleAndMalformedGranteesAreRefusedBeforeAnyStatement) {
  // The grantee becomes part of the statement's text, so a name followed by more words or a second
  // name would change the grant. A prefix is refused in either case, as are an empty name, a
  // leading digit and a trailing blank, though plain "public" passes above.
  const char16_t* bad[] = {u"group:editors", u"GROUP:editors", u"role:mappers", u"bob WITH GRANT OPTION",
                           u"bob, PUBLIC",   u"",              u"2bob",         u"PUBLIC "};
  // Taken once before the loop, so the final comparison covers all the refused grantees together.
  const std::string before = scripted_db2().statements();
  for (const char16_t* grantee : bad) {
    SCOPED_TRACE(vyr::core::narrow(grantee));
    EXPECT_EQ(vyr::db2::db_grant_execute(inst_, "SELECT", u"GISDB.GIS.ROADS", grantee, true, false), QO_INVALID_NAME);
  }
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing sent";
}

}  // namespace
