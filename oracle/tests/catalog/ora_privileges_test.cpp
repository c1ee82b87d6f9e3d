// Table privileges over the scripted client: the owner's, the ANY TABLE ones read once,
// the grants of one table, and the database's privilege sums as bits.
#include <gtest/gtest.h>

#include <string>

#include "catalog/ora_privileges.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

const char* kGlobal =
    "SELECT privilege FROM user_sys_privs WHERE privilege IN ('SELECT ANY TABLE','UPDATE ANY TABLE','INSERT ANY "
    "TABLE','DELETE ANY TABLE') UNION SELECT privilege FROM role_sys_privs WHERE privilege IN ('SELECT ANY "
    "TABLE','UPDATE ANY TABLE','INSERT ANY TABLE','DELETE ANY TABLE')";
const char* kGrants =
    "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
    "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')";

TEST(OraPrivilegesTest, NamesAndSumsBecomeBits) {
  struct Case {
    int64_t sum;
    int32_t bits;
  } sums[] = {{15, 30}, {1, 2}, {2, 8}, {4, 4}, {8, 16}, {5, 6}, {0, 0}};
  for (const Case& c : sums) {
    SCOPED_TRACE(c.sum);
    EXPECT_EQ(db_privilege_sum_bits(c.sum), c.bits);
  }
  EXPECT_EQ(db_privilege_bit(u"SELECT"), 2);
  EXPECT_EQ(db_privilege_bit(u"DELETE"), 16);
  EXPECT_EQ(db_privilege_bit(u"select"), 0);
  EXPECT_EQ(db_privilege_bit(u"ALTER"), 0);
  EXPECT_EQ(db_privilege_bit(nullptr), 0);
}

class OraAccessTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"EDITOR";
  }
};

TEST_F(OraAccessTest, TheOwnerMayDoEverythingOthersWhatTheyWereGranted) {
  int32_t bits = -1;
  EXPECT_EQ(db_get_access_info_table(&inst, nullptr, u"editor.roads", &bits), 0);
  EXPECT_EQ(bits, kAllPrivileges);
  EXPECT_EQ(db_get_access_info_table(&inst, nullptr, u"ROADS", &bits), 0);
  EXPECT_EQ(bits, kAllPrivileges);
  EXPECT_EQ(script.counts().executes, 0);
  script.expect(kGlobal);
  script.row({"SELECT ANY TABLE"});
  script.expect(kGrants);
  script.binds({":owner 1/6=VYR", ":table_name 1/10=ROADS"});
  script.row({"INSERT"});
  script.row({"UPDATE"});
  EXPECT_EQ(db_get_access_info_table(&inst, nullptr, u"vyr.roads", &bits), 0);
  EXPECT_EQ(bits, 2 | 4 | 8);
  // The ANY TABLE privileges are read once; no grant and no global bit is -25.
  inst.global_privileges = 0;
  script.expect(kGrants);
  script.binds({":owner 1/6=VYR", ":table_name 1/12=RIVERS"});
  script.column("PRIVILEGE", SQLT_CHR, 80);
  EXPECT_EQ(db_get_access_info_table(&inst, nullptr, u"vyr.rivers", &bits), QO_NO_PERMISSIONS);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraAccessTest, AllFourAnyTablePrivilegesAnswerWithoutAGrantQuery) {
  script.expect(kGlobal);
  for (const char* p : {"SELECT ANY TABLE", "UPDATE ANY TABLE", "INSERT ANY TABLE", "DELETE ANY TABLE"})
    script.row({p});
  int32_t bits = 0;
  EXPECT_EQ(db_get_access_info_table(&inst, nullptr, u"vyr.roads", &bits), 0);
  EXPECT_EQ(bits, kAllPrivileges);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
