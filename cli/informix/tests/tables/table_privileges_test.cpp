// Table privileges: the mask decoded from systabauth's letters, GRANT and REVOKE texts
// with their refusals (a grantee that is not one name sends nothing), a revoke that keeps
// SELECT while a right to change rows stays, the owner's answer, a DBA through a role,
// and a table's grants one entry per grantee.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::core::narrow;

// Tells whether the connected user owns the table. It is asked for names without an owner: 1 gives
// the full mask, 0 means there is no such table.
constexpr const char* kOwnerSql = "SELECT COUNT(*) FROM INFORMIX.SYSTABLES WHERE OWNER = ? AND TABNAME = LOWER(?)";
// Joins the grants made to the user, to public and to the user's roles with a fixed "SU-ID----"
// row for a DBA. That row decodes to 30, so a DBA needs no branch in the decoding.
constexpr const char* kPermissionsSql =
    " SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND ( "
    "au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT sr.rolename      FROM "
    "informix.sysroleauth sr      WHERE sr.grantee = ? ) )  AND tab.owner = ?  AND tab.tabname = ?  UNION  SELECT "
    "'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR su.username = "
    "'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  "
    "sr.grantee = ? ) ) ";
// The DBA question alone, again counting public and roles. The grant list asks it per row, since
// its own query reads no user types.
constexpr const char* kDbaSql =
    "SELECT COUNT(*) FROM informix.sysusers WHERE usertype = 'D' AND ( username = ? OR username = 'public' OR "
    "username IN ( SELECT rolename FROM informix.sysroleauth WHERE grantee = ? ) )";

TEST(InformixTabauth, EachLetterIsAPrivilegeItsCaseTheGrantOption) {
  // Ten slots, one per position of the text, so a name is found by its place and unused places
  // stay empty.
  std::u16string names[10];
  int32_t grantable[10];
  ASSERT_EQ(vyr::informix::db_tabauth_to_privileges(u"Su-iDxAR--", &names, &grantable), 0);
  // "Su-iDxAR--" traced by position: capitals S, D, A and R carry the grant option, while u, i and
  // x are held without it. A dash leaves an empty name and a 0.
  const char* want[] = {"SELECT", "UPDATE", "", "INSERT", "DELETE", "INDEX", "ALTER", "REFERENCES", "", ""};
  const int32_t flags[] = {1, 0, 0, 0, 1, 0, 1, 1, 0, 0};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(narrow(names[i]), want[i]) << i;
    EXPECT_EQ(grantable[i], flags[i]) << i;
  }
  // A null text is no error and clears the arrays: names[0] still held SELECT from the call
  // before.
  ASSERT_EQ(vyr::informix::db_tabauth_to_privileges(nullptr, &names, &grantable), 0);
  EXPECT_EQ(names[0], u"");
  EXPECT_EQ(vyr::informix::db_tabauth_to_privileges(u"S", nullptr, &grantable), QO_INVALID_PARAM_VALUE);
}

// Scripts the catalogue reads behind the privilege calls, so a case states just the grants and the
// answer it expects.
class InformixTablePrivileges : public ifxtest::Scripted {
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
  // A count query returns a single row, and its number is scripted as text.
  void expect_count(const char* sql, std::vector<std::string> binds, const char* count) {
    expect(sql);
    odbc_.binds(binds);
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({count});
  }
  // Each element of rows is one grant the query finds. An empty list stands for a user without any
  // grant, which is a valid answer and not a failure.
  void expect_tabauth(std::vector<std::string> binds, std::vector<const char*> rows) {
    expect(kPermissionsSql);
    odbc_.binds(binds);
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
    for (const char* r : rows) odbc_.row({r});
  }
};

