// Table privileges over the scripted client: the GRANT and REVOKE texts by mask and
// grantee, Oracle's answers, the SELECT rule of a revoke, the permission reads for the
// owner, a grantee and the current user, the grant list and the grant copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_table_grants.h"
#include "tables/ora_table_privileges.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;

constexpr int32_t S = 2, U = 4, I = 8, D = 16;

std::string bind(const char* name, const std::string& value) {
  return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
}

const char* kMade =
    "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner AND TABLE_NAME = "
    ":table_name";
const char* kHeld =
    "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS WHERE GRANTEE IN (:grantee, 'PUBLIC') AND TABLE_SCHEMA = :owner AND "
    "TABLE_NAME = :table_name";
const char* kCount = "SELECT count(*) FROM ALL_CATALOG WHERE owner = :owner AND table_name = :table_name";
const char* kGrantList =
    "SELECT DISTINCT grantee,privilege,grantable FROM all_tab_privs WHERE grantor = upper(:b1) and table_name = "
    "upper(:b2) ORDER BY grantee";

class OraTablePrivilegesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  void made(const std::string& grantee, const std::string& owner, const std::string& table,
            const std::vector<const char*>& privileges) {
    script.expect(kMade);
    script.binds({bind(":grantee", grantee), bind(":owner", owner), bind(":table_name", table)});
    script.column("PRIVILEGE", SQLT_CHR, 40);
    for (const char* p : privileges) script.row({p});
  }
  void count(const std::string& owner, const std::string& table, const char* n) {
    script.expect(kCount);
    script.binds({bind(":owner", owner), bind(":table_name", table)});
    script.row({n});
  }
};

