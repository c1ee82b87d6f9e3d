// The server's transaction exports on the primary connection under both isolation
// models, counted per connection, and the isolation levels each model allows.
#include <string>

#include "../mss_scripted.h"
#include "connection/mss_connect.h"
#include "connection/mss_errors.h"

namespace {

using msstest::Scripted;

using MssTrans = Scripted;

// Transaction calls as the driver saw them since the mark.
struct Calls {
  int commits, rollbacks, autocommit_on, autocommit_off;
};

class Counter {
 public:
  explicit Counter(vyr::odbc::ScriptedOdbc& odbc) : odbc_(odbc), start_(odbc.counts()) {}
  Calls since() const {
    vyr::odbc::ScriptedCounts now = odbc_.counts();
    return {now.commits - start_.commits, now.rollbacks - start_.rollbacks, now.autocommit_on - start_.autocommit_on,
            now.autocommit_off - start_.autocommit_off};
  }

 private:
  vyr::odbc::ScriptedOdbc& odbc_;
  vyr::odbc::ScriptedCounts start_;
};

void expect_calls(const Calls& got, const Calls& want, const char* what) {
  EXPECT_EQ(got.commits, want.commits) << what;
  EXPECT_EQ(got.rollbacks, want.rollbacks) << what;
  EXPECT_EQ(got.autocommit_on, want.autocommit_on) << what;
  EXPECT_EQ(got.autocommit_off, want.autocommit_off) << what;
}

// Model 2 (the default): the primary connection never leaves its transaction; a commit
// (the back-end's own too) starts the next one, a rollback stays in one, and nothing
// touches autocommit.
TEST_F(MssTrans, ModelTwoStaysInATransaction) {
  open_ready();
  ASSERT_EQ(inst_->isolation_model, 2);
  struct Step {
    const char* what;
    int (*call)(DB_INSTANCE*);
    Calls calls;
  };
  const Step steps[] = {
      {"update start", DB_trans_updt_start, {1, 0, 0, 0}},
      {"update commit", DB_trans_updt_commit, {1, 0, 0, 0}},
      {"update rollback", DB_trans_updt_rollback, {0, 1, 0, 0}},
      {"definition start", DB_trans_def_start, {1, 0, 0, 0}},
      {"definition commit", DB_trans_def_commit, {1, 0, 0, 0}},
      {"definition rollback", DB_trans_def_rollback, {0, 1, 0, 0}},
      // The back-end's own writes (a raster column's catalogue row) commit on their own:
      // the next transaction is open at once, or the user's would run in autocommit and
      // its rollback take back nothing.
      {"a write's own commit", vyr::sqlserver::db_trans_commit, {1, 0, 0, 0}},
      {"user start", DB_trans_user_start, {1, 0, 0, 0}},
      {"update rollback inside", DB_trans_updt_rollback, {0, 0, 0, 0}},
      {"update commit inside", DB_trans_updt_commit, {0, 0, 0, 0}},
      {"user commit", DB_trans_user_commit, {1, 0, 0, 0}},
      {"user start again", DB_trans_user_start, {1, 0, 0, 0}},
      {"user rollback", DB_trans_user_rollback, {0, 1, 0, 0}},
  };
  for (const Step& s : steps) {
    Counter c(odbc_);
    ASSERT_EQ(s.call(inst_), 0) << s.what;
    expect_calls(c.since(), s.calls, s.what);
    EXPECT_EQ(inst_->trans_active, 1) << s.what;
  }
  EXPECT_NE(odbc_.session().find("autocommit=0;"), std::string::npos) << odbc_.session();
}

// Model 1 (ISOLATION_LEVEL READ_COMMITTED): autocommit between transactions, a commit or
// a rollback returns to it.
TEST_F(MssTrans, ModelOneReturnsToAutocommit) {
  write_config("# isolation\nISOLATION_LEVEL = READ_COMMITTED\nDISABLE_SCHEMA_LOCK=1\n");
  open_ready();
  ASSERT_EQ(inst_->isolation_model, 1);
  EXPECT_EQ(inst_->schema_lock_disabled, 1);
  EXPECT_EQ(inst_->trans_active, 0);
  EXPECT_EQ(inst_->default_cursor_limit, 0);
  EXPECT_NE(odbc_.session().find("autocommit=1;"), std::string::npos) << odbc_.session();
  struct Step {
    const char* what;
    int (*call)(DB_INSTANCE*);
    Calls calls;
    int32_t open_after;
  };
  const Step steps[] = {
      {"update start", DB_trans_updt_start, {1, 0, 0, 1}, 1},
      {"update commit", DB_trans_updt_commit, {1, 0, 1, 0}, 0},
      {"commit with none open", DB_trans_updt_commit, {0, 0, 0, 0}, 0},
      {"definition start", DB_trans_def_start, {1, 0, 0, 1}, 1},
      {"definition rollback", DB_trans_def_rollback, {0, 1, 1, 0}, 0},
      {"user start", DB_trans_user_start, {1, 0, 0, 1}, 1},
      {"user commit", DB_trans_user_commit, {1, 0, 1, 0}, 0},
  };
  for (const Step& s : steps) {
    Counter c(odbc_);
    ASSERT_EQ(s.call(inst_), 0) << s.what;
    expect_calls(c.since(), s.calls, s.what);
    EXPECT_EQ(inst_->trans_active, s.open_after) << s.what;
  }
  int32_t value = 0;
  EXPECT_EQ(DB_get_kwxconfig_property(inst_, u"read_committed", &value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(DB_get_kwxconfig_property(inst_, u"DISABLE_SCHEMA_LOCK", &value), 1);
  EXPECT_NE(DB_get_kwxconfig_property(inst_, u"OTHER", &value), 0);
}

// AUTOCOMMIT 3 inside a user transaction: a commit on every third operation, the user
// transaction going on; its commit takes the rest and resets the count.
TEST_F(MssTrans, AutocommitIntervalInsideAUserTransaction) {
  open_ready();
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 3), 0);
  int32_t interval = 0;
  EXPECT_EQ(DB_trans_get_autocommit(inst_, &interval), 0);
  EXPECT_EQ(interval, 3);
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  for (int call = 1; call <= 9; ++call) {
    Counter c(odbc_);
    ASSERT_EQ(DB_trans_auto_commit_control(inst_), 0);
    EXPECT_EQ(c.since().commits, call % 3 == 0 ? 1 : 0) << "call " << call;
    EXPECT_EQ(inst_->user_trans_active, 1);
  }
  ASSERT_EQ(DB_trans_auto_commit_control(inst_), 0);
  EXPECT_EQ(inst_->autocommit_count, 1);
  Counter c(odbc_);
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);
  EXPECT_EQ(c.since().commits, 1);
  EXPECT_EQ(inst_->autocommit_count, 0);
}

