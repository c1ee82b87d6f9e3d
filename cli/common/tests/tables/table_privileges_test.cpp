// The privilege arithmetic the CLI builds share: the lists GRANT and REVOKE write, the
// SELECT a grant of changes adds, and the SELECT a revoke keeps while other rights stay.
#include "vyr/cli/tables/table_privileges.h"

#include <gtest/gtest.h>

#include "vyr/errors.h"

namespace {

using namespace vyr::cli;

TEST(TablePrivileges, ListsAreWrittenInEachStatementsOrder) {
  EXPECT_EQ(db_privilege_list(kPrivAll, false), u"UPDATE, INSERT, DELETE, SELECT  ");
  EXPECT_EQ(db_privilege_list(kPrivAll, true), u"SELECT, UPDATE, INSERT, DELETE  ");
  EXPECT_EQ(db_privilege_list(kPrivInsert, false), u"INSERT  ");
  EXPECT_EQ(db_privilege_list(0, true), u"");
  EXPECT_EQ(db_privilege_bit(u"dElEtE"), kPrivDelete);
  EXPECT_EQ(db_privilege_bit(u"REFERENCES"), 0);
}

TEST(TablePrivileges, AGrantOfChangesAddsSelect) {
  EXPECT_EQ(db_grant_mask(kPrivUpdate), kPrivUpdate | kPrivSelect);
  EXPECT_EQ(db_grant_mask(kPrivDelete | kPrivInsert), kPrivDelete | kPrivInsert | kPrivSelect);
  EXPECT_EQ(db_grant_mask(kPrivSelect), kPrivSelect);
  EXPECT_EQ(db_grant_mask(0), 0);
}

// What the fake DBMS holds for the grantee, and what the revoke was asked to take.
int32_t g_held = 0;
int32_t g_revoked = -1;

TEST(TablePrivileges, ARevokeKeepsSelectWhileChangesStay) {
  const TableRevokePolicy policy{
      [](DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, int32_t* held) {
        *held = g_held;
        return 0;
      },
      [](DB_INSTANCE*, const VYRWCHAR*, int32_t mask, const VYRWCHAR*) {
        g_revoked = mask;
        return 0;
      }};
  struct Case {
    int32_t held, asked;
    int rc;
    int32_t revoked;  // -1: no revoke was run
  };
  const Case cases[] = {
      {kPrivSelect | kPrivUpdate, kPrivSelect, QO_NOTHING_TO_REVOKE, -1},
      {kPrivSelect | kPrivUpdate, kPrivSelect | kPrivUpdate, 0, kPrivSelect | kPrivUpdate},
      {kPrivSelect | kPrivUpdate | kPrivInsert, kPrivSelect | kPrivUpdate, 0, kPrivUpdate},
      {kPrivSelect, kPrivSelect, 0, kPrivSelect},
      {kPrivAll, 0, 0, -1},
  };
  auto* inst = reinterpret_cast<DB_INSTANCE*>(&g_held);
  for (const Case& c : cases) {
    g_held = c.held;
    g_revoked = -1;
    EXPECT_EQ(db_table_revoke_access(policy, inst, u"t", c.asked, u"u"), c.rc) << c.held << " " << c.asked;
    EXPECT_EQ(g_revoked, c.revoked) << c.held << " " << c.asked;
  }
  EXPECT_EQ(db_table_revoke_access(policy, inst, nullptr, kPrivSelect, u"u"), QO_INVALID_POINTER);
}

}  // namespace
