// The request brackets on the primary connection: a default bracket starts with nothing
// sent, its commit and rollback end the primary's unit of work outside a user
// transaction and leave it to the user's end inside one.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

class InformixTransactions : public ifxtest::ScriptedEngine {
 protected:
  std::string ended(const char* how) const { return std::string(how) + " " + std::to_string(first_) + ";"; }
  // Settings the instance keeps a pointer to: they outlive it.
  DB_SERVER_CONFIG config_{}, none_{};
};

TEST_F(InformixTransactions, TheDefaultBracketEndsThePrimarysWorkOutsideAUserTransactionOnly) {
  EXPECT_EQ(DB_trans_def_start(inst_), 0);
  EXPECT_EQ(odbc_.statements(), "") << "autocommit is off: the bracket is open already";
  EXPECT_EQ(odbc_.transactions(), "");
  EXPECT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), ended("commit"));
  odbc_.reset();
  EXPECT_EQ(DB_trans_def_start(inst_), 0);
  EXPECT_EQ(DB_trans_def_rollback(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), ended("rollback"));
  odbc_.reset();

  // Inside the user's transaction the brackets end nothing; the user's rollback does.
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  EXPECT_EQ(DB_trans_def_start(inst_), 0);
  EXPECT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(DB_trans_def_rollback(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), "");
  EXPECT_EQ(DB_trans_user_rollback(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), ended("rollback"));
  odbc_.reset();

  for (auto* f : {DB_trans_def_start, DB_trans_def_commit, DB_trans_def_rollback})
    EXPECT_EQ(f(nullptr), QO_INVALID_POINTER);
}

// An update, and a worker's write, starts by committing what the primary holds, unless
// the user's transaction is open: its work waits for the user's end.
TEST_F(InformixTransactions, AnUpdateCommitsThePrimaryFirstOutsideAUserTransactionOnly) {
  for (auto* start : {DB_trans_updt_start, DB_trans_defwr_start}) {
    EXPECT_EQ(start(inst_), 0);
    EXPECT_EQ(odbc_.statements(), "");
    EXPECT_EQ(odbc_.transactions(), ended("commit"));
    odbc_.reset();

    ASSERT_EQ(DB_trans_user_start(inst_), 0);
    EXPECT_EQ(start(inst_), 0);
    EXPECT_EQ(odbc_.transactions(), "") << "the user's work is not committed under it";
    EXPECT_EQ(DB_trans_user_commit(inst_), 0);
    EXPECT_EQ(odbc_.transactions(), ended("commit"));
    odbc_.reset();

    EXPECT_EQ(start(nullptr), QO_INVALID_POINTER);
  }
}

TEST_F(InformixTransactions, AnUpdateWhoseFirstCommitFailsSaysSo) {
  odbc_.fail_end_tran("HY000", -255, "Not in transaction.");
  EXPECT_EQ(DB_trans_updt_start(inst_), QO_DB_IO_ERROR);
  odbc_.discard();  // the failing end is the case: nothing else was scripted
}

// Each unit of editing work is committed at once outside a user transaction; inside one
// every interval's worth is (the count starting afresh with the user's transaction), and
// an interval of 0 commits nothing before the user's end. A failed commit says so.
TEST_F(InformixTransactions, AutomaticCommitsCountTheUsersOperations) {
  EXPECT_EQ(DB_trans_auto_commit_control(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), ended("commit"));
  odbc_.reset();
  struct Case {
    int32_t interval;
    int calls;
    std::string ends;
  } cases[] = {
      {3, 2, ""},
      {3, 3, ended("commit")},
      {3, 7, ended("commit") + ended("commit")},
      {0, 5, ""},
      {-1, 5, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.interval);
    SCOPED_TRACE(k.calls);
    ASSERT_EQ(DB_trans_set_autocommit(inst_, k.interval), 0);
    ASSERT_EQ(DB_trans_user_start(inst_), 0);
    for (int i = 0; i < k.calls; ++i) EXPECT_EQ(DB_trans_auto_commit_control(inst_), 0);
    EXPECT_EQ(odbc_.transactions(), k.ends);
    ASSERT_EQ(DB_trans_user_rollback(inst_), 0);
    odbc_.reset();
  }
  odbc_.fail_end_tran("HY000", -255, "Not in transaction.");
  EXPECT_EQ(DB_trans_auto_commit_control(inst_), QO_DB_IO_ERROR);
  odbc_.discard();
  EXPECT_EQ(DB_trans_auto_commit_control(nullptr), QO_INVALID_POINTER);
}

// The client's interval is kept for it to read back; nothing goes to the DBMS.
TEST_F(InformixTransactions, TheAutocommitIntervalIsKept) {
  int32_t interval = -1;
  EXPECT_EQ(DB_trans_get_autocommit(inst_, &interval), 0);
  EXPECT_EQ(interval, 0);
  EXPECT_EQ(DB_trans_set_autocommit(inst_, 25), 0);
  EXPECT_EQ(DB_trans_get_autocommit(inst_, &interval), 0);
  EXPECT_EQ(interval, 25);
  EXPECT_EQ(odbc_.statements(), "");
  EXPECT_EQ(odbc_.transactions(), "");
  EXPECT_EQ(DB_trans_set_autocommit(nullptr, 1), QO_INVALID_POINTER);
  EXPECT_EQ(DB_trans_get_autocommit(inst_, nullptr), QO_INVALID_POINTER);
}

// The server's AUTOCOMMIT is the connection's interval from the instance's set-up on;
// a server without one leaves the interval the connection has.
TEST_F(InformixTransactions, TheServersAutocommitIsTheConnectionsInterval) {
  config_.autocommit = 500;
  ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
  int32_t interval = -1;
  EXPECT_EQ(DB_trans_get_autocommit(inst_, &interval), 0);
  EXPECT_EQ(interval, 500);
  EXPECT_EQ(DB_trans_set_autocommit(inst_, 40), 0);
  ASSERT_EQ(DB_instance_init(inst_, &none_), 0);
  EXPECT_EQ(DB_trans_get_autocommit(inst_, &interval), 0);
  EXPECT_EQ(interval, 40);
  EXPECT_EQ(odbc_.statements(), "");
}

TEST_F(InformixTransactions, AnEndOnALostConnectionSaysSo) {
  odbc_.fail_end_tran("08S01", -25582, "Network connection is broken.");
  EXPECT_EQ(DB_trans_def_commit(inst_), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(DB_trans_def_rollback(inst_), QO_DB_CONNECTION_LOST);
  odbc_.discard();  // the failing ends are the case: nothing else was scripted
}

}  // namespace
