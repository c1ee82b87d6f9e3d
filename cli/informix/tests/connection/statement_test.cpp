// Statements on a statement of their own: the commit kinds on the connection that ran
// them, Informix's rules for their failures, the silent prepare of a missing table and
// the instance lock that leaves a failure's transaction to the caller.
#include <string>

#include <gtest/gtest.h>

#include "connection/ifx_param_groups.h"
#include "connection/ifx_statement.h"
#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_execute_ddlsql;
using vyr::informix::db_execute_ddlsql_secondary;

// Each test starts with an open instance: `first_` is its primary connection and `first_ + 1` its
// secondary. Expectations queued on `odbc_` must be used up or dropped by the end, or the base's
// TearDown reports them.
class InformixStatement : public ifxtest::Scripted {
 protected:
  // The base goes first, since opening the instance needs the log it creates.
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  // The scripted driver's record of one commit on connection `n`. Records are joined in order, so
  // commits on 1 and then 2 would read "commit 1;commit 2;".
  std::string commit_on(int n) { return "commit " + std::to_string(n) + ";"; }
};

TEST_F(InformixStatement, FailuresMapByInformixsRules) {
  struct Case {
    const char* sqlstate;
    int native;
    int code;
  };
  // S0022 is the ODBC 2 spelling of 42S22; the code must be the same for either.
  const Case cases[] = {
      {"S0022", -217, QO_COLUMN_NOEXIST},     {"HY000", -268, -268}, {"HY000", -674, -674},
      {"HY000", -25580, QO_DB_CONNECTION_LOST}, {"HY000", -1, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    // The failure attaches to the statement expected last, so the two calls keep this order.
    odbc_.expect("DROP TABLE t1");
    odbc_.fail(c.sqlstate, c.native, "refused");
    // Commit kind 1 would commit on success, which gives the empty transaction record checked
    // after the loop its meaning.
    EXPECT_EQ(db_execute_ddlsql(inst_, u"DROP TABLE t1", false, 1), c.code) << c.sqlstate << " " << c.native;
  }
  // A failure commits nothing.
  EXPECT_EQ(odbc_.transactions(), "");
  EXPECT_NE(log_text().find("db_execute_ddlsql SQL Stmt: <DROP TABLE t1>"), std::string::npos);
}

// Three things must agree: the call answers 0, the log keeps a warning, and the instance's
// extended error stays clear, so a caller that looks there sees no failure either.
TEST_F(InformixStatement, AMissingTriggerIsNoFailureAndItsWarningIsLogged) {
  odbc_.expect("DROP TRIGGER t1_ins");
  odbc_.fail("HY000", -634, "Object does not exist.");
  EXPECT_EQ(db_execute_ddlsql(inst_, u"DROP TRIGGER t1_ins", false, 2), 0);
  EXPECT_NE(log_text().find("Warning: The trigger does not exist"), std::string::npos);
  EXPECT_EQ(inst_->common.xerr.code, 0);
}

// The returned code and the recorded one differ: the caller gets QO_OBJECT_EXISTS from state
// 23000, while the extended error holds the general QO_DB_IO_ERROR with the native -268 beside it.
TEST_F(InformixStatement, TheRecordedFailureIsTheExtendedError) {
  odbc_.expect("INSERT INTO t1 VALUES (1)");
  odbc_.fail("23000", -268, "Unique constraint (editor1.u1) violated.");
  EXPECT_EQ(db_execute_ddlsql(inst_, u"INSERT INTO t1 VALUES (1)", true, 2), QO_OBJECT_EXISTS);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -268);
}

