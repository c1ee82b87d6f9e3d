// Table privileges from z/OS's catalogue: SYSTABAUTH and SYSDBAUTH by the table's bound
// creator and name; the owner holds 30 (-37 without the table's catalogue rows, the mask
// still 30); a "GROUP:" name alone; a user or role with PUBLIC, a user with its groups;
// only the exact name PUBLIC is PUBLIC; 'G' counts as 'Y'; DBADM held or grantable gives
// everything; the grant list names users only, never the owner.
#include <cstdlib>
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
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Checks the answers worked out from scripted catalogue rows: one grantee's mask on a table,
// whether a user holds DBADM, and a table's list of grantees. The mask queries share this select
// list, and their rows are combined into one mask in which SELECT is 2, UPDATE 4, INSERT 8 and
// DELETE 16, together 30. The fixture replaces the group lookup, so the grantees bound for a user
// are known in advance.
constexpr const char* kColumns = "SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSIBM.SYSTABAUTH";

// Puts every user in the one group gis. It is written in lower case while the tests bind GIS, so
// the folding of group names is checked along the way.
int zp_groups(const std::string&, std::vector<std::string>* groups) {
  *groups = {"gis"};
  return 0;
}

class Db2ZosPrivileges : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    // The lookup is set without an instance, so it would outlast this test; the previous one is
    // kept and put back in TearDown.
    before_ = vyr::db2::db_group_lookup_set(zp_groups);
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  void grant_columns() {
    // The order has to follow the select list, as the rows give their letters by position.
    for (const char* c : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"})
      scripted_db2().column(c, SQL_CHAR, 1, 0, false);
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

TEST_F(Db2ZosPrivileges, TheOwnerHoldsEverythingOnATableTheCatalogueKnows) {
  struct Case {
    const char* count;
    int rc;
  } cases[] = {{"3", 0}, {"0", QO_TABLE_NOEXIST}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The count covers the table's grant rows of any grantee and only decides the return code. The
    // grantee, the owner and the table are written in lower case by the caller but bound in upper
    // case.
    scripted_db2().expect("SELECT COUNT(*) FROM SYSIBM.SYSTABAUTH WHERE TCREATOR = ? AND TTNAME = ?");
    scripted_db2().binds({"EDITOR1", "PARCELS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({c.count});
    int32_t mask = -1;
    EXPECT_EQ(DB_table_get_grantee_permissions(inst_, u"editor1", u"parcels", &mask), c.rc);
    // The mask starts at -1, so finding 30 in the failing case too shows that it is written even
    // when QO_TABLE_NOEXIST is returned.
    EXPECT_EQ(mask, 30);
  }
}

TEST_F(Db2ZosPrivileges, EachGranteeFormReadsItsOwnGrantees) {
  // Every grantee is bound, in the list and again in the DBADM union.
  const std::string in_user = "GRANTEE IN ('PUBLIC' , ? , ?)", in_role = "GRANTEE IN ('PUBLIC' , ?)",
                    in_public = "GRANTEE IN ('PUBLIC')";
  // The grantee list stands in both halves of the union, so its values are bound twice, around the
  // table's. For EDITOR1 that is GIS, EDITOR1, then GIS, ROADS, then GIS, EDITOR1 again. PUBLIC is
  // a literal and takes no parameter marker.
  auto with_list = [](const std::string& in) {
    return std::string(kColumns) + " WHERE " + in +
           " AND TCREATOR = ? AND TTNAME = ? UNION SELECT 'Y','Y','Y','Y' FROM SYSIBM.SYSDBAUTH WHERE " + in +
           " AND DBADMAUTH IN ('Y','G') ";
  };
  struct Case {
    const char* name;
    const char16_t* grantee;
    std::string sql;
    std::vector<std::string> binds;
    std::vector<std::vector<const char*>> rows;
    int32_t mask;
  } cases[] = {
      {"a group alone, 'G' as 'Y'", u"GROUP:gis",
       std::string(kColumns) +
           " WHERE GRANTEE = ? AND TCREATOR = ? AND TTNAME = ? UNION SELECT 'Y','Y','Y','Y' FROM SYSIBM.SYSDBAUTH "
           "WHERE GRANTEE = ? AND DBADMAUTH IN ('Y','G')",
       {"GIS", "GIS", "ROADS", "GIS"}, {{"G", "N", "Y", "N"}}, 18},
      {"the user with PUBLIC and its groups", u"EDITOR1", with_list(in_user),
       {"GIS", "EDITOR1", "GIS", "ROADS", "GIS", "EDITOR1"}, {{"N", "N", "Y", "N"}, {"N", "Y", "N", "Y"}}, 14},
      {"a role with PUBLIC", u"ROLE:editors", with_list(in_role), {"EDITORS", "GIS", "ROADS", "EDITORS"}, {}, 0},
      {"PUBLIC itself", u"PUBLIC", with_list(in_public), {"GIS", "ROADS"}, {{"N", "N", "Y", "N"}}, 2},
      {"DBADM gives everything", u"EDITOR1", with_list(in_user), {"GIS", "EDITOR1", "GIS", "ROADS", "GIS", "EDITOR1"},
       {{"Y", "Y", "Y", "Y"}}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(c.sql.c_str());
    scripted_db2().binds(c.binds);
    grant_columns();
    // A case without rows, like the role's, is no error: the call returns 0 with an empty mask.
    for (const auto& r : c.rows) scripted_db2().row(r);
    int32_t mask = -1;
    ASSERT_EQ(DB_table_get_grantee_permissions(inst_, c.grantee, u"gis.roads", &mask), 0);
    // G N Y N gives DELETE 16 and SELECT 2, so 18. The user's two rows add up: SELECT 2 from the
    // first, INSERT 8 and UPDATE 4 from the second, so 14. A DBADM holder gets its Y Y Y Y row
    // from the second half of the union.
    EXPECT_EQ(mask, c.mask);
  }
}

TEST_F(Db2ZosPrivileges, DbadmIsHeldOrGrantableInSysdbauth) {
  for (const char* count : {"1", "0"}) {
    SCOPED_TRACE(count);
    scripted_db2().expect(
        " SELECT COUNT ( * )  FROM SYSIBM.SYSDBAUTH  WHERE DBADMAUTH IN ('Y','G')  AND GRANTEE IN ( 'PUBLIC' , ? , ? ) ");
    scripted_db2().binds({"GIS", "EDITOR1"});
    // This question goes to the autonomous connection, not to the primary one that carries the
    // caller's unit of work.
    scripted_db2().on_connection(autonomous_);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
    int32_t mask = -1;
    // A null user stands for the connected one, hence EDITOR1 among the bound values, next to its
    // group.
    ASSERT_EQ(vyr::db2::db_user_get_dba_mask(inst_, nullptr, &mask), 0);
    EXPECT_EQ(mask, std::string(count) == "1" ? 30 : 0);
  }
}

TEST_F(Db2ZosPrivileges, TheAdminsSpecialPrivilegeIsItsDbadm) {
  for (const char* count : {"1", "0"}) {
    SCOPED_TRACE(count);
    // Asked for VYR by name, without PUBLIC or groups in the condition, so DBADM held through
    // either doesn't count here. The connected user, EDITOR1, plays no part.
    scripted_db2().expect(" SELECT COUNT ( * )  FROM SYSIBM.SYSDBAUTH  WHERE DBADMAUTH IN ('Y','G')  AND GRANTEE = 'VYR' ");
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
    EXPECT_EQ(DB_check_special_privileges(inst_, 0), std::string(count) == "1" ? 0 : int(QO_NO_PERMISSIONS));
  }
}

TEST_F(Db2ZosPrivileges, TheGrantListNamesUsersOtherThanTheOwnerWithTheirMasks) {
  scripted_db2().expect(
      "SELECT DISTINCT auth.grantee, REPLACE(ALTERAUTH,' ','N') || REPLACE(DELETEAUTH,' ','N') || "
      "REPLACE(INDEXAUTH,' ','N') || REPLACE(INSERTAUTH,' ','N') || REPLACE(SELECTAUTH,' ','N') || "
      "REPLACE(REFERENCESAUTH,' ','N') || REPLACE(UPDATEAUTH,' ','N') FROM sysibm.systabauth auth WHERE "
      "auth.tcreator = ? AND auth.ttname = ? AND auth.grantee != auth.tcreator AND auth.granteetype = ' ' "
      "ORDER BY GRANTEE");
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("GRANTEE", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("2", SQL_VARCHAR, 7, 0, false);
  // ALTER, DELETE, INDEX, INSERT, SELECT, REFERENCES, UPDATE.
  scripted_db2().row({"EDITOR2", "NNNNGNY"});
  // Each grantee's DBADM is asked for.
  scripted_db2().expect(
      " SELECT COUNT ( * )  FROM SYSIBM.SYSDBAUTH  WHERE DBADMAUTH IN ('Y','G')  AND GRANTEE IN ( 'PUBLIC' , ? , ? ) ");
  scripted_db2().binds({"GIS", "EDITOR2"});
  scripted_db2().on_connection(autonomous_);
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  // No DBADM, so the masks of EDITOR2 rest on the letters of its row alone.
  scripted_db2().row({"0"});
  DB_GRANTINFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_table_get_grantinfo_list(inst_, u"GIS", u"ROADS", &list, &count), 0);
  // Has to stop the test when it fails, since list[0] is read next.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(vyr::core::narrow(list[0].grantee), "EDITOR2");
  EXPECT_EQ(list[0].with_grant_option, 2);
  EXPECT_EQ(list[0].without_grant_option, 4);
  // The list is handed over to the caller, who releases it with free, not delete.
  std::free(list);
}

}  // namespace
