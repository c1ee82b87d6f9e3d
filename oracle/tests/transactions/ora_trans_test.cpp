// The transaction state machine over the scripted client: each step's answer and the
// transaction ends the DBMS saw, inside and outside a user transaction, with the
// autocommit interval, and failed ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "session/ora_connect.h"
#include "stream/ora_session_trace.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/oci/scripted.h"
// The grammar check of every statement the program sends.
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;
using vyr::oci::ScriptedOci;

// The hook is a plain function pointer and counts here, outside the fixture. The count outlives a
// test, so SetUp and the cases that check it start it again from zero.
int forgets = 0;
void forget(void*) { ++forgets; }

// Each test gets its own connected instance over a scripted client. A test lists the answers it
// wants with expect, fail or end_fails_next, makes the call, and then reads back the transaction
// ends and statements the script recorded.
class OraTransTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.discard();
    DB_OCI_ERROR err{};
    ASSERT_EQ(db_connect(&err, &inst, u"vyr", u"pw@orcl", false), 0);
    inst.common.hooks.modified_tables_forget_hook = &forget;
    forgets = 0;
    // The script writes each end with the number of the session it came from, so the number is
    // read once the connection exists.
    n = std::to_string(script.last_session());
  }
  void TearDown() override {
    db_disconnect(&inst);
    script.reset();
  }
  // Builds the text that script.transactions() is compared with: for session 4, {"commit",
  // "rollback"} gives "commit 4;rollback 4;".
  std::string ends(const std::vector<const char*>& kinds) {
    std::string s;
    for (const char* k : kinds) s += std::string(k) + " " + n + ";";
    return s;
  }
  ScriptedOci script;
  DB_INSTANCE inst;
  std::string n;
};

// One row of an ordered scenario. The rows run on the same instance, so a row's expected end
// depends on the rows before it.
struct Step {
  const char* what;
  std::function<int(DB_INSTANCE*)> call;
  int rc;
  const char* end;  // the transaction end the step makes, null for none
};

// These give the calls the one-argument form that the tables below hold as function pointers.
int user_start(DB_INSTANCE* i) { return DB_trans_user_start(i); }
int user_commit(DB_INSTANCE* i) { return DB_trans_user_commit(i); }
int user_rollback(DB_INSTANCE* i) { return DB_trans_user_rollback(i); }
int control(DB_INSTANCE* i) { return DB_trans_auto_commit_control(i); }

TEST_F(OraTransTest, InternalEndsAreNoOpsInsideAUserTransaction) {
  // The order matters: the first "user start" opens the transaction that turns the five rows after
  // it into no-ops, and "user commit" closes it, so the second "user start" has earlier work to
  // commit again.
  const std::vector<Step> steps = {
      {"update start outside", DB_trans_updt_start, 0, "commit"},
      {"update commit outside", DB_trans_updt_commit, 0, "commit"},
      {"update rollback outside", DB_trans_updt_rollback, 0, "rollback"},
      {"definition start", DB_trans_def_start, 0, "commit"},
      {"definition-write start", DB_trans_defwr_start, 0, "commit"},
      {"definition commit", DB_trans_def_commit, 0, "commit"},
      {"definition rollback", DB_trans_def_rollback, 0, "rollback"},
      {"user start commits what came before", user_start, 0, "commit"},
      {"update start inside", DB_trans_updt_start, 0, nullptr},
      {"update commit inside", DB_trans_updt_commit, 0, nullptr},
      {"update rollback inside", DB_trans_updt_rollback, 0, nullptr},
      {"definition commit inside", DB_trans_def_commit, 0, nullptr},
      {"definition rollback inside", DB_trans_def_rollback, 0, nullptr},
      {"user commit", user_commit, 0, "commit"},
      {"user start", user_start, 0, "commit"},
      {"user rollback", user_rollback, 0, "rollback"},
  };
  std::string expected;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.call(&inst), s.rc);
    if (s.end) expected += std::string(s.end) + " " + n + ";";
    // The record is not discarded between steps, so the whole history is compared each time and an
    // unexpected end is reported at the step that made it.
    EXPECT_EQ(script.transactions(), expected);
  }
  EXPECT_EQ(db_trans_in_user_trans(&inst), 0);
  // The three are the update and definition rollbacks outside and the user rollback; the two
  // rollbacks inside the user transaction call no hook.
  EXPECT_EQ(forgets, 3);  // after each rollback that reached the DBMS
  EXPECT_EQ(DB_trans_def_commit_end(&inst), QO_FUNCTION_NOT_SUPPORTED);
}