// UPDATE, INSERT or DELETE bring SELECT; the grantee through the identifier rule.
TEST_F(OraTablePrivilegesTest, GrantTexts) {
  struct Case {
    int32_t mask, option;
    const char16_t* grantee;
    const char* sql;
  } cases[] = {
      {U, 0, u"editor", "GRANT UPDATE, SELECT ON T to  EDITOR"},
      {S, 1, u"EDITOR", "GRANT SELECT ON T to  EDITOR WITH GRANT OPTION"},
      {S | U | I | D, 0, u"EDITOR", "GRANT UPDATE, INSERT, DELETE, SELECT ON T to  EDITOR"},
      {I | 0x1, 0, u"a-b", "GRANT INSERT, SELECT ON T to  \"A-B\""},
      {D, 0, u"1st", "GRANT DELETE, SELECT ON T to  \"1ST\""},
      {S, 0, u"public", "GRANT SELECT ON T to  PUBLIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    script.expect(c.sql);
    EXPECT_EQ(DB_table_grant_access(&inst, u"T", c.mask, c.option, c.grantee), 0);
    next();
  }
  // Nothing to grant runs nothing.
  EXPECT_EQ(DB_table_grant_access(&inst, u"T", 0x1, 0, u"EDITOR"), 0);
  EXPECT_EQ(script.counts().executes, 0);
}

// A grantee that could close its quotes, or no identifier at all, and a bad table name:
// refused before any statement.
TEST_F(OraTablePrivilegesTest, RefusedNamesRunNothing) {
  struct Case {
    const char16_t* table;
    const char16_t* grantee;
    int rc;
  } cases[] = {
      {u"T", u"X\" TO PUBLIC --", QO_INVALID_NAME},
      {u"T", u"\"EDITOR\"", QO_INVALID_NAME},
      {u"T", u"", QO_INVALID_NAME},
      {u"T", u"A;B", QO_INVALID_NAME},
      {u"T", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", QO_NAME_TOO_LONG},
      {u"T; DROP TABLE X", u"EDITOR", QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.grantee));
    EXPECT_EQ(DB_table_grant_access(&inst, c.table, S, 0, c.grantee), c.rc);
    EXPECT_EQ(DB_table_revoke_access(&inst, c.table, S, c.grantee), c.rc);
  }
  EXPECT_EQ(script.counts().executes, 0);
}

// Oracle's answers to a GRANT: 1917 a grantee that does not exist, 1749 a grant to
// oneself (no failure) or to a role of one's own, the privilege and table errors.
TEST_F(OraTablePrivilegesTest, GrantAnswers) {
  struct Case {
    const char16_t* grantee;
    const char* sql;
    int ora;
    int rc;
  } cases[] = {
      {u"NOBODY", "GRANT SELECT ON T to  NOBODY", 1917, QO_INVALID_USER},
      {u"gis", "GRANT SELECT ON T to  GIS", 1749, 0},
      {u"OTHER", "GRANT SELECT ON T to  OTHER", 1749, QO_GRANT_REFUSED},
      {u"EDITOR", "GRANT SELECT ON T to  EDITOR", 942, QO_TABLE_NOEXIST},
      {u"EDITOR", "GRANT SELECT ON T to  EDITOR", 1031, QO_NO_PERMISSIONS},
      {u"EDITOR", "GRANT SELECT ON T to  EDITOR", 1927, QO_GRANT_REFUSED},
      {u"EDITOR", "GRANT SELECT ON T to  EDITOR", 600, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    script.expect(c.sql);
    script.fail(c.ora, "refused");
    EXPECT_EQ(DB_table_grant_access(&inst, u"T", S, 0, c.grantee), c.rc);
    if (c.rc == QO_DB_IO_ERROR) {
      EXPECT_EQ(inst.common.xerr.dbms_code, 600);
    }
    next();
  }
}

// The SELECT rule reads what the grantee holds first; REVOKE ALL for all four, and
// privileges this user never granted are no failure.
TEST_F(OraTablePrivilegesTest, RevokeKeepsSelectWhileANeedingPrivilegeStays) {
  // SELECT from a holder of INSERT: nothing to take, no REVOKE.
  made("EDITOR", "GIS", "T", {"SELECT", "INSERT"});
  EXPECT_EQ(DB_table_revoke_access(&inst, u"T", S, u"editor"), QO_NOTHING_TO_REVOKE);
  EXPECT_EQ(script.counts().executes, 1);
  next();
  // Together with INSERT both go.
  made("EDITOR", "GIS", "T", {"SELECT", "INSERT"});
  script.expect("REVOKE SELECT, INSERT ON GIS.T from EDITOR");
  EXPECT_EQ(DB_table_revoke_access(&inst, u"T", S | I, u"editor"), 0);
  next();
  // All four, on another owner's table, never granted by this user.
  made("A-B", "MAPS", "T", {});
  script.expect("REVOKE ALL ON MAPS.T from \"A-B\"");
  script.fail(1927, "ORA-01927: cannot REVOKE privileges you did not grant");
  EXPECT_EQ(DB_table_revoke_access(&inst, u"maps.t", S | U | I | D, u"a-b"), 0);
  next();
  // From oneself: refused.
  made("OTHER", "GIS", "T", {"UPDATE"});
  script.expect("REVOKE UPDATE ON GIS.T from OTHER");
  script.fail(1749, "ORA-01749: you may not GRANT/REVOKE privileges to/from yourself");
  EXPECT_EQ(DB_table_revoke_access(&inst, u"T", U, u"OTHER"), QO_GRANT_REFUSED);
  next();
  // A failed read revokes nothing.
  script.expect(kMade);
  script.fail_prepare(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_table_revoke_access(&inst, u"T", S, u"EDITOR"), QO_DB_IO_ERROR);
  next();
  EXPECT_EQ(DB_table_revoke_access(&inst, u"T", 0x1, u"EDITOR"), 0);
  EXPECT_EQ(script.counts().executes, 0);
}

// The owner holds everything on a table that exists; another user what was granted,
// other privilege names ignored; a grantee reads its own grants and PUBLIC's.
TEST_F(OraTablePrivilegesTest, PermissionReads) {
  int32_t mask = -1;
  count("GIS", "T", "1");
  EXPECT_EQ(DB_table_get_user_permissions(&inst, u"GIS", u"T", &mask), 0);
  EXPECT_EQ(mask, 30);
  next();
  count("GIS", "T", "0");
  EXPECT_EQ(DB_table_get_user_permissions(&inst, u"GIS", u"T", &mask), QO_TABLE_NOEXIST);
  EXPECT_EQ(mask, 0);
  next();
  made("VIEWER", "GIS", "T", {"SELECT", "UPDATE", "REFERENCES"});
  EXPECT_EQ(DB_table_get_user_permissions(&inst, u"viewer", u"T", &mask), 0);
  EXPECT_EQ(mask, S | U);
  next();
  made("Mixed", "GIS", "T", {"DELETE"});
  EXPECT_EQ(DB_table_get_user_permissions(&inst, u"\"Mixed\"", u"T", &mask), 0);
  EXPECT_EQ(mask, D);
  next();
  // The grantee's own privileges, not the current user's.
  script.expect(kHeld);
  script.binds({bind(":grantee", "VIEWER"), bind(":owner", "MAPS"), bind(":table_name", "T")});
  script.column("PRIVILEGE", SQLT_CHR, 40);
  script.row({"INSERT"});
  EXPECT_EQ(DB_table_get_grantee_permissions(&inst, u"viewer", u"MAPS.T", &mask), 0);
  EXPECT_EQ(mask, I);
  next();
  count("MAPS", "T", "1");
  EXPECT_EQ(DB_table_get_grantee_permissions(&inst, u"maps", u"MAPS.T", &mask), 0);
  EXPECT_EQ(mask, 30);
  next();
  // The current user's: the owner's count, else the received grants; none is no failure.
  count("GIS", "T", "1");
  EXPECT_EQ(DB_table_get_permissions(&inst, u"GIS", u"T", &mask), 0);
  EXPECT_EQ(mask, 30);
  next();
  script.expect(
      "SELECT privilege FROM user_sys_privs WHERE privilege IN ('SELECT ANY TABLE','UPDATE ANY TABLE','INSERT ANY "
      "TABLE','DELETE ANY TABLE') UNION SELECT privilege FROM role_sys_privs WHERE privilege IN ('SELECT ANY "
      "TABLE','UPDATE ANY TABLE','INSERT ANY TABLE','DELETE ANY TABLE')");
  script.column("PRIVILEGE", SQLT_CHR, 31);
  script.expect(
      "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
      "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')");
  script.binds({bind(":owner", "MAPS"), bind(":table_name", "T")});
  script.column("PRIVILEGE", SQLT_CHR, 40);
  EXPECT_EQ(DB_table_get_permissions(&inst, u"GIS", u"MAPS.T", &mask), 0);
  EXPECT_EQ(mask, 0);
  next();
}

// One record per grantee, grantable privileges apart; a table without grants has an
// empty list, a missing table -37.
TEST_F(OraTablePrivilegesTest, GrantList) {
  script.expect(kGrantList);
  script.binds({bind(":b1", "gis"), bind(":b2", "parcels")});
  script.column("GRANTEE", SQLT_CHR, 128);
  script.column("PRIVILEGE", SQLT_CHR, 40);
  script.column("GRANTABLE", SQLT_CHR, 3);
  script.row({"EDITOR", "SELECT", "YES"});
  script.row({"EDITOR", "UPDATE", "NO"});
  script.row({"Mixed Case", "SELECT", nullptr});
  script.row({"VIEWER", "SELECT", "NO"});
  DB_GRANTINFO* list = nullptr;
  int32_t n = -1;
  ASSERT_EQ(DB_table_get_grantinfo_list(&inst, u"gis", u"parcels", &list, &n), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(vyr::core::narrow(list[0].grantee), "EDITOR");
  EXPECT_EQ(list[0].with_grant_option, S);
  EXPECT_EQ(list[0].without_grant_option, U);
  EXPECT_EQ(vyr::core::narrow(list[1].grantee), "\"Mixed Case\"");
  EXPECT_EQ(list[1].with_grant_option, 0);
  EXPECT_EQ(list[1].without_grant_option, S);
  EXPECT_EQ(vyr::core::narrow(list[2].grantee), "VIEWER");
  std::free(list);
  next();
  for (const char* tables : {"1", "0"}) {
    script.expect(kGrantList);
    script.binds({bind(":b1", "gis"), bind(":b2", "parcels")});
    script.column("GRANTEE", SQLT_CHR, 128);
    script.column("PRIVILEGE", SQLT_CHR, 40);
    script.column("GRANTABLE", SQLT_CHR, 3);
    count("GIS", "PARCELS", tables);
    EXPECT_EQ(DB_table_get_grantinfo_list(&inst, u"gis", u"parcels", &list, &n),
              tables[0] == '1' ? 0 : QO_TABLE_NOEXIST);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(list, nullptr);
    next();
  }
}

// The grantor's grants re-issued on each target exactly as held (no INSERT or DELETE
// added for UPDATE); the first failure ends the walk.
TEST_F(OraTablePrivilegesTest, DuplicatedPrivilegesAreExactlyThoseHeld) {
  auto grants = [&] {
    script.expect(kGrantList);
    script.binds({bind(":b1", "GIS"), bind(":b2", "PARCELS")});
    script.column("GRANTEE", SQLT_CHR, 128);
    script.column("PRIVILEGE", SQLT_CHR, 40);
    script.column("GRANTABLE", SQLT_CHR, 3);
    script.row({"EDITOR", "SELECT", "YES"});
    script.row({"EDITOR", "UPDATE", "NO"});
    script.row({"VIEWER", "SELECT", "NO"});
  };
  grants();
  script.expect("GRANT SELECT ON GIS.A7 TO EDITOR WITH GRANT OPTION");
  script.expect("GRANT UPDATE ON GIS.A7 TO EDITOR");
  script.expect("GRANT SELECT ON GIS.A7 TO VIEWER");
  grants();
  script.expect("GRANT SELECT ON GIS.D7 TO EDITOR WITH GRANT OPTION");
  script.fail(1031, "ORA-01031: insufficient privileges");
  const VYRWCHAR* targets[] = {u"GIS.A7", u"GIS.D7", u"GIS.H7"};
  EXPECT_EQ(DB_table_duplicate_privileges(&inst, u"GIS", u"PARCELS", 3, targets), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  next();
  const VYRWCHAR* bad[] = {u"GIS.A7; DROP TABLE X"};
  EXPECT_EQ(DB_table_duplicate_privileges(&inst, u"GIS", u"PARCELS", 1, bad), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
}

}  // namespace