TEST_F(InformixTablePrivileges, GrantsAndRevokesTakeOneGranteeName) {
  // The mask asked for is 4, UPDATE alone; SELECT is added and WITH GRANT OPTION covers both.
  expect("GRANT UPDATE, SELECT   ON ann.parcels TO bob WITH GRANT OPTION");
  EXPECT_EQ(DB_table_grant_access(inst_, u"ann.parcels", 4, 1, u"bob"), 0) << "changing rows needs reading them";
  expect("GRANT SELECT   ON ann.parcels TO PUBLIC");
  EXPECT_EQ(DB_table_grant_access(inst_, u"ann.parcels", 2, 0, u"PUBLIC"), 0);
  expect("GRANT SELECT   ON ann.parcels TO bob");
  odbc_.fail("42000", -273, "No permission.");
  EXPECT_EQ(DB_table_grant_access(inst_, u"ann.parcels", 2, 0, u"bob"), QO_GRANT_REFUSED);
  // Each of these would fit into the GRANT text and change its meaning: a second grantee, an added
  // grant option, or no grantee at all. None is sent.
  for (const char16_t* bad : {u"bob, alice", u"bob WITH GRANT OPTION", u""})
    EXPECT_EQ(DB_table_grant_access(inst_, u"ann.parcels", 2, 0, bad), QO_INVALID_PARAM_VALUE) << narrow(bad);
  EXPECT_EQ(DB_table_revoke_access(inst_, u"ann.parcels", 2, u"bob, alice"), QO_INVALID_PARAM_VALUE);

  // bob keeps UPDATE: his SELECT stays.
  expect_tabauth({"bob", "bob", "ann", "parcels", "bob", "bob"}, {"su-------"});
  // bob holds SELECT and UPDATE, 2 + 4 = 6. Taking 2 and 8 away would leave 4, UPDATE without
  // SELECT, so SELECT is dropped from the request. INSERT is sent although his text doesn't show
  // it.
  expect("REVOKE INSERT   ON ann.parcels FROM bob");
  EXPECT_EQ(DB_table_revoke_access(inst_, u"ann.parcels", 2 | 8, u"bob"), 0);
  expect_tabauth({"bob", "bob", "ann", "parcels", "bob", "bob"}, {"su-------"});
  // Taking 2 and 4 from the same 6 leaves nothing that needs reading, so SELECT goes as well.
  expect("REVOKE SELECT, UPDATE   ON ann.parcels FROM bob");
  odbc_.fail("42000", -273, "No permission.");
  EXPECT_EQ(DB_table_revoke_access(inst_, u"ann.parcels", 2 | 4, u"bob"), QO_GRANT_REFUSED);
}