TEST_F(OraTransTest, TheAutocommitIntervalCommitsInsideAUserTransaction) {
  struct Case {
    int interval;
    int controls;
    int (*call)(DB_INSTANCE*);
    // With interval 3, control commits after calls 3 and 6, and the seventh only counts.
    // db_trans_auto_commit_control2 commits after calls 2 and 4, which fits two counts a call with
    // a restart from zero: 2, then 4 reaches 3. Intervals 0 and -1 make no commit.
    std::vector<int> commits_after;  // the controls (1 the first) after which a commit came
  } cases[] = {{3, 7, control, {3, 6}},
               {0, 5, control, {}},
               {-1, 2, control, {}},
               {3, 4, db_trans_auto_commit_control2, {2, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    script.discard();
    ASSERT_EQ(DB_trans_set_autocommit(&inst, c.interval), 0);
    // No case uses 99, so a getter that returned 0 without writing the interval would fail the
    // comparison.
    int32_t got = 99;
    ASSERT_EQ(DB_trans_get_autocommit(&inst, &got), 0);
    EXPECT_EQ(got, c.interval);
    ASSERT_EQ(DB_trans_user_start(&inst), 0);
    // The user start makes a commit of its own, which stands first in the record before any
    // control runs.
    std::string expected = "commit " + n + ";";
    for (int i = 1; i <= c.controls; ++i) {
      EXPECT_EQ(c.call(&inst), 0);
      for (int at : c.commits_after)
        if (at == i) expected += "commit " + n + ";";
      EXPECT_EQ(script.transactions(), expected) << "after control " << i;
    }
    // Closes the user transaction so that the next case sets its interval and starts from outside
    // one; the discard at the top of the loop drops this rollback from the record.
    ASSERT_EQ(DB_trans_user_rollback(&inst), 0);
  }
  // Outside a user transaction every call commits.
  script.discard();
  // With interval 3, two controls inside a user transaction would commit nothing; here both do, so
  // the interval plays no part outside.
  DB_trans_set_autocommit(&inst, 3);
  EXPECT_EQ(DB_trans_auto_commit_control(&inst), 0);
  EXPECT_EQ(DB_trans_auto_commit_control(&inst), 0);
  EXPECT_EQ(script.transactions(), ends({"commit", "commit"}));
}

TEST_F(OraTransTest, AnAutocommitDueIsCountedWithoutCommitting) {
  DB_trans_set_autocommit(&inst, 2);
  // With interval 2 the calls count 1, then 2, which is due and restarts the count, then 1 again.
  // The answer 1 only reports that a commit is due; making it is left to the caller.
  EXPECT_EQ(db_trans_autocommit_due(&inst), 0);
  EXPECT_EQ(db_trans_autocommit_due(&inst), 1);
  EXPECT_EQ(db_trans_autocommit_due(&inst), 0);
  DB_trans_set_autocommit(&inst, 0);
  EXPECT_EQ(db_trans_autocommit_due(&inst), 0);
  EXPECT_EQ(script.transactions(), "");
}

// The rollback with its notice: the server forgets its transaction only after a rollback
// that happened.
TEST_F(OraTransTest, TheRollbackWorkTellsTheServerOnlyAfterARollback) {
  EXPECT_EQ(db_rollback_work(&inst), 0);
  EXPECT_EQ(forgets, 1);
  script.end_fails_next(1, 3113, "end-of-file on communication channel");
  // This lower-level call hands back the client's own status, where the DB_trans_ calls tested
  // below turn a failed end into QO_DB_IO_ERROR.
  EXPECT_EQ(db_rollback_work(&inst), OCI_ERROR);
  EXPECT_EQ(forgets, 1);
  // The script records only ends that succeeded, so two calls leave one rollback.
  EXPECT_EQ(script.transactions(), ends({"rollback"}));
}

// A counting session trace counts the commits that were made, not the failed ones, the
// rollbacks or its own (made while it is suspended).
TEST_F(OraTransTest, TheSessionTraceCountsCommitsMade) {
  inst.session_trace = new OraSessionTrace();
  inst.session_trace->state = 1;
  EXPECT_EQ(db_commit(&inst), 0);
  script.end_fails_next(1, 3113, "end-of-file on communication channel");
  EXPECT_NE(db_commit(&inst), 0);
  EXPECT_EQ(db_rollback(&inst), 0);
  inst.session_trace->state = 0;
  EXPECT_EQ(db_commit(&inst), 0);
  // Of the three commits tried, the first counts, the second failed, and the third was made with
  // state 0. The record below still shows that third one, because suspending the trace does not
  // stop the commit.
  EXPECT_EQ(inst.session_trace->interval.commits, 1);
  EXPECT_EQ(script.transactions(), ends({"commit", "rollback", "commit"}));
  db_session_trace_free(&inst);
}

TEST_F(OraTransTest, AFailedEndIsMinus51WithTheDbmsErrorNeverSuccess) {
  struct Case {
    const char* what;
    int (*call)(DB_INSTANCE*);
    bool in_user;  // inside a user transaction first (with AUTOCOMMIT 1)
  } cases[] = {{"update commit", DB_trans_updt_commit, false},
               {"update rollback", DB_trans_updt_rollback, false},
               {"definition commit", DB_trans_def_commit, false},
               {"user commit", user_commit, true},
               {"user rollback", user_rollback, true},
               {"autocommit control", control, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.discard();
    forgets = 0;
    // With interval 1 the first autocommit control is already due, so that case reaches the
    // failing end with a single call.
    DB_trans_set_autocommit(&inst, 1);
    if (c.in_user) {
      ASSERT_EQ(DB_trans_user_start(&inst), 0);
    }
    // The failure is set only after the user start, whose own commit would otherwise use it up
    // before the call under test.
    script.end_fails_next(1, 2091, "transaction rolled back");
    EXPECT_EQ(c.call(&inst), QO_DB_IO_ERROR);
    EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
    EXPECT_EQ(inst.common.xerr.dbms_code, 2091);
    EXPECT_EQ(forgets, 0);  // no rollback reached the DBMS
    // Closes a user transaction the failed call may have left open, so the next case starts
    // outside one; its answer does not matter here.
    DB_trans_user_rollback(&inst);
  }
  // A user start whose first commit fails still opens the user transaction.
  script.discard();
  script.end_fails_next(1, 3113, "end-of-file on communication channel");
  EXPECT_EQ(DB_trans_user_start(&inst), QO_DB_IO_ERROR);
  // A caller that gets the error from the start is therefore inside a user transaction and still
  // has to end it.
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
}

}  // namespace

namespace {

std::u16string configured_segment;
// The reader takes no context of the test's, so its answer is passed through these two variables.
// They keep their values between tests; set both before a call that reads them.
int32_t configured_rc = 0;
int32_t read_segment(DB_INSTANCE*, std::u16string* segment) {
  *segment = configured_segment;
  return configured_rc;
}

// Removes lineage rows whose name no state carries any more, and rows whose id is no longer a
// state.
const char* kLineageCleanUp =
    "DELETE FROM VYR.state_lineages l WHERE  l.lineage_name NOT IN (SELECT /*+ USE_HASH (s) */ lineage_name FROM   "
    "VYR.states s) OR l.lineage_id NOT IN (SELECT /*+ USE_HASH (s) */ state_id FROM   VYR.states s)";

// The compress mode: every transaction of a compression goes into the configured
// rollback segment, set again after each end; off again, the unused lineages go.
TEST_F(OraTransTest, TheCompressModeSetsTheSegmentAfterEveryEnd) {
  inst.admin_schema = u"VYR";
  inst.read_compress_config = &read_segment;
  configured_segment = u"RBS_BIG";
  configured_rc = 0;
  script.expect("SET TRANSACTION USE ROLLBACK SEGMENT RBS_BIG");
  script.expect("SET TRANSACTION USE ROLLBACK SEGMENT RBS_BIG");
  // The failure belongs to the second SET TRANSACTION. ORA-01453 says the transaction has already
  // begun, and the mode change accepts it: the call returns 0 and the mode is on.
  script.fail(1453, "SET TRANSACTION must be first statement of transaction");
  ASSERT_EQ(DB_trans_set_compress_mode(&inst, 1), 0);
  EXPECT_EQ(inst.compress_mode, 1);
  EXPECT_EQ(script.transactions(), ends({"commit"}));
  // An internal commit in compress mode: the next transaction gets the segment again.
  script.discard();
  script.expect("SET TRANSACTION USE ROLLBACK SEGMENT RBS_BIG");
  ASSERT_EQ(DB_trans_updt_commit(&inst), 0);
  EXPECT_EQ(script.transactions(), ends({"commit"}));
  // Off: the clean-up commits, and no later end sets a segment.
  script.discard();
  script.expect(kLineageCleanUp);
  ASSERT_EQ(DB_trans_set_compress_mode(&inst, 0), 0);
  EXPECT_EQ(inst.compress_mode, 0);
  EXPECT_EQ(script.transactions(), ends({"commit"}));
  script.discard();
  ASSERT_EQ(DB_trans_updt_commit(&inst), 0);
  // No SET TRANSACTION follows this commit, unlike the same call made above while the mode was on.
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraTransTest, TheCompressModeStaysOffWithoutAUsableSegment) {
  inst.admin_schema = u"VYR";
  struct Case {
    // The segment's name is written into the SET TRANSACTION text and not bound, so a name that is
    // no plain identifier has to be refused before the statement is built. With no segment
    // configured the answer is 0 although the mode stays off, so the return code alone does not
    // tell whether it is on.
    const char* what;
    bool reader;
    const char16_t* segment;
    int32_t read_rc;
    int rc;
  } cases[] = {{"no DBTUNE reader", false, u"", 0, QO_TABLE_NOEXIST},
               {"no segment configured", true, u"", 0, 0},
               {"the reader fails", true, u"", QO_TABLE_NOEXIST, QO_TABLE_NOEXIST},
               {"a name that is no plain identifier", true, u"rbs-1; DROP TABLE x", 0, QO_INVALID_NAME},
               {"a name that starts with a digit", true, u"1RBS", 0, QO_INVALID_NAME}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.discard();
    inst.read_compress_config = c.reader ? &read_segment : nullptr;
    configured_segment = c.segment;
    configured_rc = c.read_rc;
    EXPECT_EQ(DB_trans_set_compress_mode(&inst, 1), c.rc);
    EXPECT_EQ(inst.compress_mode, 0);
    EXPECT_EQ(script.statements(), "");
    // The refusal comes before the commit that turning the mode on makes, so the caller's open
    // work is left as it was.
    EXPECT_EQ(script.transactions(), "");
  }
  // A commit that fails, and a segment Oracle refuses: -51 with Oracle's code.
  inst.read_compress_config = &read_segment;
  configured_segment = u"RBS_BIG";
  configured_rc = 0;
  script.discard();
  script.end_fails_next(1, 3113, "end-of-file on communication channel");
  EXPECT_EQ(DB_trans_set_compress_mode(&inst, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 3113);
  EXPECT_EQ(inst.compress_mode, 0);
  script.discard();
  script.expect("SET TRANSACTION USE ROLLBACK SEGMENT RBS_BIG");
  script.fail(1598, "rollback segment 'RBS_BIG' is not online");
  // Both attempts to set the segment are answered with ORA-01598. Unlike ORA-01453 on the second
  // attempt, this one is not accepted, and the mode stays off.
  script.expect("SET TRANSACTION USE ROLLBACK SEGMENT RBS_BIG");
  script.fail(1598, "rollback segment 'RBS_BIG' is not online");
  EXPECT_EQ(DB_trans_set_compress_mode(&inst, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1598);
  EXPECT_EQ(inst.compress_mode, 0);
}

}  // namespace
