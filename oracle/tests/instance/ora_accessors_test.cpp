// The small questions a connection answers of itself: the password text check and the
// XML column upgrade's statement.
#include <gtest/gtest.h>

#include <string>

#include "instance/ora_accessors.h"
#include "instance/ora_dba_password.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/errors.h"
#include "vyr/oci/scripted.h"
#include "../statement/ora_test_instance.h"

namespace {

using vyr::ora::testing::OraInstanceTest;

TEST(OraAccessorsTest, APasswordHoldingAnAtSignIsRefused) {
  struct Case {
    const char* password;
    int rc;
  } cases[] = {{"s3cret", 0}, {"", 0}, {"pw@orcl", QO_INVALID_USER}, {"@", QO_INVALID_USER},
               {"trailing@", QO_INVALID_USER}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password ? c.password : "(null)");
    EXPECT_EQ(DB_instance_check_password(c.password), c.rc);
  }
}

// The administration password: a fresh salt at each keep, so that two opens with one
// password hold different hashes; exact match only; nothing left after the wipe.
TEST(OraDbaPasswordTest, EachKeepSaltsAfreshAndOnlyTheExactPasswordMatches) {
  DB_INSTANCE a, b;
  vyr::ora::db_dba_password_keep(&a, u"s3cret");
  vyr::ora::db_dba_password_keep(&b, u"s3cret");
  ASSERT_EQ(a.dba_hash_set, 1);
  EXPECT_NE(std::string(reinterpret_cast<char*>(a.dba_salt), 16), std::string(reinterpret_cast<char*>(b.dba_salt), 16));
  EXPECT_NE(std::string(reinterpret_cast<char*>(a.dba_hash), 32), std::string(reinterpret_cast<char*>(b.dba_hash), 32));
  struct Case {
    const char16_t* given;
    int matches;
  } cases[] = {{u"s3cret", 1}, {u"S3CRET", 0}, {u"s3cre", 0}, {u"s3cret ", 0}, {u"", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? std::string(c.given, c.given + std::char_traits<char16_t>::length(c.given)) : "(null)");
    EXPECT_EQ(vyr::ora::db_dba_password_matches(&a, c.given), c.matches);
    EXPECT_EQ(vyr::ora::db_dba_password_matches(&b, c.given), c.matches);
  }
  vyr::ora::db_dba_password_wipe(&a);
  EXPECT_EQ(vyr::ora::db_dba_password_matches(&a, u"s3cret"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.dba_hash), 32), std::string(32, '\0'));
}

using OraXmlUpgradeTest = OraInstanceTest;

TEST_F(OraXmlUpgradeTest, TheXflagsColumnIsAddedUnderTheAdminSchema) {
  inst.admin_schema = u"VYR";
  script.expect("ALTER TABLE VYR.VYR_XML_COLUMNS ADD xflags INTEGER DEFAULT 0");
  EXPECT_EQ(vyr::ora::db_instance_xml_xflags_add(&inst), 0);
  EXPECT_EQ(script.transactions(), "ddl-commit " + std::to_string(script.last_session()) + ";");
  // A second run meets the column and answers the product code, logged.
  script.expect("ALTER TABLE VYR.VYR_XML_COLUMNS ADD xflags INTEGER DEFAULT 0");
  script.fail(1430, "column being added already exists in table");
  EXPECT_EQ(vyr::ora::db_instance_xml_xflags_add(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1430);
  EXPECT_NE(log_text().find("SQL Stmt: <ALTER TABLE VYR.VYR_XML_COLUMNS ADD xflags INTEGER DEFAULT 0>"),
            std::string::npos);
}

}  // namespace
