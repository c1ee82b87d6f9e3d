// Table privileges on DB2: the GRANT and REVOKE texts of each grantee form, a name DB2
// cannot classify retried as a role and then as a user, DB2's refusal as the product's,
// and DBADM read on the autonomous connection.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "statement/db2_grantees.h"
#include "tables/db2_table_grants.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Answers the group lookup with one group for whichever user is asked about, and returns 0 for
// success. The name is lower case here, while the catalogue queries below expect 'GIS', so the
// folding to upper case is left to the code under test.
int tg_groups(const std::string&, std::vector<std::string>* groups) {
  *groups = {"gis"};
  return 0;
}

// Connects as EDITOR1, so a table named without an owner resolves to EDITOR1.ROADS in the GRANT
// and REVOKE texts.
class Db2TableGrants : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    // The setter returns the lookup it replaces. That one is kept because the lookup is shared
    // beyond this object, and tg_groups would otherwise stay in force for later tests.
    before_ = vyr::db2::db_group_lookup_set(tg_groups);
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  // One statement: its text and DB2's answer (a SQLSTATE, or null for success).
  void expect_ddl(const std::string& sql, const char* state = nullptr, int native = 0) {
    scripted_db2().expect(sql.c_str());
    // The failure attaches to the statement expected just before it, so the two calls must stay in
    // this order.
    if (state) scripted_db2().fail(state, native, "refused");
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

// The mask adds up 2 for SELECT, 4 for UPDATE, 8 for INSERT and 16 for DELETE: 6 is 4 + 2 and
// gives "UPDATE, SELECT", and 30 is the four together. The words follow the text's own order, not
// the order of the bits. The prefix is accepted in either case, a group or role name keeps its
// case, and the doubled and trailing blanks are part of the compared text.
TEST_F(Db2TableGrants, EachGranteeFormHasItsGrantText) {
  struct Case {
    const char16_t* grantee;
    int32_t mask;
    bool option;
    const char* sql;
  };
  const Case cases[] = {
      {u"EDITOR2", 6, false, "GRANT UPDATE, SELECT  ON EDITOR1.ROADS TO EDITOR2"},
      {u"group:gis", 30, true, "GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.ROADS TO GROUP gis  WITH GRANT OPTION"},
      {u"ROLE:viewers", 2, false, "GRANT SELECT  ON EDITOR1.ROADS TO ROLE viewers "},
      {u"PUBLIC", 2, false, "GRANT SELECT  ON EDITOR1.ROADS TO PUBLIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    expect_ddl(c.sql);
    EXPECT_EQ(DB_table_grant_access(inst_, u"roads", c.mask, c.option, c.grantee), 0);
  }
}

// SQLSTATE 56092 on the bare name starts the retries: first ROLE EDITOR2, then, when that answers
// 42704 (no such object), USER EDITOR2. The third text succeeds, so the caller sees 0 and nothing
// of the two refusals before it.
TEST_F(Db2TableGrants, ANameOfUnknownKindIsRetriedAsARoleThenAsAUser) {
  const std::string head = "GRANT SELECT  ON EDITOR1.ROADS TO ";
  expect_ddl(head + "EDITOR2", "56092", -359);
  expect_ddl(head + "ROLE EDITOR2", "42704", -204);
  expect_ddl(head + "USER EDITOR2");
  EXPECT_EQ(DB_table_grant_access(inst_, u"roads", 2, 0, u"EDITOR2"), 0);
  // No privilege to grant, also after the retries: the grant is refused.
  expect_ddl(head + "EDITOR2", "56092", -359);
  // 42501 is a missing privilege, not a wrong guess at the kind of grantee, so the sequence ends
  // here and no USER text is scripted.
  expect_ddl(head + "ROLE EDITOR2", "42501", -551);
  EXPECT_EQ(DB_table_grant_access(inst_, u"roads", 2, 0, u"EDITOR2"), QO_GRANT_REFUSED);
  // The same state on the first text ends the call at once, without a ROLE attempt.
  expect_ddl(head + "EDITOR2", "42501", -551);
  EXPECT_EQ(DB_table_grant_access(inst_, u"roads", 2, 0, u"EDITOR2"), QO_GRANT_REFUSED);
}

TEST_F(Db2TableGrants, AGranteeThatIsNoNameIsRefusedBeforeAnySql) {
  // No statement is scripted for these four: a blank and a semicolon inside a name, a prefix with
  // nothing after it, a role name of two words, and an empty grantee. They get the same code as a
  // refusal by DB2.
  for (const char16_t* grantee : {u"x; DROP TABLE EDITOR1.ROADS", u"group:", u"role:a b", u""})
    EXPECT_EQ(DB_table_grant_access(inst_, u"roads", 2, 0, grantee), QO_GRANT_REFUSED);
}

// Mask 30 holds the four bits, which a revoke shortens to ALL. After 56092 the next text is the
// USER form; unlike a grant, a revoke has no ROLE attempt in between.
TEST_F(Db2TableGrants, ARevokeOfEverythingIsAllAndAnUnknownKindIsRetriedAsAUser) {
  expect_ddl("REVOKE ALL ON EDITOR1.ROADS FROM EDITOR2", "56092", -359);
  expect_ddl("REVOKE ALL ON EDITOR1.ROADS FROM USER EDITOR2");
  EXPECT_EQ(vyr::db2::db_table_revoke(inst_, u"roads", 30, u"EDITOR2"), 0);
  // 18 is 16 + 2. A revoke names SELECT before DELETE, whereas a grant puts SELECT last.
  expect_ddl("REVOKE SELECT, DELETE  ON EDITOR1.ROADS FROM GROUP gis ");
  EXPECT_EQ(vyr::db2::db_table_revoke(inst_, u"roads", 18, u"group:gis"), 0);
}

TEST_F(Db2TableGrants, DbadmIsReadOnTheAutonomousConnectionWithTheUsersGroupsAndRoles) {
  // A count of 1 gives the full mask 30 and a count of 0 gives 0. The group and the user are
  // written into the text as literals, while the role subquery binds the user.
  for (const auto& [count, mask] : {std::pair{"1", 30}, std::pair{"0", 0}}) {
    scripted_db2().expect(
        " SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , "
        "'GIS','EDITOR2' ) OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"EDITOR2"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
    // Remembers how long the transaction log is, so that the last check reads just what this call
    // adds.
    const size_t mark = scripted_db2().transactions().size();
    // Starts at -1, a value the call is not expected to give, so a mask left unwritten shows up in
    // the case that wants 0.
    int32_t got = -1;
    ASSERT_EQ(vyr::db2::db_user_get_dba_mask(inst_, u"EDITOR2", &got), 0);
    EXPECT_EQ(got, mask);
    // No commit or rollback may be logged for the primary connection, since either would end the
    // caller's unit of work there.
    EXPECT_EQ(scripted_db2().transactions().substr(mark).find(std::to_string(primary_) + ";"), std::string::npos);
  }
}

}  // namespace

namespace {

using db2test::scripted_db2;

// The scripted rows below follow this column order: DELETE, INSERT, SELECT, UPDATE.
constexpr const char* kTgColumns = "SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE "
                                   "TABSCHEMA = ? AND TABNAME = ?";

// The list is pasted straight after 'PUBLIC', so it must be empty or begin with a comma.
std::string tg_in(const std::string& list) {
  return "(GRANTEE IN ('PUBLIC'" + list +
         ") OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )";
}

class Db2GranteePermissions : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    before_ = vyr::db2::db_group_lookup_set(tg_groups);
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  // The grantee condition stands twice in the text, once for TABAUTH and once for DBAUTH, so the
  // role subquery's name is bound twice after the owner and table. The UNION's second half yields
  // a row of four Ys for a DBADM, which lets one reading of the rows cover both sources.
  void expect_grants(const std::string& list, const char* role, const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect((std::string(kTgColumns) + " AND  " + tg_in(list) +
                           " UNION SELECT 'Y','Y','Y','Y' FROM SYSCAT.DBAUTH WHERE " + tg_in(list) +
                           " AND DBADMAUTH = 'Y'")
                              .c_str());
    scripted_db2().binds({"GIS", "ROADS", role, role});
    for (const char* c : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"})
      scripted_db2().column(c, SQL_CHAR, 1, 0, false);
    for (const auto& r : rows) scripted_db2().row(r);
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

// Rows are merged by OR, and G counts as held just like Y. For EDITOR1 the first row gives SELECT
// (2), the second INSERT (8) and UPDATE (4), so the mask is 14. No rows mean mask 0 with a return
// of 0, not an error. In the group case the quote is doubled inside the literal but bound as it
// stands.
TEST_F(Db2GranteePermissions, EachGranteeFormReadsItsGrantsAndDbadmGivesAll) {
  struct Case {
    const char16_t* grantee;
    std::string list;
    const char* role;
    std::vector<std::vector<const char*>> rows;
    int32_t mask;
  };
  const Case cases[] = {
      {u"EDITOR1", ",'GIS','EDITOR1'", "EDITOR1", {{"N", "N", "Y", "N"}, {"N", "G", "N", "Y"}}, 14},
      {u"group:o'team", ",'o''team'", "o'team", {{"Y", "Y", "Y", "Y"}}, 30},
      {u"role:viewers", ",'viewers'", "", {}, 0},
      {u"PUBLIC", "", "PUBLIC", {{"N", "N", "Y", "N"}}, 2},  // no list: the query names PUBLIC itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    expect_grants(c.list, c.role, c.rows);
    int32_t mask = -1;
    ASSERT_EQ(DB_table_get_grantee_permissions(inst_, c.grantee, u"gis.roads", &mask), 0);
    EXPECT_EQ(mask, c.mask);
  }
}

// A table without an owner is looked up here under the grantee, GIS.ROADS, although EDITOR1 is
// connected. The query is then a plain count of the table's TABAUTH rows, and a count of 0 is
// reported as a missing table with the mask set to 0.
TEST_F(Db2GranteePermissions, TheOwnerHoldsAllAndAnotherUsersGroupsAreReadForADbadmOnly) {
  scripted_db2().expect("SELECT COUNT(*) FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ?");
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"0"});
  int32_t mask = -1;
  EXPECT_EQ(DB_table_get_grantee_permissions(inst_, u"gis", u"roads", &mask), QO_TABLE_NOEXIST);
  EXPECT_EQ(mask, 0);
  // EDITOR1 asks about EDITOR2, so the DBADM check is made for the connected user, not for the
  // grantee. With a count of 0 the call ends before any grant is read.
  scripted_db2().expect(
      " SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , "
      "'GIS','EDITOR1' ) OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )");
  scripted_db2().binds({"EDITOR1"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"0"});
  EXPECT_EQ(DB_table_get_grantee_permissions(inst_, u"EDITOR2", u"gis.roads", &mask), QO_NO_PERMISSIONS);
}

}  // namespace

namespace {

TEST_F(Db2TableGrants, ARevokeKeepsSelectWhileTheGranteeKeepsAWriteRight) {
  // This query reads the grantee's own rows, without groups, roles or PUBLIC, because a REVOKE can
  // take away just what was granted to that name.
  db2test::scripted_db2().expect(
      "SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ? "
      "AND GRANTEE = ?");
  db2test::scripted_db2().binds({"EDITOR1", "ROADS", "EDITOR2"});
  for (const char* c : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"})
    db2test::scripted_db2().column(c, SQL_CHAR, 1, 0, false);
  db2test::scripted_db2().row({"N", "N", "Y", "Y"});
  // The row holds SELECT and UPDATE, 2 + 4. Taking away 2 would leave UPDATE without SELECT, so
  // SELECT is dropped from the request; nothing remains, and no REVOKE is scripted.
  EXPECT_EQ(DB_table_revoke_access(inst_, u"roads", 2, u"editor2"), QO_NOTHING_TO_REVOKE)
      << "UPDATE stays, so SELECT does";
}

}  // namespace

namespace {

// Each position of the string stands for one authority. In "GYNNYNNNN" the G at 0 gives ALTER with
// the grant option, and the Ys at 1 and 4 give DELETE and SELECT without it. A letter N leaves an
// empty name. The expected array is indexed up to kAuthorityPositions, so it must grow along with
// that constant.
TEST(Db2TableAuthorities, EachHeldLetterGivesItsNameAndGOnlyIsGrantable) {
  std::u16string names[vyr::db2::kAuthorityPositions];
  int grantable[vyr::db2::kAuthorityPositions];
  ASSERT_EQ(vyr::db2::db_table_parse_authorities("GYNNYNNNN", names, grantable), 0);
  const char16_t* const want[] = {u"ALTER", u"DELETE", u"", u"", u"SELECT", u"", u"", u"", u""};
  for (int i = 0; i < vyr::db2::kAuthorityPositions; ++i) {
    EXPECT_EQ(names[i], want[i]) << i;
    EXPECT_EQ(grantable[i], i == 0 ? 1 : 0) << i;
  }
  // A short string holds nothing after its end.
  ASSERT_EQ(vyr::db2::db_table_parse_authorities("NNNNNNNY", names, grantable), 0);
  EXPECT_EQ(names[7], u"CONTROL");
  EXPECT_EQ(names[8], u"");
  EXPECT_EQ(vyr::db2::db_table_parse_authorities("Y", nullptr, grantable), QO_INVALID_PARAM_VALUE);
}

}  // namespace