TEST_F(InformixTablePrivileges, TheOwnerHoldsAllAndADbaThroughARoleToo) {
  // Given without an owner, the name belongs to the connected user, and the count alone yields the
  // mask; no tabauth read is scripted.
  expect_count(kOwnerSql, {"editor1", "parcels"}, "1");
  int32_t mask = 0;
  ASSERT_EQ(DB_table_get_permissions(inst_, nullptr, u"parcels", &mask), 0);
  EXPECT_EQ(mask, 30);
  expect_count(kOwnerSql, {"editor1", "gone"}, "0");
  // For such a name a count of 0 can't mean "someone else's table", so the answer is that it
  // doesn't exist.
  EXPECT_EQ(DB_table_get_permissions(inst_, nullptr, u"gone", &mask), QO_TABLE_NOEXIST);
  // The DBA row of a role the user holds.
  expect_tabauth({"editor1", "editor1", "ann", "parcels", "editor1", "editor1"}, {"s--------", "SU-ID----"});
  ASSERT_EQ(DB_table_get_user_permissions(inst_, u"editor1", u"ann.parcels", &mask), 0);
  // The role's "SU-ID----" row adds 4, 8 and 16 to the 2 that was granted directly.
  EXPECT_EQ(mask, 30);
  // A name with a database part reads that database's catalogue.
  std::string other = kPermissionsSql;
  // The step of 15 is "other:" (6) plus "informix." (9). The search thus resumes behind the place
  // just prefixed; a shorter step would find the same word again and never end.
  for (size_t at = other.find("informix."); at != std::string::npos; at = other.find("informix.", at + 15))
    other.insert(at, "other:");
  expect(other.c_str());
  odbc_.binds({"editor1", "editor1", "ann", "parcels", "editor1", "editor1"});
  odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
  odbc_.row({"sU-i-----"});
  ASSERT_EQ(DB_table_get_permissions(inst_, nullptr, u"other:ann.parcels", &mask), 0);
  EXPECT_EQ(mask, 2 | 4 | 8);
  // Written out because this query spells INFORMIX in capitals, which the loop above doesn't
  // match.
  expect("SELECT COUNT(*) FROM other:INFORMIX.SYSTABLES WHERE OWNER = ? AND TABNAME = LOWER(?)");
  odbc_.binds({"editor1", "parcels"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  // With a database but no owner, the table is still taken as editor1's, only looked up in the
  // other catalogue.
  ASSERT_EQ(DB_table_get_permissions(inst_, nullptr, u"other:parcels", &mask), 0);
  EXPECT_EQ(mask, 30);
  EXPECT_EQ(DB_table_get_permissions(inst_, nullptr, u"a b:ann.parcels", &mask), QO_INVALID_NAME);
}

// A '*' in the third position sends the reader to the column grants; their SELECT and
// UPDATE letters count, in the catalogue of the table's own database.
TEST_F(InformixTablePrivileges, AStarAddsTheColumnGrants) {
  // Here the table's owner and name are bound before the grantee, the reverse of the tabauth
  // query.
  const std::string columns =
      " SELECT colauth  FROM informix.syscolauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND "
      "tab.owner = ?  AND tab.tabname = ?  AND ( au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      "
      "SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  sr.grantee = ? ) ) ";
  // The same prefixing as in the case above, applied to both the table and the column query, since
  // both must read the catalogue the table lives in.
  const auto in_other = [](std::string text) {
    for (size_t at = text.find("informix."); at != std::string::npos; at = text.find("informix.", at + 15))
      text.insert(at, "other:");
    return text;
  };
  // Every case starts from "--*i-----", which gives 8. Column rows "-u-" and "s--" add 4 and 2 for
  // 14, no column rows leave 8, and "-U-" adds 4 for 12.
  struct Case {
    const char* database;
    std::vector<const char*> colauth;
    int32_t want;
  } cases[] = {
      {"", {"-u-", "s--"}, 2 | 4 | 8},
      {"", {}, 8},
      {"other", {"-U-"}, 4 | 8},
  };
  for (const Case& c : cases) {
    const bool other = c.database[0] != 0;
    expect(other ? in_other(kPermissionsSql).c_str() : kPermissionsSql);
    odbc_.binds({"bob", "bob", "ann", "parcels", "bob", "bob"});
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
    odbc_.row({"--*i-----"});
    expect(other ? in_other(columns).c_str() : columns.c_str());
    odbc_.binds({"ann", "parcels", "bob", "bob"});
    odbc_.column("colauth", SQL_WVARCHAR, 20, 0, true);
    for (const char* r : c.colauth) odbc_.row({r});
    int32_t mask = -1;
    ASSERT_EQ(DB_table_get_user_permissions(inst_, u"bob", other ? u"other:ann.parcels" : u"ann.parcels", &mask), 0)
        << c.database;
    EXPECT_EQ(mask, c.want) << c.database;
  }
  // A failing column read is the answer; the mask tells nothing.
  expect_tabauth({"bob", "bob", "ann", "parcels", "bob", "bob"}, {"S-*------"});
  expect(columns.c_str());
  odbc_.binds({"ann", "parcels", "bob", "bob"});
  odbc_.fail("HY000", -206, "The specified table is not in the database.");
  int32_t mask = -1;
  EXPECT_NE(DB_table_get_user_permissions(inst_, u"bob", u"ann.parcels", &mask), 0);
  // The S had already been read as 2 when the column query failed. The mask is set to 0, so a
  // caller that ignores the error doesn't act on half an answer.
  EXPECT_EQ(mask, 0);
}

TEST_F(InformixTablePrivileges, ATablesGrantsOneEntryPerGrantee) {
  // Sorting by grantee puts the rows of one name next to each other, which lets them be merged
  // into a single entry. The owner's own row is left out.
  expect(
      "SELECT DISTINCT auth.grantee, auth.tabauth FROM systabauth auth, systables tab WHERE tab.owner = ? AND "
      "tab.tabname = ? AND auth.tabid = tab.tabid AND auth.grantee != tab.owner ORDER BY grantee");
  odbc_.binds({"ann", "parcels"});
  odbc_.column("grantee", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
  odbc_.row({"alice", "Su-i-----"});
  odbc_.row({"alice", "----D----"});
  odbc_.row({"boss", "s--------"});
  // The DBA question is sent for each row, not each grantee, so alice's two rows cost two queries.
  expect_count(kDbaSql, {"alice", "alice"}, "0");
  expect_count(kDbaSql, {"alice", "alice"}, "0");
  expect_count(kDbaSql, {"boss", "boss"}, "1");
  DB_GRANTINFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_table_get_grantinfo_list(inst_, u"ann", u"parcels", &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(narrow(list[0].grantee), "alice");
  // alice's rows are merged and split by case: S and D give 2 | 16 with the grant option, u and i
  // give 4 | 8 without it.
  EXPECT_EQ(list[0].with_grant_option, 2 | 16);
  EXPECT_EQ(list[0].without_grant_option, 4 | 8);
  EXPECT_EQ(narrow(list[1].grantee), "boss");
  // boss was granted SELECT alone; the count of 1 raises that to 30, listed without the grant
  // option.
  EXPECT_EQ(list[1].without_grant_option, 30) << "a DBA holds every privilege";
  // The caller owns the list and releases it with one free, which covers the entries and their
  // names.
  std::free(list);
}

TEST_F(InformixTablePrivileges, AGranteesPermissionsAreItsOwnPublicsAndItsRoles) {
  // "s--------" gives 2 and "-u-i-----" gives 4 and 8, so the rows add up to 14.
  expect_tabauth({"bob", "bob", "ann", "parcels", "bob", "bob"}, {"s--------", "-u-i-----"});
  int32_t mask = -1;
  ASSERT_EQ(DB_table_get_grantee_permissions(inst_, u"bob", u"ann.parcels", &mask), 0);
  EXPECT_EQ(mask, 2 | 4 | 8);
  expect_tabauth({"bob", "bob", "ann", "parcels", "bob", "bob"}, {});
  ASSERT_EQ(DB_table_get_grantee_permissions(inst_, u"bob", u"ann.parcels", &mask), 0);
  EXPECT_EQ(mask, 0) << "no grant at all";
  expect(kPermissionsSql);
  odbc_.binds({"bob", "bob", "ann", "parcels", "bob", "bob"});
  odbc_.fail("HY000", -999, "Not implemented yet.");
  // Set to -1 so that the 0 checked below is known to be written by the failing call.
  mask = -1;
  EXPECT_EQ(DB_table_get_grantee_permissions(inst_, u"bob", u"ann.parcels", &mask), QO_DB_IO_ERROR);
  EXPECT_EQ(mask, 0);
  // An empty grantee is refused as a bad value and a null one as a bad pointer, and neither sends
  // a query.
  EXPECT_EQ(DB_table_get_grantee_permissions(inst_, u"", u"ann.parcels", &mask), QO_INVALID_PARAM_VALUE)
      << "never the connected user's in a grantee's place";
  EXPECT_EQ(DB_table_get_grantee_permissions(inst_, nullptr, u"ann.parcels", &mask), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_get_grantee_permissions(nullptr, u"bob", u"ann.parcels", &mask), QO_INVALID_POINTER);
}

}  // namespace