// A call standing for two operations reaches the interval in half the calls; the bare
// count answers when it is due, and never without an interval.
TEST_F(MssTrans, TwoOperationCallsAndTheDueCount) {
  open_ready();
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 4), 0);
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  EXPECT_EQ(vyr::sqlserver::db_trans_in_user_transaction(inst_), 1);
  for (int call = 1; call <= 4; ++call) {
    Counter c(odbc_);
    ASSERT_EQ(vyr::sqlserver::db_trans_auto_commit_two_ops(inst_), 0);
    EXPECT_EQ(c.since().commits, call % 2 == 0 ? 1 : 0) << "call " << call;
  }
  std::string due;
  for (int call = 1; call <= 8; ++call) due += std::to_string(vyr::sqlserver::db_trans_autocommit_due(inst_));
  EXPECT_EQ(due, "00010001");
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);
  EXPECT_EQ(vyr::sqlserver::db_trans_in_user_transaction(inst_), 0);
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 0), 0);
  EXPECT_EQ(vyr::sqlserver::db_trans_autocommit_due(inst_), 0);
  // outside a user transaction every call ends the unit of work
  Counter c(odbc_);
  ASSERT_EQ(vyr::sqlserver::db_trans_auto_commit_two_ops(inst_), 0);
  EXPECT_EQ(c.since().commits, 1);
}

// Model 1: a rollback of work clears the keep flag, so the connection goes back to
// autocommit even after an update transaction's start.
TEST_F(MssTrans, RollbackOfWorkLeavesTheTransaction) {
  write_config("ISOLATION_LEVEL=READ_COMMITTED\n");
  open_ready();
  ASSERT_EQ(DB_trans_updt_start(inst_), 0);
  ASSERT_EQ(inst_->trans_keep, 1);
  Counter c(odbc_);
  ASSERT_EQ(vyr::sqlserver::db_trans_rollback_work(inst_), 0);
  expect_calls(c.since(), {0, 1, 1, 0}, "rollback of work");
  EXPECT_EQ(inst_->trans_keep, 0);
  EXPECT_EQ(inst_->trans_active, 0);
}

