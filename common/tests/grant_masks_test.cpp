// The grant and revoke arithmetic of a table and the tables behind it, as tables of cases.
#include <gtest/gtest.h>

#include "vyr/common/grant_masks.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

using vyr::common::GrantMasks;

constexpr int32_t S = QO_PRIV_SELECT, U = QO_PRIV_UPDATE, I = QO_PRIV_INSERT, D = QO_PRIV_DELETE;

// SELECT joins every non-empty grant, and only UPDATE widens storage beyond business: asking U
// gives S | U on the table and all four behind it.
TEST(GrantMasks, AGrantWidensForReadingAndForTheTablesBehind) {
  struct Case {
    int32_t asked, business, storage;
  } cases[] = {
      {0, 0, 0},           {S, S, S},
      {U, S | U, S | U | I | D},  // an update of a row inserts and deletes rows behind it
      {I, S | I, S | I},   {D, S | D, S | D},
      {S | I | D, S | I | D, S | I | D},
  };
  for (const Case& c : cases) {
    const GrantMasks m = vyr::common::db_grant_masks(c.asked);
    EXPECT_EQ(m.business, c.business) << c.asked;
    EXPECT_EQ(m.storage, c.storage) << c.asked;
  }
}

TEST(GrantMasks, ARevokeKeepsWhatRemainingPrivilegesNeed) {
  struct Case {
    const char* what;
    int32_t asked, held;
    int rc;
    int32_t business, storage;
  } cases[] = {
      {"nothing asked", 0, S | U, 0, 0, 0},
      {"SELECT while UPDATE stays: nothing", S, S | U, QO_NOTHING_TO_REVOKE, 0, 0},
      {"SELECT alone", S, S, 0, S, S},
      {"SELECT with all the others", S | U | I | D, S | U | I | D, 0, S | U | I | D, S | U | I | D},
      {"UPDATE takes the INSERT and DELETE behind", U, S | U, 0, U, U | I | D},
      {"UPDATE from a user holding INSERT leaves INSERT", U, S | U | I, 0, U, U | D},
      {"INSERT while UPDATE stays keeps it behind", I, S | U | I, 0, I, 0},
      {"DELETE without UPDATE", D, S | D, 0, D, D},
      {"SELECT and UPDATE while INSERT stays", S | U, S | U | I, 0, U, U | D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both masks start at a value no case expects, so the zeros show that db_revoke_masks writes
    // them even when it answers QO_NOTHING_TO_REVOKE.
    GrantMasks m{7, 7};
    EXPECT_EQ(vyr::common::db_revoke_masks(c.asked, c.held, &m), c.rc);
    EXPECT_EQ(m.business, c.business);
    EXPECT_EQ(m.storage, c.storage);
  }
}

}  // namespace