// Kinds 1 and 3 commit on the connection that ran the statement and kind 2 does not. The
// transaction record grows through the test, so each check compares everything since the open.
TEST_F(InformixStatement, CommitKindsEndTheTransactionOfTheConnectionThatRan) {
  // An update that touches no row still commits, and answers 100.
  odbc_.expect("UPDATE t1 SET a = 1 WHERE b = 2");
  odbc_.on_connection(first_);
  // The driver answers SQL_NO_DATA, whose value, 100, comes back to the caller as it is.
  odbc_.no_data();
  EXPECT_EQ(db_execute_ddlsql(inst_, u"UPDATE t1 SET a = 1 WHERE b = 2", false, 1), 100);
  EXPECT_EQ(odbc_.transactions(), commit_on(first_));
  // Kind 2 leaves the transaction open.
  odbc_.expect("DELETE FROM t1");
  odbc_.row_count(3);
  EXPECT_EQ(db_execute_ddlsql(inst_, u"DELETE FROM t1", false, 2), 0);
  EXPECT_EQ(inst_->rows_affected, 3);
  // Still the one commit of the update before: the delete added none.
  EXPECT_EQ(odbc_.transactions(), commit_on(first_));
  // The secondary's twin commits the secondary.
  odbc_.expect("UPDATE vyr.layers SET minx = 0");
  odbc_.on_connection(first_ + 1);
  EXPECT_EQ(db_execute_ddlsql_secondary(inst_, u"UPDATE vyr.layers SET minx = 0", false, 3), 0);
  EXPECT_EQ(odbc_.transactions(), commit_on(first_) + commit_on(first_ + 1));
}

