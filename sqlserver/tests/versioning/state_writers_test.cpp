// The state and version writers: each call's text, the values bound in order, the
// outputs read back, a procedure's code turned into the product's (50000 - r), the row
// counts that tell a version gone or moved, and a trim retried after a deadlock.
#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "version_rows.h"
#include "catalog/mss_time.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using msstest::Waits;

// Runs the state, version and modified-mark writers against a scripted ODBC connection. A test
// queues the statement text, its bound values and the reply (an output, a row, a row count or an
// error), then calls the writer and checks its return code and outputs. The replies are used in
// the order queued, so they have to be set before the call that needs them. The bound values are
// then read back as one line per call, which fixes each value's position as well as the value. The
// last test looks at connection numbers and commits, to show where each write ends up.
class MssStateWriters : public Scripted {};

// Builds the row the state writers take. It is zeroed first, so a state is open (closing_time 0)
// until a test says otherwise, and done later the memset would wipe the owner. The writers bind
// the last ancestor as the parent: {0, 3, 5} gives parent 5.
DB_STATE_INFO state_with_ancestors(int64_t id, const std::vector<int64_t>& ancestors, int64_t lineage) {
  DB_STATE_INFO s;
  std::memset(&s, 0, sizeof s);
  s.state_id = id;
  vyr::core::wcopy(s.owner, DB_STATE_OWNER_LEN, u"editor1");
  s.lineage_name = lineage;
  s.lineage_count = int32_t(ancestors.size());
  // The encoder gets the address of lineage_list, and the tests release what it leaves there with
  // std::free. An empty vector skips it, so the pointer stays NULL, which std::free accepts, and
  // the count stays 0.
  if (!ancestors.empty()) vyr::common::db_lineage_encode(ancestors.data(), s.lineage_count, &s.lineage_list);
  return s;
}