// Leaving compress mode removes the lineage rows and change stamps of lineages no state
// names, each delete committed on its own; a failing one is skipped, never reported.
TEST_F(MssTrans, LeavingCompressModeDropsOrphanLineages) {
  open_ready();
  {
    Counter c(odbc_);
    EXPECT_EQ(DB_trans_set_compress_mode(inst_, 1), 0);
    expect_calls(c.since(), {0, 0, 0, 0}, "compress mode on");
  }
  odbc_.expect(
      "DELETE FROM gisdb.vyr.VYR_state_lineages WITH (SERIALIZABLE) WHERE lineage_name NOT IN      (SELECT "
      "lineage_name FROM gisdb.vyr.VYR_states)");
  odbc_.fail("40001", 1205, "Transaction was deadlocked");
  odbc_.expect(
      "DELETE FROM gisdb.vyr.VYR_lineages_modified WITH (SERIALIZABLE) WHERE lineage_name NOT IN      (SELECT "
      "lineage_name FROM gisdb.vyr.VYR_states) AND lineage_name >= 0");
  Counter c(odbc_);
  EXPECT_EQ(DB_trans_set_compress_mode(inst_, 0), 0);
  EXPECT_EQ(c.since().commits, 1);
}

// Transactions are counted per connection.
TEST_F(MssTrans, CountedPerConnection) {
  open_ready();
  const int32_t starts = inst_->trans_starts, commits = inst_->trans_commits, rollbacks = inst_->trans_rollbacks;
  ASSERT_EQ(DB_trans_updt_commit(inst_), 0);
  ASSERT_EQ(DB_trans_updt_rollback(inst_), 0);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(inst_->trans_starts - starts, 2);
  EXPECT_EQ(inst_->trans_commits - commits, 2);
  EXPECT_EQ(inst_->trans_rollbacks - rollbacks, 1);
}

// The end of a deferred definition commit is not this DBMS's: it is refused and the
// transaction stays as it was, nothing committed or rolled back.
TEST_F(MssTrans, TheDefinitionCommitEndIsRefusedAndTouchesNothing) {
  open_ready();
  ASSERT_EQ(DB_trans_def_start(inst_), 0);
  Counter c(odbc_);
  EXPECT_EQ(DB_trans_def_commit_end(inst_), QO_FUNCTION_NOT_SUPPORTED);
  expect_calls(c.since(), {0, 0, 0, 0}, "definition commit end");
  EXPECT_EQ(inst_->trans_active, 1);
}

// A failed commit is the caller's answer, with the driver's diagnostic.
TEST_F(MssTrans, FailedCommitIsReported) {
  open_ready();
  odbc_.fail_end_tran("40001", 1205, "Transaction was deadlocked");
  EXPECT_EQ(DB_trans_updt_commit(inst_), vyr::sqlserver::kDeadlockCode);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1205);
  odbc_.reset();  // the close commits once more
}

TEST_F(MssTrans, IsolationLevelsOfEachModel) {
  {
    open_ready();
    int32_t allowed = -1;
    struct Case {
      int32_t level;
      int32_t allowed;
      int set_rc;
    };
    for (const Case& c : {Case{1, 0, QO_REDUCED_BUILD}, Case{2, 1, 0}, Case{3, 0, QO_REDUCED_BUILD}}) {
      EXPECT_EQ(DB_instance_is_isolation_allowed(inst_, c.level, &allowed), 0);
      EXPECT_EQ(allowed, c.allowed) << c.level;
      EXPECT_EQ(DB_instance_set_isolation_level(inst_, c.level), c.set_rc) << c.level;
    }
    close();
  }
  {
    odbc_.reset();
    write_config("ISOLATION_LEVEL=READ_COMMITTED\n");
    open_ready();
    // snapshot isolation off in the database: level 3 is refused, and asked once only
    odbc_.expect("SELECT CAST(snapshot_isolation_state AS INTEGER) from sys.databases where name = 'gisdb'");
    odbc_.row({"0"});
    int32_t allowed = -1;
    EXPECT_EQ(DB_instance_set_isolation_level(inst_, 3), QO_REDUCED_BUILD);
    EXPECT_EQ(DB_instance_is_isolation_allowed(inst_, 3, &allowed), 0);
    EXPECT_EQ(allowed, 0);
    // level 1 to 2: the open transaction is committed before the level changes
    ASSERT_EQ(DB_instance_set_isolation_level(inst_, 2), 0);
    Counter c(odbc_);
    ASSERT_EQ(DB_trans_updt_start(inst_), 0);
    EXPECT_EQ(inst_->current_level, 2);
    EXPECT_NE(odbc_.connect_attrs().rfind("108=1;"), std::string::npos) << odbc_.connect_attrs();
    int32_t level = 0;
    EXPECT_EQ(DB_instance_get_current_isolation_level(inst_, &level), 0);
    EXPECT_EQ(level, 2);
  }
}

}  // namespace