// The name is looked for in the whole log, so neither the statement nor the driver's message may
// be written there. The syntax error that follows shows that other prepare failures are logged.
TEST_F(InformixStatement, AMissingTableAtPrepareIsSilent) {
  vyr::odbc::CliCursor cursor;
  odbc_.expect("SELECT a FROM no_such_table");
  odbc_.fail_prepare("S0002", -206, "The specified table (no_such_table) is not in the database.");
  EXPECT_EQ(vyr::informix::db_cli_prepare_stmt(inst_, &cursor, u"SELECT a FROM no_such_table"), QO_TABLE_NOEXIST);
  EXPECT_EQ(log_text().find("no_such_table"), std::string::npos);
  // The second prepare gets a cursor of its own and owes nothing to the failed one.
  vyr::odbc::CliCursor other;
  odbc_.expect("SELECT a FROM t1 WHERE");
  odbc_.fail_prepare("42000", -201, "A syntax error has occurred.");
  EXPECT_EQ(vyr::informix::db_cli_prepare_stmt(inst_, &other, u"SELECT a FROM t1 WHERE"), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_cli_prepare_stmt"), std::string::npos);
}

TEST_F(InformixStatement, TheInstanceLockLeavesTheTransactionToTheCaller) {
  constexpr const char* kLock = "LOCK TABLE VERSION IN SHARE MODE";
  struct Case {
    const char* name;
    // Scripts the outcome of the lock statement already expected; the lambdas capture nothing, so
    // they convert to plain function pointers.
    void (*answer)(vyr::odbc::ScriptedOdbc&);
    int code;
  };
  const Case cases[] = {
      {"locked", [](vyr::odbc::ScriptedOdbc&) {}, 0},
      {"no row", [](vyr::odbc::ScriptedOdbc& o) { o.no_data(); }, QO_FAILURE},
      {"no release table", [](vyr::odbc::ScriptedOdbc& o) { o.fail("S0002", -206, "not in the database"); },
       QO_FAILURE},
      {"another failure", [](vyr::odbc::ScriptedOdbc& o) { o.fail("HY000", -289, "Cannot lock table"); },
       QO_DB_IO_ERROR},
  };
  // A missing row and a missing release table both come out as QO_FAILURE; a lock that cannot be
  // had is QO_DB_IO_ERROR.
  for (const Case& c : cases) {
    odbc_.expect(kLock);
    odbc_.on_connection(first_);
    c.answer(odbc_);
    EXPECT_EQ(DB_instance_lock(inst_), c.code) << c.name;
  }
  // Checked after all the cases, so it covers the successful lock as well as the three failures.
  EXPECT_EQ(odbc_.transactions(), "") << "neither the lock nor its failures end the user's transaction";
}

TEST_F(InformixStatement, RecordedGroupsGoToTheMarkersInTheirOrder) {
  using namespace vyr::informix;
  // Both groups are recorded under the same key, 3, and the order of the two adds is the order of
  // the markers: the lineage group fills the first two, the data id the third.
  ParamLists lists;
  lists.add(3, kLineageA);
  lists.add(3, kLogfileDataId);
  ParamGroupSource source;
  // Too large for 32 bits, so a value narrowed on its way to the BIGINT marker would not arrive as
  // 5000000000.
  source.lineage[0][0] = 5000000000;
  source.lineage[0][1] = 7;
  const int32_t data_id = 42;
  // The source holds a pointer, so `data_id` has to live until the values are collected.
  source.logfile_data_id = &data_id;
  // ODBC numbers its markers from 1.
  int16_t number = 1;
  std::vector<BoundParam> values;
  ASSERT_EQ(db_param_groups_values(lists.find(3), source, &number, &values), 0);
  constexpr char16_t kSql[] = u"SELECT objectid FROM ann.a7 WHERE lineage_id = ? AND state_id <= ? AND d = ?";
  odbc_.expect("SELECT objectid FROM ann.a7 WHERE lineage_id = ? AND state_id <= ? AND d = ?");
  odbc_.describe_param(SQL_BIGINT, 19, 0);
  odbc_.describe_param(SQL_BIGINT, 19, 0);
  odbc_.describe_param(SQL_INTEGER, 10, 0);
  odbc_.binds({"5000000000", "7", "42"});
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  vyr::odbc::CliCursor cursor;
  ASSERT_EQ(cursor.prepare(inst_, nullptr, kSql, vyr::odbc::kCursorPrimary), 0);
  // Binding comes after the prepare, as the markers belong to the prepared statement.
  ASSERT_EQ(db_bind_param_groups(&cursor, values), 0);
  EXPECT_EQ(cursor.executeQuery(), 0);
}

// A prepared statement on the cursor's raw calls with one INTEGER marker bound to an
// array of `sets` values.
struct RawInsert {
  // ODBC reads bound parameters at execution, not when they are bound, so the vectors sit beside
  // the statement and must not be resized in between.
  vyr::odbc::CliCursor statement;
  std::vector<int32_t> values;
  std::vector<SQLLEN> indicators;
};

TEST_F(InformixStatement, ArrayKindsRunTheirSetsInOneExecution) {
  using vyr::informix::db_odbc_execute_stmt;
  constexpr char16_t kSql[] = u"INSERT INTO t1 (a) VALUES (?)";
  struct Case {
    uint64_t sets;
    bool runs;
    // The statement attributes the execution is to set, as number=value pairs; with 100 sets the
    // last value is the set count, and a single set needs none.
    const char* attributes;
  };
  const Case cases[] = {
      {0, false, ""},
      {1, true, ""},
      {100, true, "2255=1;22=100;"},
  };
  for (const Case& c : cases) {
    RawInsert raw;
    // One element even for no sets, so that the bind still has a real address to take.
    raw.values.assign(c.sets ? c.sets : 1, 0);
    // An indicator of 0 is not SQL_NULL_DATA, so every value goes out as a number and not as null.
    raw.indicators.assign(raw.values.size(), 0);
    for (size_t i = 0; i < raw.values.size(); ++i) raw.values[i] = int32_t(i) + 1;
    odbc_.expect("INSERT INTO t1 (a) VALUES (?)");
    // One list of values for each set: 100 sets expect "1" to "100", all within a single
    // execution.
    if (c.runs)
      for (size_t i = 0; i < raw.values.size(); ++i) odbc_.binds({std::to_string(i + 1)});
    ASSERT_TRUE(SQL_SUCCEEDED(raw.statement.allocateOn(inst_, inst_->primary)));
    ASSERT_TRUE(SQL_SUCCEEDED(raw.statement.prepareStatementText(kSql)));
    ASSERT_TRUE(SQL_SUCCEEDED(raw.statement.bindParameterTo(1, SQL_C_SLONG, SQL_INTEGER, 10, 0, raw.values.data(),
                                                             sizeof(int32_t), raw.indicators.data())));
    (void)odbc_.take_stmt_attrs();
    // Counted as a difference, because the open and the earlier cases have executed statements
    // too.
    const int before = odbc_.counts().executes;
    // No sets is a success that never reaches the driver.
    EXPECT_EQ(db_odbc_execute_stmt(inst_, &raw.statement, true, c.sets, nullptr, vyr::informix::kParamArray), 0)
        << c.sets;
    EXPECT_EQ(odbc_.take_stmt_attrs(), c.attributes) << c.sets;
    EXPECT_EQ(odbc_.counts().executes - before, c.runs ? 1 : 0) << c.sets;
    if (!c.runs) {
      // The expectation is left unused on purpose: nothing ran.
      odbc_.discard();
    } else {
      // One commit for the whole array, not one for each set.
      EXPECT_EQ(odbc_.transactions(), commit_on(first_)) << c.sets;
      // Clears the record, so the next case again sees only its own commit.
      odbc_.reset();
    }
  }
}

TEST_F(InformixStatement, AFetchingKindWithNoRowIsNoError) {
  vyr::odbc::CliCursor raw;
  odbc_.expect("SELECT a FROM t1 WHERE a > 5");
  // A column is described but no row is scripted, so the result is empty.
  odbc_.column("a", SQL_INTEGER, 10, 0, false);
  ASSERT_TRUE(SQL_SUCCEEDED(raw.allocateOn(inst_, inst_->primary)));
  ASSERT_TRUE(SQL_SUCCEEDED(raw.prepareStatementText(u"SELECT a FROM t1 WHERE a > 5")));
  int32_t a = 0;
  SQLLEN ind = 0;
  // Bound before the execution, because this kind fetches within the same call.
  ASSERT_TRUE(SQL_SUCCEEDED(raw.bindColumnTo(1, SQL_C_SLONG, &a, sizeof a, &ind)));
  // Starts at 9 so that the 0 checked below must have been written by the call.
  SQLULEN fetched = 9;
  EXPECT_EQ(vyr::informix::db_odbc_execute_stmt(inst_, &raw, true, 1, &fetched, vyr::informix::kFetchAfter),
            vyr::informix::kNoRowFetched);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(inst_->common.xerr.code, 0) << "no row is not recorded as an error";
  // Finding no row still ends the transaction.
  EXPECT_EQ(odbc_.transactions(), commit_on(first_));
}

// A raw statement's failed execution by the state the driver manager hands on.
TEST_F(InformixStatement, ARawStatementsFailureIsReadByItsState) {
  struct Case {
    const char* sqlstate;
    int32_t native;
    int code;
  } cases[] = {
      {"42000", -201, QO_SQL_SYNTAX_ERROR}, {"42S22", -217, QO_COLUMN_NOEXIST}, {"42S02", -206, QO_TABLE_NOEXIST},
      {"42S01", -310, QO_OBJECT_EXISTS},    {"42S11", -316, QO_INDEX_EXISTS},   {"HY000", -999, QO_DB_IO_ERROR},
      {"37000", -201, QO_SQL_SYNTAX_ERROR},  // an ODBC 2 state, renamed on its way
  };
  for (const Case& c : cases) {
    // Names the state in every failure of the round, the ASSERT lines included.
    SCOPED_TRACE(c.sqlstate);
    vyr::odbc::CliCursor raw;
    odbc_.expect("DELETE FROM t1 WHERE a > 5");
    odbc_.fail(c.sqlstate, c.native, "refused");
    ASSERT_TRUE(SQL_SUCCEEDED(raw.allocateOn(inst_, inst_->primary)));
    ASSERT_TRUE(SQL_SUCCEEDED(raw.prepareStatementText(u"DELETE FROM t1 WHERE a > 5")));
    EXPECT_EQ(vyr::informix::db_odbc_execute_stmt(inst_, &raw, true, 1, nullptr, vyr::informix::kParamArray), c.code);
    // Each round starts from an empty script and a fresh statement.
    odbc_.reset();
  }
}

}  // namespace
