// Grants on a registered table with XML columns: the XML code's grant and revoke (the
// instance's hooks) take the table and its columns' document and index tables, the
// revoke told what the grantee holds; without them the request is not available.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::registered_grants_test {

using vyr::ora::testing::OraInstanceTest;

// What a hook was given: the registration, the privileges, the option or held rights,
// the grantee.
struct Seen {
  int32_t registration_id = 0, privileges = 0, extra = -1;
  std::u16string grantee;
  int calls = 0;
};
Seen& seen() {
  static Seen s;
  return s;
}
int32_t grant_hook(DB_INSTANCE*, const DB_REGINFO& r, int32_t privileges, int32_t option, const VYRWCHAR* grantee) {
  seen() = {r.registration_id, privileges, option, grantee, seen().calls + 1};
  return 0;
}
int32_t revoke_hook(DB_INSTANCE*, const DB_REGINFO& r, int32_t privileges, const VYRWCHAR* grantee, int32_t held) {
  seen() = {r.registration_id, privileges, held, grantee, seen().calls + 1};
  return QO_NOTHING_TO_REVOKE;
}

class OraRegisteredGrantsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"MAP";
    inst.admin_schema = u"VYR";
    seen() = {};
    reg.registration_id = 7;
    reg.object_flags = DB_REG_XML;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"MAP");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"BOOKS");
  }
  DB_REGINFO reg{};
};

TEST_F(OraRegisteredGrantsTest, TheXmlCodeGrantsOnTheTableAndItsXmlTables) {
  EXPECT_EQ(DB_registered_table_grant_access(&inst, &reg, 4, 0, u"ED"), QO_OPERATION_NOT_AVAILABLE)
      << "no XML code to reach the XML tables";
  EXPECT_EQ(seen().calls, 0);
  inst.xml_grant_access = grant_hook;
  ASSERT_EQ(DB_registered_table_grant_access(&inst, &reg, 4, 1, u"ED"), 0);
  EXPECT_EQ(seen().calls, 1);
  EXPECT_EQ(seen().registration_id, 7);
  EXPECT_EQ(seen().privileges, 4);
  EXPECT_EQ(seen().extra, 1);
  EXPECT_EQ(seen().grantee, u"ED");
  EXPECT_EQ(script.statements(), "") << "the table's own grant is the XML code's";
}

TEST_F(OraRegisteredGrantsTest, TheRevokeIsToldWhatTheGranteeHoldsAndItsAnswerStands) {
  EXPECT_EQ(DB_registered_table_revoke_access(&inst, &reg, 2, u"ED"), QO_OPERATION_NOT_AVAILABLE);
  inst.xml_revoke_access = revoke_hook;
  script.expect(
      "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner AND TABLE_NAME = "
      ":table_name");
  script.binds({":grantee 1/4=ED; :owner 1/6=MAP; :table_name 1/10=BOOKS"});
  script.column("PRIVILEGE", SQLT_CHR, 40);
  script.row({"SELECT"});
  script.row({"INSERT"});
  EXPECT_EQ(DB_registered_table_revoke_access(&inst, &reg, 2, u"ED"), QO_NOTHING_TO_REVOKE);
  EXPECT_EQ(seen().calls, 1);
  EXPECT_EQ(seen().privileges, 2);
  EXPECT_EQ(seen().extra, 2 | 8) << "SELECT and INSERT held";
  EXPECT_EQ(script.faults(), "");
}

}  // namespace vyr::ora::registered_grants_test
