// DB2's transactions as the primary connection sees them: requests inside or outside a
// user transaction, the AUTOCOMMIT interval's commits, and nothing on the autonomous
// connection.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;
using Operation = std::function<int(DB_INSTANCE*)>;

// Plays transaction calls against a scripted DB2 and compares the commits and rollbacks it logs
// with the ones expected. Each test opens its own instance and sets primary_ first, because the
// log reader needs it to tell the primary connection's entries from others. Tests that compare log
// entries note the log's length beforehand, so that ends logged earlier stay out of the result.
// After each test the statements sent must pass the grammar and the script must report no faults.
struct TransCase {
  const char* name;
  bool user_transaction;  // opened before the operations
  int32_t interval;       // the AUTOCOMMIT interval
  std::vector<Operation> operations;
  // One letter for each end, in the order they are logged.
  const char* ends;       // the primary's transaction ends, "c" commit, "r" rollback
};

class Db2Transactions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scripted_db2().ok()) << scripted_db2().why();
    scripted_db2().reset();
    db2test::script_open(scripted_db2(), "EDITOR1");
    ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
  }
  void TearDown() override {
    // Closed before the checks, so that anything the close sends is checked as well.
    DB_instance_close(inst_);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  // The primary connection's ends since the mark, as "c" and "r"; any end on another
  // connection shows as "?".
  std::string ends_since(size_t mark) const {
    // The mark is an earlier length of the same log, so it can't lie past its end.
    const std::string log = scripted_db2().transactions().substr(mark);
    const std::string primary = std::to_string(primary_);
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
      // An entry reads like "commit 2;". With primary_ at 2, "commit 2;rollback 1;" gives "c?".
      // The whole number is compared, so connection 12 isn't taken for 1 or 2.
      const size_t semi = log.find(';', at);
      const std::string entry = log.substr(at, semi - at);
      const size_t space = entry.find(' ');
      const bool on_primary = entry.substr(space + 1) == primary;
      out += on_primary ? (entry[0] == 'c' ? "c" : "r") : "?";
      at = semi + 1;
    }
    return out;
  }
  DB_INSTANCE* inst_ = nullptr;
  int primary_ = 0;
};

TEST_F(Db2Transactions, EachOperationEndsThePrimarysTransactionAsItsStateSays) {
  // The primary is the connection opened just before the last one.
  primary_ = scripted_db2().last_connection() - 1;
  // At interval 3 four single operations count 1, 2, 3 and commit, and the fourth begins a new
  // count, hence one "c". A pair counts as two: the first reaches 2, the second passes 3 and
  // commits.
  const TransCase cases[] = {
      {"a request outside a user transaction commits", false, 0,
       {DB_trans_updt_start, DB_trans_updt_commit, DB_trans_def_start, DB_trans_def_commit}, "cccc"},
      {"a failed request outside one rolls back", false, 0, {DB_trans_updt_rollback, DB_trans_def_rollback}, "rr"},
      {"inside a user transaction requests leave the edits", true, 0,
       {DB_trans_updt_start, DB_trans_updt_commit, DB_trans_updt_rollback, DB_trans_def_commit}, ""},
      {"the user's commit ends it", true, 0, {DB_trans_user_commit}, "c"},
      {"the user's rollback ends it", true, 0, {DB_trans_user_rollback}, "r"},
      {"a commit without a user transaction still commits", false, 0, {DB_trans_user_commit}, "c"},
      {"interval 0 inside: no count, no commit", true, 0,
       {DB_trans_auto_commit_control, DB_trans_auto_commit_control, DB_trans_auto_commit_control}, ""},
      {"interval 0 outside: every operation commits", false, 0,
       {DB_trans_auto_commit_control, DB_trans_auto_commit_control}, "cc"},
      {"interval 3: the third operation commits", true, 3,
       {DB_trans_auto_commit_control, DB_trans_auto_commit_control, DB_trans_auto_commit_control,
        DB_trans_auto_commit_control},
       "c"},
      {"interval 3: the second pair commits", true, 3,
       {vyr::db2::db_trans_auto_commit_control_pair, vyr::db2::db_trans_auto_commit_control_pair}, "c"},
  };
  for (const TransCase& c : cases) {
    // Each case from a fresh state: no user transaction, the interval asked.
    ASSERT_EQ(DB_trans_user_commit(inst_), 0);
    ASSERT_EQ(DB_trans_set_autocommit(inst_, c.interval), 0);
    if (c.user_transaction) ASSERT_EQ(DB_trans_user_start(inst_), 0);
    // Taken after the setup calls, since both the user commit and the user start can end the
    // primary's transaction themselves.
    const size_t mark = scripted_db2().transactions().size();
    for (const Operation& op : c.operations) EXPECT_EQ(op(inst_), 0) << c.name;
    EXPECT_EQ(ends_since(mark), c.ends) << c.name;
  }
  // The last case left the interval at 3.
  int32_t interval = 0;
  ASSERT_EQ(DB_trans_get_autocommit(inst_, &interval), 0);
  EXPECT_EQ(interval, 3);
}

TEST_F(Db2Transactions, TheDueCountSaysWhenToCommitAndCommitsNothing) {
  primary_ = scripted_db2().last_connection() - 1;
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 1), 0);
  // At interval 1 every call is due. At interval 2 the first call answers 0 and the second 1.
  EXPECT_EQ(vyr::db2::db_trans_autocommit_due(inst_), 1);
  EXPECT_EQ(vyr::db2::db_trans_autocommit_due(inst_), 1);
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 2), 0);
  EXPECT_EQ(vyr::db2::db_trans_autocommit_due(inst_), 0);
  EXPECT_EQ(vyr::db2::db_trans_autocommit_due(inst_), 1);
  EXPECT_EQ(ends_since(mark), "");
}

TEST_F(Db2Transactions, AFailedCommitIsADbmsErrorAndTheUserTransactionStaysAsTold) {
  primary_ = scripted_db2().last_connection() - 1;
  // The start ends the running transaction before the user's own, so it meets the scripted
  // failure.
  scripted_db2().end_tran_fails_next(1, "40001", -911, "SQL0911N  deadlock");
  EXPECT_EQ(DB_trans_user_start(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(vyr::db2::db_trans_in_user_trans(inst_), 1) << "the failed start leaves the user transaction open";
  // Scripted again, because the start used up the first failure.
  scripted_db2().end_tran_fails_next(1, "40001", -911, "SQL0911N  deadlock");
  EXPECT_EQ(DB_trans_user_commit(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(vyr::db2::db_trans_in_user_trans(inst_), 0) << "the failed commit closes it";
}

}  // namespace