// A closed state under its lineage list's last id; a new edit state without the open or
// closed value; the lineage and the time come back from the procedure.
TEST_F(MssStateWriters, StatesAreMadeUnderTheirParent) {
  open_ready();
  // Bound as the fifth value of both calls; 42 can't be mistaken for the 0 that is bound where a
  // test leaves vyr_id alone.
  inst_->vyr_id = 42;
  DB_STATE_INFO s = state_with_ancestors(9, {0, 3, 5}, 3);
  // A nonzero closing time makes the insert bind 2 as its sixth value; a state with closing_time 0
  // binds 1.
  s.closing_time = 1;
  odbc_.expect("{ call gisdb.vyr.VYR_state_def_insert (?, ?, ?, ?, ?, ?, ?) }");
  odbc_.binds({"9", "editor1", "5", "3", "42", "2", "<out>"});
  // Parameter 4 goes both ways: lineage 3 is bound going in and 9 comes back. As the two differ,
  // the check on lineage below shows that the writer hands on the output and doesn't echo the row.
  odbc_.output(4, "9");
  odbc_.output(7, "2026-05-04 10:20:30");
  int64_t id = 0, lineage = 0, created = 0;
  ASSERT_EQ(DB_sp_states_def_insert(inst_, &s, &id, &lineage, &created), 0);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(lineage, 9) << "a second child starts a lineage of its own";
  // The expected time goes through db_time_from_timestamp, so this test fixes no epoch or time
  // zone of its own. The braces zero the fraction, which is not set here.
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = 2026, ts.month = 5, ts.day = 4, ts.hour = 10, ts.minute = 20, ts.second = 30;
  EXPECT_EQ(created, vyr::sqlserver::db_time_from_timestamp(ts));
  odbc_.expect("{ call gisdb.vyr.VYR_state_new_edit (?, ?, ?, ?, ?, ?) }");
  // The parent is again the last ancestor, 3 from {0, 3}. With one parameter fewer than the
  // insert, the time moves from position 7 to 6.
  odbc_.binds({"10", "editor1", "3", "3", "42", "<out>"});
  odbc_.output(4, "3");
  odbc_.output(6, "2026-05-04 10:21:00");
  DB_STATE_INFO open = state_with_ancestors(10, {0, 3}, 3);
  ASSERT_EQ(DB_sp_states_new_edit(inst_, &open, &id, &lineage, &created), 0);
  EXPECT_EQ(id, 10);
  EXPECT_EQ(lineage, 3);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  // Stops the test when a call is missing, since lines[0] and lines[1] would then be read out of
  // range.
  ASSERT_EQ(lines.size(), 2u) << odbc_.params_log();
  // rfind with position 0 is a starts-with test: the seven values must open the line exactly, and
  // what follows them is not compared.
  EXPECT_EQ(lines[0].rfind("1=9;2=editor1;3=5;4=3;5=42;6=2;7=<out>;", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("1=10;2=editor1;3=3;4=3;5=42;6=<out>;", 0), 0u) << lines[1];
  std::free(s.lineage_list);
  std::free(open.lineage_list);
}

// A state already made (2627 from a retried request) counts as made; another error is
// returned.
TEST_F(MssStateWriters, ADuplicateStateCountsAsMade) {
  open_ready();
  DB_STATE_INFO s = state_with_ancestors(9, {}, 0);
  odbc_.expect("{ call gisdb.vyr.VYR_state_def_insert (?, ?, ?, ?, ?, ?, ?) }");
  odbc_.binds({"9", "editor1", "0", "0", "0", "1", "<out>"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'states_pk'.");
  // lineage starts at -1 so that the 0 checked after the call proves that the writer set it,
  // although no output is scripted for the duplicate.
  int64_t id = 0, lineage = -1, created = 0;
  EXPECT_EQ(DB_sp_states_def_insert(inst_, &s, &id, &lineage, &created), 0);
  EXPECT_EQ(lineage, 0);
  odbc_.expect("{ call gisdb.vyr.VYR_state_def_insert (?, ?, ?, ?, ?, ?, ?) }");
  odbc_.binds({"9", "editor1", "0", "0", "0", "1", "<out>"});
  // 547 and 2627 share SQLSTATE 23000, so the writer has to go by the native number: 2627 says the
  // row is there, 547 that a foreign key refused it and no state exists.
  odbc_.fail("23000", 547, "The INSERT statement conflicted with the FOREIGN KEY constraint.");
  EXPECT_EQ(DB_sp_states_def_insert(inst_, &s, &id, &lineage, &created), QO_DB_IO_ERROR);
  EXPECT_EQ(msstest::bound_values(odbc_)[0].rfind("1=9;2=editor1;3=0;4=0;", 0), 0u) << "no lineage list: parent 0";
}

// One procedure serves both directions. The writer turns closing_time into a flag, so 5 binds 2
// and 0 binds 1; the time itself is not sent but read back from parameter 3.
TEST_F(MssStateWriters, UpdateClosesOrOpens) {
  open_ready();
  for (int64_t closing : {int64_t(5), int64_t(0)}) {
    DB_STATE_INFO s = state_with_ancestors(9, {}, 0);
    s.closing_time = closing;
    odbc_.expect("{ call gisdb.vyr.VYR_state_def_update (?, ?, ?) }");
    odbc_.binds({"9", closing ? "2" : "1", "<out>"});  // 2 closes the state, 1 opens it
    odbc_.output(3, "2026-05-04 11:00:00");
    int64_t when = 0;
    ASSERT_EQ(DB_sp_states_def_update(inst_, &s, &when), 0);
    // when was 0 before the call, so a nonzero value shows that the output was read, for the
    // opened state as well.
    EXPECT_NE(when, 0);
  }
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 2u);
  // The whole line is compared here, not just its start, so a fourth bound value would fail the
  // test.
  EXPECT_EQ(lines[0], "1=9;2=2;3=<out>;") << lines[0];
  EXPECT_EQ(lines[1], "1=9;2=1;3=<out>;") << lines[1];
}

// Eight ids a call, spare slots -1, state 0 left out; a list of state 0 alone calls
// nothing; 50175 (a lone state with children) is -175.
TEST_F(MssStateWriters, DeleteInGroupsOfEight) {
  open_ready();
  const char* kCall = "{ ? = call gisdb.vyr.VYR_state_def_delete (?, ?, ?, ?, ?, ?, ?, ?) }";
  // Ten ids need two calls: 0 is skipped, 1 to 8 fill the first, and 9 goes into the second with
  // seven slots of -1.
  std::vector<int64_t> ids = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  odbc_.expect(kCall);
  odbc_.binds({"<out>", "1", "2", "3", "4", "5", "6", "7", "8"});
  // The leading "? =" makes the return value parameter 1 and moves the eight ids to 2 through 9. A
  // 0 here lets the writer go on to the next group.
  odbc_.output(1, "0");
  odbc_.expect(kCall);
  // A spare slot can't be 0, because 0 is a real state. The procedure also reads -1 in its second
  // slot as the sign that a single state is being deleted.
  odbc_.binds({"<out>", "9", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  odbc_.output(1, "0");
  EXPECT_EQ(DB_sp_states_def_delete(inst_, ids.data(), int32_t(ids.size())), 0);
  // Nothing is queued for this call, and the count of three lines at the end confirms that the
  // base state sent no statement.
  const int64_t base = 0;
  EXPECT_EQ(DB_sp_states_def_delete(inst_, &base, 1), 0);
  const int64_t lone = 7;
  odbc_.expect(kCall);
  odbc_.binds({"<out>", "7", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  // The second slot is -1, so the procedure takes its branch for a lone state and looks for
  // children. The writer then computes 50000 - 50175 = -175.
  odbc_.output(1, "50175");
  EXPECT_EQ(DB_sp_states_def_delete(inst_, &lone, 1), QO_STATE_HAS_CHILDREN);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 3u) << odbc_.params_log();
  EXPECT_EQ(lines[0], "1=<out>;2=1;3=2;4=3;5=4;6=5;7=6;8=7;9=8;");
  EXPECT_EQ(lines[1], "1=<out>;2=9;3=-1;4=-1;5=-1;6=-1;7=-1;8=-1;9=-1;");
  EXPECT_EQ(lines[2], "1=<out>;2=7;3=-1;4=-1;5=-1;6=-1;7=-1;8=-1;9=-1;");
}

// A trim: the pre-delete, the states, the finish; a deadlock starts it over after two
// seconds, up to five times, then the failure is logged and returned.
TEST_F(MssStateWriters, TrimRetriedAfterADeadlock) {
  open_ready();
  const int64_t ids[] = {4, 5};
  const char* kPre = "{ call gisdb.vyr.VYR_state_trim_pre_delete (?, ?) }";
  const char* kDelete = "{ ? = call gisdb.vyr.VYR_state_def_delete (?, ?, ?, ?, ?, ?, ?, ?) }";
  const char* kPost = "{ call gisdb.vyr.VYR_state_def_trim_states (?, ?) }";
  odbc_.expect(kPre);
  odbc_.binds({"6", "3"});
  odbc_.expect(kDelete);
  odbc_.binds({"<out>", "4", "5", "-1", "-1", "-1", "-1", "-1", "-1"});
  // The deadlock comes in the second step, yet the retry begins at the pre-delete. SQL Server
  // rolls back the whole transaction of a deadlock victim, so the first step's work is gone too,
  // and going on from the delete would leave it out.
  odbc_.fail("40001", 1205, "Transaction was deadlocked on lock resources.");
  odbc_.expect(kPre);
  odbc_.binds({"6", "3"});
  odbc_.expect(kDelete);
  odbc_.binds({"<out>", "4", "5", "-1", "-1", "-1", "-1", "-1", "-1"});
  odbc_.output(1, "0");
  odbc_.expect(kPost);
  odbc_.binds({"6", "3"});
  // The writer takes the low state before the high one (3, 6), while both trim procedures take the
  // high one first, so the pair is bound as 6, 3. Both are BIGINT, so the server would not object
  // to a swap.
  EXPECT_EQ(DB_sp_states_def_trim_lineage(inst_, ids, 2, 3, 6), 0);
  // One failed attempt gives one entry, the two seconds in milliseconds.
  EXPECT_EQ(Waits::list(), std::vector<int32_t>({2000}));
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  // Two calls of the failed attempt and three of the good one, which makes lines[4] the finish.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "1=6;2=3;") << "high state first";
  EXPECT_EQ(lines[4], "1=6;2=3;");
  // The list is shared by the whole test; without clearing it the first trim's wait would be
  // counted with those of the second.
  Waits::list().clear();
  // Five attempts make four waits, since nothing is tried after the last failure. Each attempt
  // already stops at the pre-delete, so no delete is queued.
  for (int i = 0; i < 5; ++i) {
    odbc_.expect(kPre);
    odbc_.binds({"6", "0"});
    odbc_.fail("40001", 1205, "Transaction was deadlocked on lock resources.");
  }
  const int rc = DB_sp_states_def_trim_lineage(inst_, ids, 2, 0, 6);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(Waits::list().size(), 4u);
  // The expected text is built from rc, so it holds for whatever code a deadlock maps to, while
  // 1205 shows that the server's own number is still known after the last attempt.
  EXPECT_NE(log_text().find("DB_sp_states_def_trim_lineage, VYR error: " + std::to_string(rc) +
                            " DBMS Error: 1205  Transaction was deadlocked"),
            std::string::npos)
      << log_text();
}

// The trim's three steps are one transaction of one connection: a failure of the states'
// delete or of the finish rolls back what the steps before it did (nothing of the trim is
// committed), and success commits the three together before it answers.
TEST_F(MssStateWriters, ATrimIsOneTransactionUndoneWholeOnFailure) {
  open_ready();
  const int64_t ids[] = {4, 5};
  const char* kPre = "{ call gisdb.vyr.VYR_state_trim_pre_delete (?, ?) }";
  const char* kDelete = "{ ? = call gisdb.vyr.VYR_state_def_delete (?, ?, ?, ?, ?, ?, ?, ?) }";
  const char* kPost = "{ call gisdb.vyr.VYR_state_def_trim_states (?, ?) }";
  // Steps are numbered as queued: 1 is the pre-delete, 2 the states' delete, 3 the finish. A
  // failure of step 1 has nothing before it to undo and is not among the cases.
  const struct {
    const char* what;
    int failing;  // the step that fails, 0 for none
  } cases[] = {{"all three steps run", 0}, {"the states' delete fails", 2}, {"the finish fails", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The checks below read the whole transaction log, so each case needs it empty; a rollback of
    // the case before would otherwise be found in this one.
    odbc_.reset();
    odbc_.expect(kPre);
    odbc_.binds({"6", "3"});
    odbc_.expect(kDelete);
    odbc_.binds({"<out>", "4", "5", "-1", "-1", "-1", "-1", "-1", "-1"});
    // Neither 547 nor 2627 is a deadlock, so the trim is not started over and each case queues a
    // single attempt.
    if (c.failing == 2)
      odbc_.fail("23000", 547, "The DELETE statement conflicted with the REFERENCE constraint.");
    else
      odbc_.output(1, "0");
    if (c.failing != 2) {
      odbc_.expect(kPost);
      odbc_.binds({"6", "3"});
      // For a new state 2627 counts as done. From the finish it is a failure like any other and
      // must undo the first two steps.
      if (c.failing == 3) odbc_.fail("23000", 2627, "Violation of UNIQUE KEY constraint.");
    }
    const int rc = DB_sp_states_def_trim_lineage(inst_, ids, 2, 3, 6);
    // "commit <n>;" and "rollback <n>;" in order, n the connection.
    const std::string ends = odbc_.transactions();
    // A set drops repeats: "commit 2;commit 2;" leaves one entry, "commit 1;rollback 2;" leaves
    // two. A size of 1 therefore also proves that at least one transaction ended.
    std::set<std::string> connections;
    // Group 2 is the connection number, the part put into the set; static builds the expression
    // once for the three cases.
    static const std::regex end_of(R"((commit|rollback) (\d+);)");
    for (auto it = std::sregex_iterator(ends.begin(), ends.end(), end_of); it != std::sregex_iterator(); ++it)
      connections.insert((*it)[2]);
    EXPECT_EQ(connections.size(), 1u) << "one connection holds the trim: " << ends;
    const size_t rollback = ends.find("rollback");
    if (c.failing == 0) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(rollback, std::string::npos) << ends;
      EXPECT_NE(ends.find("commit"), std::string::npos) << ends;
      continue;
    }
    EXPECT_EQ(rc, QO_DB_IO_ERROR);
    ASSERT_NE(rollback, std::string::npos) << "the steps before the failure are undone: " << ends;
    // The rollback runs after the failure and must not overwrite the error record, or the caller
    // would lose the number that tells which constraint refused the trim.
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.failing == 2 ? 547 : 2627) << "the failure's own error is kept";
  }
}

// Builds the version the tests share. The description stays zeroed, which the insert binds as NULL
// and the update as an empty string. Id 12, status 1 and state 40 appear as values 4 to 6 of the
// insert, and parent id 1 as value 10.
DB_VERSION_INFO version(const char16_t* name) {
  DB_VERSION_INFO v;
  std::memset(&v, 0, sizeof v);
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, name);
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, u"editor1");
  v.version_id = 12;
  v.status = 1;
  v.state_id = 40;
  vyr::core::wcopy(v.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
  vyr::core::wcopy(v.parent_owner, DB_VERSION_OWNER_LEN, u"vyr");
  v.parent_version_id = 1;
  // Seconds since 1970 in UTC: 20601 days of 86400 seconds plus 73600 more, which is 2026-05-28
  // 20:26:40, the text the insert binds as value 11.
  v.creation_time = 1780000000;
  return v;
}

// The name used comes back; the name rule follows the caller's wish; 50177 is -177.
TEST_F(MssStateWriters, VersionInsertReturnsTheNameUsed) {
  open_ready();
  const char* kCall = "{ ? = call gisdb.vyr.VYR_versions_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
  DB_VERSION_INFO v = version(u"parcels");
  odbc_.expect(kCall);
  odbc_.binds({"<out>", "parcels", "editor1", "12", "1", "40", "<null>", "DEFAULT", "vyr", "1", "2026-05-28 20:26:40.0", "1"});
  odbc_.output(1, "0");
  // The name is an output as well as an input: parcels was asked for, parcels3 was stored, and a
  // caller has to go on with the name in used.
  odbc_.output(2, "parcels3");
  VYRWCHAR used[DB_VERSION_NAME_LEN] = {};
  // The third argument is the wish for a free name. 1 is bound as rule 1, under which the
  // procedure may pick another name; 0 is bound as rule 2, under which a taken name is refused.
  ASSERT_EQ(DB_sp_versions_def_insert(inst_, &v, 1, used, 0), 0);
  EXPECT_EQ(msstest::N(used), "parcels3");
  odbc_.expect(kCall);
  odbc_.binds({"<out>", "parcels", "editor1", "12", "1", "40", "<null>", "DEFAULT", "vyr", "1", "2026-05-28 20:26:40.0", "2"});
  // The refusal comes as a return value without an ODBC error: 50000 - 50177 = -177.
  odbc_.output(1, "50177");
  EXPECT_EQ(DB_sp_versions_def_insert(inst_, &v, 0, used, 0), QO_VERSION_EXISTS);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 2u);
  // The prefix ends before the creation time at 11; the rule at 12 is looked for on its own.
  EXPECT_EQ(lines[0].rfind("1=<out>;2=parcels;3=editor1;4=12;5=1;6=40;7=<null>;8=DEFAULT;9=vyr;10=1;", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(";12=1;"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(";12=2;"), std::string::npos) << lines[1];
  // The duplicate key itself (a name taken meanwhile) is -177 too, its error cleared.
  odbc_.expect(kCall);
  odbc_.binds({"<out>", "parcels", "editor1", "12", "1", "40", "<null>", "DEFAULT", "vyr", "1", "2026-05-28 20:26:40.0", "2"});
  odbc_.fail("23000", 2627, "Cannot insert duplicate key row in object 'vyr.VYR_versions'.");
  EXPECT_EQ(DB_sp_versions_def_insert(inst_, &v, 0, used, 0), QO_VERSION_EXISTS);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
  // The procedure's own refusal of the name it caught taken is -177 too; another error
  // it raises stays the DBMS's.
  const struct {
    const char* message;
    int32_t code;
  } raised[] = {{"Version parcels already exists.", QO_VERSION_EXISTS}, {"Unable to create version parcels", QO_DB_IO_ERROR}};
  for (const auto& r : raised) {
    odbc_.expect(kCall);
    odbc_.binds({"<out>", "parcels", "editor1", "12", "1", "40", "<null>", "DEFAULT", "vyr", "1", "2026-05-28 20:26:40.0", "2"});
    odbc_.fail("42000", 50000, r.message);
    EXPECT_EQ(DB_sp_versions_def_insert(inst_, &v, 0, used, 0), r.code) << r.message;
  }
}

// A parent of other versions is -285 before any call; -25 from the procedure (the
// DEFAULT version) comes back unchanged.
TEST_F(MssStateWriters, VersionDelete) {
  open_ready();
  const char* kChildren = "SELECT version_id FROM gisdb.vyr.VYR_versions WHERE parent_name = ? AND parent_owner = ?";
  odbc_.expect(kChildren);
  odbc_.binds({"parcels", "editor1"});
  // One child row is enough: no delete is queued behind the query, so the version must be left
  // untouched.
  odbc_.row({"13"});
  EXPECT_EQ(DB_sp_versions_def_delete(inst_, u"editor1", u"parcels"), QO_VERSION_HAS_CHILDREN);
  odbc_.expect(kChildren);
  odbc_.binds({"default", "VYR"});
  // Columns described without a row make an empty result, that is no children, and the delete goes
  // ahead.
  odbc_.column("version_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect("{ ? = call gisdb.vyr.VYR_versions_def_delete (?, ?) }");
  // The query binds name then owner, the procedure owner then name. Both are strings, so a swap
  // would be accepted and simply look for the wrong version.
  odbc_.binds({"<out>", "VYR", "default"});
  // A negative return is already the product's code; put through 50000 - r it would turn into
  // 50025.
  odbc_.output(1, "-25");
  EXPECT_EQ(DB_sp_versions_def_delete(inst_, u"VYR", u"default"), QO_NO_PERMISSIONS);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=<out>;2=VYR;3=default;");
}

// No row renamed: -126, and the children are left alone; else they follow.
TEST_F(MssStateWriters, VersionRename) {
  open_ready();
  const char* kRename = "{ ? = call gisdb.vyr.VYR_versions_def_rename (?, ?, ?) }";
  odbc_.expect(kRename);
  odbc_.binds({"<out>", "new", "old", "editor1"});
  odbc_.output(1, "0");
  // The return value 0 only says that the procedure ran; the row count says whether a version was
  // renamed. This is why the procedure must keep NOCOUNT off around its UPDATE.
  odbc_.row_count(0);
  EXPECT_EQ(DB_sp_versions_def_rename(inst_, u"editor1", u"old", u"new"), QO_VERSION_NOEXIST);
  odbc_.expect(kRename);
  odbc_.binds({"<out>", "new", "old", "editor1"});
  odbc_.output(1, "0");
  odbc_.row_count(1);
  // Children refer to their parent by name and owner, so without this second call they would still
  // point to "old", a version that no longer exists.
  odbc_.expect("{ call gisdb.vyr.VYR_versions_def_rename_parent (?, ?, ?) }");
  odbc_.binds({"new", "old", "editor1"});
  EXPECT_EQ(DB_sp_versions_def_rename(inst_, u"editor1", u"old", u"new"), 0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "1=<out>;2=new;3=old;4=editor1;");
  EXPECT_EQ(lines[2], "1=new;2=old;3=editor1;");
  // A taken name fails the rename alone: nothing of the caller's work is rolled back.
  odbc_.expect(kRename);
  odbc_.binds({"<out>", "taken", "old", "editor1"});
  odbc_.fail("23000", 2627, "Cannot insert duplicate key row in object 'vyr.VYR_versions'.");
  // The counter covers the whole test, so it is compared before and after the call instead of with
  // 0.
  const int rollbacks = odbc_.counts().rollbacks;
  EXPECT_EQ(DB_sp_versions_def_rename(inst_, u"editor1", u"old", u"taken"), QO_VERSION_EXISTS);
  EXPECT_EQ(odbc_.counts().rollbacks, rollbacks);
}

// No row moved: -126 when the version is gone, -174 when another connection moved it.
TEST_F(MssStateWriters, VersionChangeStateTellsGoneFromMoved) {
  open_ready();
  const char* kChange = "{ call gisdb.vyr.VYR_versions_def_change_state (?, ?, ?, ?) }";
  const char* kExists =
      "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
      "creation_time FROM gisdb.vyr.VYR_versions WITH (READCOMMITTED) WHERE owner = ? AND name = ?";
  DB_VERSION_INFO v = version(u"parcels");
  struct Case {
    long rows;
    bool exists;
    int expected;
  };
  // With one row changed there is nothing more to ask. With none, the UPDATE can't say why, and
  // the query decides: no version row means gone, a row means that its state is no longer the one
  // the caller read.
  const Case cases[] = {{1, true, 0}, {0, false, QO_VERSION_NOEXIST}, {0, true, QO_VERSION_HAS_MOVED}};
  for (const Case& c : cases) {
    odbc_.expect(kChange);
    // New state, name, owner, old state. State 41 is written only while the version is still at
    // 40, so of two connections that both start from 40 just one can move it.
    odbc_.binds({"41", "parcels", "editor1", "40"});
    odbc_.row_count(c.rows);
    if (c.rows == 0) {
      odbc_.expect(kExists);
      // The query binds the owner in capitals, EDITOR1, although the change before it bound
      // editor1 as given.
      odbc_.binds({"EDITOR1", "parcels"});
      msstest::version_columns(odbc_);
      if (c.exists) odbc_.row({"parcels", "EDITOR1", "12", "0", "40", "", nullptr, nullptr, nullptr, "2026-01-01 10:00:00"});
    }
    EXPECT_EQ(DB_sp_versions_def_change_state(inst_, &v, 41, 0), c.expected) << c.rows << c.exists;
  }
  EXPECT_EQ(msstest::bound_values(odbc_)[0], "1=41;2=parcels;3=editor1;4=40;");
}

// The registrations eight at a time after the high state and the lineage.
TEST_F(MssStateWriters, ModifiedMarksOfABaseSave) {
  open_ready();
  const int32_t regs[] = {3, 4};
  odbc_.expect("{ call gisdb.vyr.VYR_mvmodified_table_del_base_save (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  // The high state and the lineage come first, then eight slots: two registrations fill two of
  // them and -1 the other six.
  odbc_.binds({"30", "7", "3", "4", "-1", "-1", "-1", "-1", "-1", "-1"});
  EXPECT_EQ(DB_sp_del_mvtables_mod_base_save(inst_, regs, 2, 30, 7), 0);
  EXPECT_EQ(msstest::bound_values(odbc_)[0], "1=30;2=7;3=3;4=4;5=-1;6=-1;7=-1;8=-1;9=-1;10=-1;");
}

// A table marked changed in a state; a mark already there (2627) is the same; no state,
// no call.
TEST_F(MssStateWriters, MarkingATableModified) {
  open_ready();
  DB_REGINFO reg{};
  reg.registration_id = 12;
  DB_STATE_INFO s{};
  s.state_id = 40;
  const char* kCall = "{ call gisdb.vyr.VYR_mvmodified_table_insert (?, ?) }";
  odbc_.expect(kCall);
  odbc_.binds({"12", "40"});
  EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, &s), 0);
  odbc_.expect(kCall);
  odbc_.binds({"12", "40"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'mvtables_modified_pk'.");
  EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, &s), 0);
  odbc_.expect(kCall);
  odbc_.binds({"12", "40"});
  // No mark was written in this case, so treating it like the duplicate would hide a change from
  // whoever reads the marks.
  odbc_.fail("23000", 547, "The INSERT statement conflicted with the FOREIGN KEY constraint.");
  EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, &s), QO_DB_IO_ERROR);
  EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, nullptr), 0);
  EXPECT_EQ(msstest::bound_values(odbc_)[0], "1=12;2=40;");
}

}  // namespace

