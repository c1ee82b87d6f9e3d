// The current user's global rights through the scripted driver: the system grants'
// rows joined into the mask, every user asked alike, and a failing query reported.
#include <string>
#include <vector>

#include "../ab_scripted.h"
#include "catalog/ab_privileges.h"

namespace {

using abtest::N;
using abtest::Scripted;

// The grantee is USER_ID(), resolved by the server, so the text binds nothing and is the same for
// each user. The cases below fix the bit of each id: 224 gives 2, 225 gives 4, 222 gives 8 and 220
// gives 16, together 30.
constexpr const char* kGrantsSql =
    "SELECT priv_id FROM   system_.sys_grant_system_ WHERE  grantee_id = USER_ID() AND priv_id IN "
    "(220,222,224,225)";

using AbGlobalPrivileges = Scripted;

TEST_F(AbGlobalPrivileges, GrantRowsJoinIntoTheMask) {
  struct Case {
    const char* user;
    std::vector<const char*> rows;
    int32_t expected;
  };
  // Rows are joined as bits, not added: 222, 220 and 222 again give 8 | 16 = 24, where a sum would
  // give 32. Order and repeats therefore do not matter, and no rows give 0.
  const Case cases[] = {
      {"EDITOR1", {"220", "222", "224", "225"}, 30},
      {"EDITOR1", {"224"}, 2},
      // SELECT ANY TABLE from two grantors is still SELECT, not UPDATE.
      {"EDITOR1", {"224", "224"}, 2},
      {"EDITOR1", {"222", "220", "222"}, 24},
      {"EDITOR1", {}, 0},
      // The name SYS grants nothing by itself: its rights come from the grants too.
      {"SYS", {"224"}, 2},
  };
  for (const Case& c : cases) {
    // Each case needs a new connection, because the instance remembers that its global rights are
    // loaded and would not ask for them again.
    odbc_.reset();
    expect_session("6.3.1.0.10", c.user);
    ASSERT_EQ(open(), 0) << c.user;
    odbc_.expect(kGrantsSql);
    for (const char* r : c.rows) odbc_.row({r});
    // Starting from -1 shows that the case without rows really writes 0.
    int32_t mask = -1;
    EXPECT_EQ(vyr::altibase::db_get_global_privileges(inst_, &mask), 0);
    EXPECT_EQ(mask, c.expected) << c.rows.size() << " rows";
    EXPECT_EQ(inst_->global_privileges_loaded, 1);
    EXPECT_EQ(odbc_.faults(), "");
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

TEST_F(AbGlobalPrivileges, FailingQueryLeavesItsDiagnostic) {
  open_ready();
  odbc_.expect(kGrantsSql);
  odbc_.fail("42000", 201137, "no privilege on system_");
  int32_t mask = -1;
  EXPECT_EQ(vyr::altibase::db_get_global_privileges(inst_, &mask), QO_NO_PERMISSIONS);
  // A failed query leaves no rights in the mask, and the loaded flag stays 0, so the failure is
  // not remembered as an answer.
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(inst_->global_privileges_loaded, 0);
  // The two codes differ: the caller gets the specific QO_NO_PERMISSIONS, while the error record
  // holds the general code with the DBMS's number and message.
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 201137);
  EXPECT_EQ(N(inst_->common.xerr.message), "no privilege on system_");
  EXPECT_EQ(vyr::altibase::db_access_query_is_initialized(inst_), 0);
}

// MAX counts each right once however many grantors gave it, so adding the four terms cannot carry
// into another bit: select and insert give 2 + 8 = 10. Without a matching grant the aggregate
// still returns one row, holding NULL, which the tests script as a null answer.
constexpr const char* kMaskHead =
    " SELECT MAX (CASE g.priv_id WHEN 107        THEN 2 /* QO_SELECT_PRIVILEGE */         ELSE 0 END) +"
    "        MAX (CASE g.priv_id WHEN 105        THEN 8 /* QO_INSERT_PRIVILEGE */         ELSE 0 END) +"
    "        MAX (CASE g.priv_id WHEN 108        THEN 4 /* QO_UPDATE_PRIVILEGE */         ELSE 0 END) +"
    "        MAX (CASE g.priv_id WHEN 102        THEN 16 /* QO_DELETE_PRIVILEGE */         ELSE 0 END) AS mask "
    " FROM   system_.sys_grant_object_ g        INNER JOIN         (SELECT table_name,table_id,user_id         "
    "FROM   system_.sys_tables_          WHERE table_type IN ('T','V')) t        ON (g.obj_id = t.table_id)        "
    "INNER JOIN        system_.sys_users_ u        ON (g.user_id = u.user_id)";
const std::string kForUserSql =
    std::string(kMaskHead) +
    "        INNER JOIN        system_.sys_users_ u2        ON (g.grantee_id = u2.user_id) WHERE  u2.user_name = "
    "UPPER (?) AND        u.user_name = UPPER (?) AND        t.table_name = UPPER (?)";
// The current user comes from USER_ID () here, so owner and table are markers 1 and 2; in the text
// for a named user they are 2 and 3, after the grantee.
const std::string kForCurrentSql =
    std::string(kMaskHead) +
    " WHERE  g.grantee_id = USER_ID () AND        u.user_name = UPPER (?) AND        t.table_name = UPPER (?)";

using AbTablePermissions = Scripted;

// The answers of a named user's grants; the owner and a user's name never need a query.
TEST_F(AbTablePermissions, NamedUsersGrantsAndTheOwner) {
  struct Case {
    const char* table;
    const char* user;
    const char* mask;  // the query's answer; null: no query
    int32_t expected;
    const char* sent;
  } cases[] = {
      {"OWNER2.ROADS", "VIEWER", nullptr, 0, "1=VIEWER;2=OWNER2;3=ROADS;"},
      {"OWNER2.ROADS", "VIEWER", "10", 10, "1=VIEWER;2=OWNER2;3=ROADS;"},
      // SYS is asked like anyone: its name alone grants nothing.
      {"OWNER2.ROADS", "SYS", "2", 2, "1=SYS;2=OWNER2;3=ROADS;"},
      {"VIEWER.ROADS", "VIEWER", nullptr, 30, ""},
  };
  open_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    // The table decides whether a query is expected, not the mask: the first case also has a null
    // mask, but its query runs and its NULL becomes 0. The owner of the table gets all four
    // rights, 2 + 4 + 8 + 16 = 30, with nothing sent.
    const bool asks = std::string(c.table) != "VIEWER.ROADS";
    if (asks) {
      odbc_.expect(kForUserSql.c_str());
      odbc_.binds({c.user, "OWNER2", "ROADS"});
      odbc_.column("MASK", SQL_INTEGER, 10, 0, true);
      odbc_.row({c.mask});
    }
    // The parameter log grows over the whole test, so its length before the call marks where this
    // case's part begins. Each statement ends its part with a newline, which is taken off before
    // comparing.
    const size_t before = odbc_.params_log().size();
    int32_t mask = -1;
    EXPECT_EQ(DB_table_get_user_permissions(inst_, abtest::W(c.user).c_str(), abtest::W(c.table).c_str(), &mask), 0);
    EXPECT_EQ(mask, c.expected);
    std::string sent = odbc_.params_log().substr(before);
    if (!sent.empty() && sent.back() == '\n') sent.pop_back();
    EXPECT_EQ(sent, c.sent);
  }
}

// Without a user, then with one, then without: each call prepares its own form again;
// the current user's global rights join the grants.
TEST_F(AbTablePermissions, EachFormIsPreparedForItsOwnCall) {
  open_ready();
  odbc_.expect(kGrantsSql);
  odbc_.row({"222"});
  odbc_.expect(kForCurrentSql.c_str());
  odbc_.binds({"OWNER2", "ROADS"});
  odbc_.column("MASK", SQL_INTEGER, 10, 0, true);
  odbc_.row({"2"});
  int32_t mask = -1;
  // Called directly and not through DB_table_get_permissions, which ends with
  // db_get_access_info_clear, so the state kept between calls can be checked further down.
  ASSERT_EQ(vyr::altibase::db_get_access_info_table(inst_, nullptr, u"OWNER2.ROADS", &mask), 0);
  // The global grant 222 gives 8 and the object grants give 2, joined to 10.
  EXPECT_EQ(mask, 10);
  odbc_.expect(kForUserSql.c_str());
  odbc_.binds({"VIEWER", "OWNER2", "ROADS"});
  odbc_.column("MASK", SQL_INTEGER, 10, 0, true);
  odbc_.row({"16"});
  // This function takes the table before the user; DB_table_get_user_permissions takes the user
  // first. Both are plain strings, so the compiler would not notice a swap.
  ASSERT_EQ(vyr::altibase::db_get_access_info_tableEx(inst_, u"OWNER2.ROADS", u"VIEWER", &mask), 0);
  EXPECT_EQ(mask, 16) << "a named user's answer has no global rights of the current user";
  odbc_.expect(kForCurrentSql.c_str());
  odbc_.binds({"OWNER2", "ROADS"});
  odbc_.column("MASK", SQL_INTEGER, 10, 0, true);
  odbc_.row({nullptr});
  ASSERT_EQ(vyr::altibase::db_get_access_info_table(inst_, nullptr, u"OWNER2.ROADS", &mask), 0);
  // The NULL answer adds nothing and the global 8 remains. No grants query is scripted for this
  // second call: the global rights were read once for the connection.
  EXPECT_EQ(mask, 8);
  EXPECT_EQ(vyr::altibase::db_access_query_is_initialized(inst_), 1);

  odbc_.expect(kForUserSql.c_str());
  odbc_.binds({"VIEWER", "OWNER2", "PARKS"});
  odbc_.fail("08S01", 0, "link down");
  EXPECT_EQ(DB_table_get_user_permissions(inst_, u"VIEWER", u"OWNER2.PARKS", &mask), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(vyr::altibase::db_access_query_is_initialized(inst_), 0) << "a failure drops the cached query";
  // The message must outlive the db_get_access_info_clear that DB_table_get_user_permissions runs
  // before it returns.
  EXPECT_EQ(N(inst_->common.xerr.message), "link down");
}

}  // namespace
