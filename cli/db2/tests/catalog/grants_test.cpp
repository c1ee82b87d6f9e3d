// GRANT and REVOKE texts for users, groups, roles and PUBLIC, every text and commit
// asserted, and the grantees refused before anything is sent.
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

// Each test starts with a connection opened by SetUp. The base class supplies inst_, which the
// calls take, and primary_, the number that appears in the transaction log.
class Db2Grants : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

// sql is the whole expected text, trailing blanks included; option is what the caller asks for,
// which a revoke leaves out of the statement.
struct GrantCase {
  const char* name;
  const char* privileges;
  const char16_t* grantee;
  bool grant;
  bool option;
  const char* sql;
};

// A grantee without a prefix becomes USER, and prefixes match in any case: "rOLe:mappers" gives
// "ROLE mappers". USER, GROUP and ROLE names are followed by a blank but PUBLIC is not, hence two
// blanks before WITH GRANT OPTION after editor1 and one after PUBLIC.
TEST_F(Db2Grants, PrefixesPublicAndTheGrantOptionMakeTheStatement) {
  const GrantCase cases[] = {
      {"a user", "SELECT", u"editor1", true, false, "GRANT SELECT ON GISDB.GIS.ROADS TO USER editor1 "},
      {"group prefix in capitals", "SELECT, INSERT, UPDATE, DELETE", u"GROUP:editors", true, false,
       "GRANT SELECT, INSERT, UPDATE, DELETE ON GISDB.GIS.ROADS TO GROUP editors "},
      {"group prefix mixed case", "SELECT", u"Group:editors", false, false,
       "REVOKE SELECT ON GISDB.GIS.ROADS FROM GROUP editors "},
      {"role prefix", "SELECT,UPDATE,DELETE,INSERT", u"rOLe:mappers", true, false,
       "GRANT SELECT,UPDATE,DELETE,INSERT ON GISDB.GIS.ROADS TO ROLE mappers "},
      {"public in lower case, as given", "SELECT", u"public", true, false,
       "GRANT SELECT ON GISDB.GIS.ROADS TO public"},
      {"public with the option", "SELECT", u"PUBLIC", true, true,
       "GRANT SELECT ON GISDB.GIS.ROADS TO PUBLIC WITH GRANT OPTION"},
      {"user with the option", "ALL", u"editor1", true, true,
       "GRANT ALL ON GISDB.GIS.ROADS TO USER editor1  WITH GRANT OPTION"},
      {"no option on a revoke", "SELECT, REFERENCES", u"editor1", false, true,
       "REVOKE SELECT, REFERENCES ON GISDB.GIS.ROADS FROM USER editor1 "},
      {"a delimited user", "SELECT", u"\"Map \"\"Ed\"\"\"", true, false,
       "GRANT SELECT ON GISDB.GIS.ROADS TO USER \"Map \"\"Ed\"\"\" "},
  };
  for (const GrantCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The transaction log grows over all the cases, so its length is taken first and only the part
    // added by this call is compared. Equality then means exactly one commit and no rollback.
    const size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect(c.sql);
    EXPECT_EQ(vyr::db2::db_grant_execute(inst_, c.privileges, u"GISDB.GIS.ROADS", c.grantee, c.grant, c.option), 0);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  }
}

// An undelimited name may hold no blank, comma or tab and may not start with a digit. A delimited
// one must be non-empty, double its inner quotes, hold no line break and end at its closing quote.
// A prefix does not exempt the name after it: "role:" and "group:bob, PUBLIC" fail too.
TEST_F(Db2Grants, AGranteeThatIsNoIdentifierIsRefusedBeforeAnyStatement) {
  const char16_t* bad[] = {
      u"bob WITH GRANT OPTION", u"bob, PUBLIC", u"group:bob, PUBLIC", u"role:", u"", u"2bob", u"bob\tx",
      u"\"bob\" , PUBLIC", u"\"bo\"b\"", u"\"\"", u"PUBLIC ", u"role:\"a\nb\"",
  };
  // One copy of the statement log, compared after the last call, covers every refusal in this
  // test.
  const std::string before = scripted_db2().statements();
  for (const char16_t* grantee : bad) {
    SCOPED_TRACE(vyr::core::narrow(grantee));
    EXPECT_EQ(vyr::db2::db_grant_execute(inst_, "SELECT", u"GISDB.GIS.ROADS", grantee, true, false), QO_INVALID_NAME);
  }
  // The privilege list is checked as well, and has its own error code, distinct from that of a bad
  // grantee.
  EXPECT_EQ(vyr::db2::db_grant_execute(inst_, "SELECT; DROP", u"GISDB.GIS.ROADS", u"bob", true, false),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing sent";
}

// SQL code -204 becomes QO_TABLE_NOEXIST for the caller, while the DBMS's own number stays in the
// extended error. The empty tail of the log shows that neither a commit nor a rollback follows a
// refused grant.
TEST_F(Db2Grants, TheDbmsRefusalIsTheExtendedErrorAndNothingIsCommitted) {
  const size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect("GRANT SELECT ON GISDB.GIS.NOSUCH TO USER editor1 ");
  scripted_db2().fail("42704", -204, "GIS.NOSUCH is an undefined name");
  EXPECT_EQ(vyr::db2::db_grant_execute(inst_, "SELECT", u"GISDB.GIS.NOSUCH", u"editor1", true, false),
            QO_TABLE_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "");
}

}  // namespace