// The catalogue writes a request makes outside a user's transaction run on a connection
// of their own, committed as their cursor goes: at level 2 the primary's transaction
// only ends at a later commit, so a write left there was unseen by other sessions and
// lost with a session that ended first. With the caller's transaction asked for, the
// write stays in it on the primary, uncommitted.
TEST_F(MssStateWriters, CatalogueWritesAreCommittedApartFromThePrimary) {
  open_ready();
  // Read directly after opening, before a write can bring another connection into play and change
  // what last_connection gives.
  const int primary = odbc_.last_connection();
  DB_STATE_INFO st = state_with_ancestors(9, {}, 0);
  DB_VERSION_INFO v = version(u"parcels");
  const std::vector<std::string> version_binds = {"<out>", "parcels", "editor1", "12", "1", "40", "<null>",
                                                  "DEFAULT", "vyr", "1", "2026-05-28 20:26:40.0", "2"};
  // run queues its own script and then makes the call, so the expectations of one case are not in
  // the way of another. in_transaction says which connection the write belongs on.
  struct Case {
    const char* what;
    bool in_transaction;
    std::function<int()> run;
  };
  const Case cases[] = {
      {"a state made", false,
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_state_def_insert (?, ?, ?, ?, ?, ?, ?) }");
         odbc_.binds({"9", "editor1", "0", "0", "0", "1", "<out>"});
         odbc_.output(4, "9");
         odbc_.output(7, "2026-05-04 10:20:30");
         int64_t id = 0, lineage = 0, created = 0;
         return DB_sp_states_def_insert(inst_, &st, &id, &lineage, &created);
       }},
      {"a new edit state", false,
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_state_new_edit (?, ?, ?, ?, ?, ?) }");
         odbc_.binds({"9", "editor1", "0", "0", "0", "<out>"});
         odbc_.output(4, "9");
         odbc_.output(6, "2026-05-04 10:20:30");
         int64_t id = 0, lineage = 0, created = 0;
         return DB_sp_states_new_edit(inst_, &st, &id, &lineage, &created);
       }},
      {"a state opened", false,
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_state_def_update (?, ?, ?) }");
         odbc_.binds({"9", "1", "<out>"});
         odbc_.output(3, "2026-05-04 11:00:00");
         int64_t when = 0;
         return DB_sp_states_def_update(inst_, &st, &when);
       }},
      {"a state deleted", false,
       [&] {
         odbc_.expect("{ ? = call gisdb.vyr.VYR_state_def_delete (?, ?, ?, ?, ?, ?, ?, ?) }");
         odbc_.binds({"<out>", "7", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
         odbc_.output(1, "0");
         const int64_t id = 7;
         return DB_sp_states_def_delete(inst_, &id, 1);
       }},
      {"a version updated", false,
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_versions_def_update (?, ?, ?, ?) }");
         // Status, description, name, owner: the key comes last here, unlike the insert, where
         // name and owner lead.
         odbc_.binds({"1", "", "parcels", "editor1"});
         return DB_sp_versions_def_update(inst_, &v);
       }},
      {"a version made", false,
       [&] {
         odbc_.expect("{ ? = call gisdb.vyr.VYR_versions_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
         odbc_.binds(version_binds);
         odbc_.output(1, "0");
         // The null buffer says that the caller doesn't want the name used, and the closing 0 that
         // the write is not part of its transaction.
         return DB_sp_versions_def_insert(inst_, &v, 0, nullptr, 0);
       }},
      {"a version moved", false,
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_versions_def_change_state (?, ?, ?, ?) }");
         odbc_.binds({"41", "parcels", "editor1", "40"});
         odbc_.row_count(1);
         return DB_sp_versions_def_change_state(inst_, &v, 41, 0);
       }},
      {"a version made in the caller's transaction", true,
       [&] {
         odbc_.expect("{ ? = call gisdb.vyr.VYR_versions_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
         odbc_.binds(version_binds);
         odbc_.output(1, "0");
         // With 1 as the last argument the write must reach the connection that holds the caller's
         // open transaction, the only place where the caller can still roll it back.
         odbc_.on_connection(primary);
         return DB_sp_versions_def_insert(inst_, &v, 0, nullptr, 1);
       }},
      {"a version moved in the caller's transaction", true,
       [&] {
         odbc_.expect("{ call gisdb.vyr.VYR_versions_def_change_state (?, ?, ?, ?) }");
         odbc_.binds({"41", "parcels", "editor1", "40"});
         odbc_.row_count(1);
         odbc_.on_connection(primary);
         return DB_sp_versions_def_change_state(inst_, &v, 41, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The transaction log grows from case to case, so its length is noted first and only the part
    // this case adds is examined.
    const size_t seen = odbc_.transactions().size();
    ASSERT_EQ(c.run(), 0);
    const std::string ends = odbc_.transactions().substr(seen);
    if (c.in_transaction) {
      // Neither a commit nor a rollback may appear: ending the transaction is left to the caller.
      EXPECT_EQ(ends, "");
      continue;
    }
    const int own = odbc_.last_connection();
    EXPECT_NE(own, primary);
    // The ";" belongs to the search: without it "commit 1" would also be found in "commit 12;".
    EXPECT_EQ(ends.find("commit " + std::to_string(primary) + ";"), std::string::npos) << ends;
    EXPECT_NE(ends.find("commit " + std::to_string(own) + ";"), std::string::npos) << ends;
  }
  std::free(st.lineage_list);
}
