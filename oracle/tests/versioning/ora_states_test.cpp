// States, lineages and versions over the scripted client: the lineage cut and the
// lineage copy's walk, one-state reads kept prepared, the scans a hundred rows a fetch
// with a caller's condition bound, the tables modified in a list of states, and the
// version reads and the unique-name insert.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "versioning/ora_states.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registry.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_states_test {

using testing::OraInstanceTest;
using testing::w;

std::string text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

// Turns the encoded lineage of a record into plain ids for comparison. An empty lineage skips the
// decoder, because lineage_list may be null when lineage_count is 0. The list is left to the
// caller and is not freed here.
std::vector<int64_t> decoded(const DB_STATE_INFO& s) {
  std::vector<int64_t> ids(size_t(s.lineage_count));
  if (s.lineage_count) EXPECT_EQ(vyr::common::db_lineage_decode(s.lineage_list, s.lineage_count, ids.data()), 0);
  return ids;
}

// The expected result is a prefix of the ascending lineage that ends with the parent, so the
// function need only return a length. For rows {0, 5, 7, 9} and parent 5 the count is 2, which
// keeps {0, 5}; 7 is dropped although it lies before state 9. A parent of -1 drops just the state
// itself, and a parent that is not on the lineage gives 0.
TEST(OraLineageCut, AncestorsEndAtTheParent) {
  struct Case {
    std::vector<int64_t> rows;  // lineage ids up to and including the state
    int64_t parent;
    std::vector<int64_t> kept;
  } cases[] = {
      {{0, 5, 7, 9}, 5, {0, 5}},   // a trimmed state between parent and state
      {{0}, 0, {}},                // the base state
      {{0, 3}, 0, {0}},            // a child of the base state
      {{0, 3, 8}, -1, {0, 3}},     // parent unknown: every ancestor
      {{0, 3, 8}, 3, {0, 3}},
      {{0, 3, 8}, 4, {}},          // a parent not on the lineage
      {{0, 3}, 4, {}},
  };
  for (const Case& c : cases) {
    const int32_t n = vyr::common::db_lineage_ancestor_count(c.rows.data(), int32_t(c.rows.size()), c.parent);
    EXPECT_EQ(std::vector<int64_t>(c.rows.begin(), c.rows.begin() + n), c.kept) << c.rows.size() << " " << c.parent;
  }
}

// The table is two parallel arrays ordered by lineage name and then id, with a cursor on the first
// row of the lineage found last. Here lineage 1 fills rows 0 to 2, lineage 4 rows 3 to 6 and
// lineage 9 rows 7 and 8, hence the expected cursors 0, 3 and 7. A lookup before loading fails
// with QO_FAILURE, which differs from a state that is missing.
TEST(OraLineageCut, TheCopyIsWalkedBackAndForthFromTheLineageFoundLast) {
  vyr::common::LineageTable t;
  std::vector<int64_t> out;
  EXPECT_EQ(vyr::common::db_lineage_table_find(&t, 1, 0, -1, &out), QO_FAILURE) << "nothing loaded";
  t.names = {1, 1, 1, 4, 4, 4, 4, 9, 9};
  t.ids = {0, 2, 3, 0, 2, 5, 6, 0, 7};
  t.loaded = true;
  // The order of the steps is part of the test: they share one table, so each lookup starts from
  // the cursor the one before it left. The walk goes forward to 4 and 9, back to 1, and so on. The
  // last three look for a state absent from its lineage, a lineage in the gap between 1 and 4, and
  // one past the end.
  struct Step {
    int64_t lineage, state, parent;
    int rc;
    std::vector<int64_t> kept;
    size_t cursor;
  } steps[] = {
      {4, 6, 5, 0, {0, 2, 5}, 3}, {9, 7, 0, 0, {0}, 7},        {1, 3, 2, 0, {0, 2}, 0},
      {4, 5, -1, 0, {0, 2}, 3},   {4, 6, 2, 0, {0, 2}, 3},     {1, 0, 0, 0, {}, 0},
      {4, 4, -1, QO_STATE_NOEXIST, {}, 3}, {3, 1, -1, QO_STATE_NOEXIST, {}, 0}, {12, 1, -1, QO_STATE_NOEXIST, {}, 7},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.lineage) + "/" + std::to_string(s.state));
    EXPECT_EQ(vyr::common::db_lineage_table_find(&t, s.lineage, s.state, s.parent, &out), s.rc);
    // After a failed lookup neither the output nor the cursor is checked, so the cursor column of
    // the failing steps has no effect.
    if (s.rc == 0) {
      EXPECT_EQ(out, s.kept);
      EXPECT_EQ(t.cursor, s.cursor);
    }
  }
}

// Retries 1 to 99 are two decimal digits. The next 60 pair a decimal digit with a letter: 106 is
// six past 100, so it moves on to "1a", and 159 ends that run at "9f". From 160 to 255 the suffix
// is the retry number itself in hex, as 160 is a0 and 255 is ff. Retry 256 takes the one pair
// left, "00".
TEST(OraVersionNames, SuffixesRunThroughDigitsHexAndZeroThenStop) {
  struct Case {
    int32_t retry;
    const char* suffix;
  } cases[] = {{1, "01"},   {9, "09"},   {99, "99"},  {100, "0a"}, {105, "0f"}, {106, "1a"},
               {159, "9f"}, {160, "a0"}, {175, "af"}, {255, "ff"}, {256, "00"}};
  for (const Case& c : cases) {
    char s[3] = {};
    ASSERT_EQ(db_version_name_suffix(c.retry, s), 0);
    EXPECT_STREQ(s, c.suffix) << c.retry;
  }
  // Numbers outside 1 to 256 answer QO_VERSION_EXISTS, so a caller that runs out of suffixes can
  // pass the code on as its own result.
  char s[3];
  EXPECT_EQ(db_version_name_suffix(257, s), QO_VERSION_EXISTS);
  EXPECT_EQ(db_version_name_suffix(0, s), QO_VERSION_EXISTS);
  // Every suffix of the 256 is different.
  std::set<std::string> seen;
  for (int32_t r = 1; r <= 256; ++r) {
    ASSERT_EQ(db_version_name_suffix(r, s), 0);
    seen.insert(s);
  }
  // Two hex digits have 16 * 16 = 256 combinations, so 256 distinct suffixes mean that none is
  // left unused and a further retry could only repeat one.
  EXPECT_EQ(seen.size(), 256u);
  // A name that fills the column is shortened to make room, never overrun.
  const std::u16string full(64, u'v');
  const std::u16string named = db_version_suffixed_name(full.c_str(), "0a");
  EXPECT_EQ(named.size(), 64u);
  // The 64-character limit holds with the suffix included: 62 characters of the name stay and the
  // suffix takes positions 62 and 63.
  EXPECT_EQ(text(named.c_str()).substr(62), "0a");
  EXPECT_EQ(text(db_version_suffixed_name(u"base", "01").c_str()), "base01");
}

// Fixture for the state tests: it gives the instance the schema name the expected SQL carries and
// a fixed time zone, and holds the statement texts that several tests share. Tests script the
// expected statements, binds and rows first, then call the code, and then read script.faults(),
// which must be empty.
class OraStatesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    // The zone is fixed so that local-time conversions give the same epoch seconds on any machine:
    // the tests expect 2024-03-05 12:34:56 to come back as 1709642096. tzset makes the C library
    // take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
  }
  void TearDown() override {
    // The versioning calls keep prepared statements on the instance, so these are released before
    // the base fixture takes the instance down.
    db_versioning_free(&inst);
    OraInstanceTest::TearDown();
  }
  static constexpr const char* kById =
      "SELECT /* TULO PLK_1 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
      "VYR.states WHERE state_id = :id";
  static constexpr const char* kLineage =
      "SELECT /*+ INDEX(state_lineages LINEAGES_PK) TULO PLK_3  */  lineage_id FROM   VYR.state_lineages WHERE  "
      "lineage_name = :lineage_name AND lineage_id <= :state_id ORDER BY lineage_id";
  // The common head of the state scans; the tests append the WHERE and ORDER BY text they expect
  // after it.
  static constexpr const char* kScan =
      "SELECT state_id,owner,creation_time,closing_time, lineage_name,parent_state_id FROM VYR.states";
  // Describes the six columns of a state row in select-list order. It must be called after the
  // expect() whose statement it belongs to, as the script builds up one statement at a time.
  void state_columns() {
    script.column("STATE_ID", SQLT_NUM, 22);
    script.column("OWNER", SQLT_CHR, 32);
    script.column("CREATION_TIME", SQLT_DAT, 7);
    script.column("CLOSING_TIME", SQLT_DAT, 7);
    script.column("LINEAGE_NAME", SQLT_NUM, 22);
    script.column("PARENT_STATE_ID", SQLT_NUM, 22);
  }
};

TEST_F(OraStatesTest, OneStateWithItsLineageAndTheStatementsKept) {
  // Prepared once: the second read only binds and runs.
  script.expect(kById);
  state_columns();
  // One binds line stands for one execution, so two lines under a single expect() mean one prepare
  // and two runs. An entry reads name, type code, buffer length in bytes and value: the id is an
  // 8-byte integer.
  script.binds({":id 3/8=9"});
  script.binds({":id 3/8=9"});
  script.row({"9", "EDITOR1", "2024-03-05 12:34:56", nullptr, "7", "5"});
  script.expect(kLineage);
  script.binds({":lineage_name 3/8=7; :state_id 3/8=9"});
  script.iterations(100);
  // The lineage query returns ids up to and including the state itself. With parent 5 the rows 0,
  // 5, 7, 9 are cut after 5, so 7 and the state's own 9 must not show up in the decoded list.
  for (const char* id : {"0", "5", "7", "9"}) script.row({id});
  DB_STATE_INFO s = {};
  ASSERT_EQ(DB_state_get_by_id(&inst, 9, 1, &s), 0);
  EXPECT_STREQ(s.tag, "StA");
  EXPECT_EQ(s.state_id, 9);
  EXPECT_EQ(text(s.owner), "EDITOR1");
  EXPECT_EQ(s.creation_time, 1709642096);
  EXPECT_EQ(s.closing_time, 0) << "open: NULL";
  EXPECT_EQ(s.lineage_name, 7);
  EXPECT_EQ(s.parent_state_id, 5);
  EXPECT_EQ(decoded(s), (std::vector<int64_t>{0, 5})) << "a trimmed state between the parent and the state";
  // The caller owns the list a single-state read returns and releases it with free.
  std::free(s.lineage_list);
  // The record still holds the freed pointer at this point, so a read without the lineage has to
  // set the list to null and the count to 0 and not leave the fields as they were.
  ASSERT_EQ(DB_state_get_by_id(&inst, 9, 0, &s), 0);
  EXPECT_EQ(s.lineage_list, nullptr);
  EXPECT_EQ(s.lineage_count, 0);
  // Two runs of the state query and one of the lineage query, since the second read did not ask
  // for the lineage.
  EXPECT_EQ(script.counts().executes, 3);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStatesTest, MissingStatesTablesAndFailuresOfOneStateRead) {
  DB_STATE_INFO s = {};
  // No row: -172, and has_children says no.
  script.expect(kById);
  script.binds({":id 3/8=44"});
  EXPECT_EQ(DB_state_get_by_id(&inst, 44, 0, &s), QO_STATE_NOEXIST);
  script.expect(
      "SELECT /* TULO PLK_4 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
      "VYR.states WHERE parent_state_id = :id");
  script.binds({":id 3/8=44"});
  // The flag starts at a value that is neither answer, so a 0 afterwards proves the call wrote it.
  // Finding no child is a successful answer here, unlike the missing state above.
  int32_t flag = 7;
  EXPECT_EQ(DB_state_has_children(&inst, 44, &flag), 0);
  EXPECT_EQ(flag, 0);
  script.expect(
      "SELECT /* TULO PLK_11 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
      "VYR.states WHERE state_id IN (SELECT state_id FROM VYR.versions WHERE state_id = :id)");
  state_columns();
  script.binds({":id 3/8=3"});
  script.row({"3", "EDITOR1", "2024-03-05 12:34:56", nullptr, "3", "0"});
  EXPECT_EQ(DB_state_has_versions(&inst, 3, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A failed execution releases the statement: the next read prepares it again.
  db_versioning_free(&inst);
  // The versioning state was freed just above because a statement still kept from the first part
  // would be run again without a prepare, and this expectation would go unmet.
  script.expect(kById);
  script.binds({":id 3/8=3"});
  script.fail(1013, "user requested cancel of current operation");
  // The same text is expected a second time because the failed run above must have dropped the
  // kept statement. The two errors also map differently: 942 becomes QO_TABLE_NOEXIST, while 1013
  // stays a general QO_DB_IO_ERROR with the DBMS code recorded.
  script.expect(kById);
  script.binds({":id 3/8=3"});
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_state_get_by_id(&inst, 3, 0, &s), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1013);
  EXPECT_EQ(DB_state_get_by_id(&inst, 3, 0, &s), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A state without lineage rows.
  db_versioning_free(&inst);
  script.expect(kById);
  script.binds({":id 3/8=3"});
  script.row({"3", "EDITOR1", "2024-03-05 12:34:56", nullptr, "3", "0"});
  script.expect(kLineage);
  script.binds({":lineage_name 3/8=3; :state_id 3/8=3"});
  // The state row exists, but its lineage was asked for and has no rows, so the state is reported
  // as not existing and not returned with an empty lineage.
  EXPECT_EQ(DB_state_get_by_id(&inst, 3, 1, &s), QO_STATE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Without the system tables: a zeroed record and no SQL.
  inst.system_tables = 0;
  // The record is filled with leftovers first, so the checks below can tell a cleared record from
  // an untouched one.
  s.state_id = 12;
  s.lineage_list = static_cast<uint8_t*>(std::malloc(4));
  EXPECT_EQ(DB_state_get_by_id(&inst, 3, 1, &s), 0);
  EXPECT_EQ(s.state_id, 0);
  EXPECT_EQ(s.lineage_list, nullptr);
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraStatesTest, AScanOfTwoHundredFiftyStatesComesAHundredAFetch) {
  script.expect((std::string(kScan) + " ORDER BY state_id").c_str());
  state_columns();
  script.iterations(100);
  // 250 rows at 100 a fetch need three fetches, the last of them partly filled, so the scan has to
  // cross two fetch boundaries and then stop inside a batch.
  script.fetch_rows(100);
  // The output buffers by column position. The owner takes 66 bytes: 32 characters and a
  // terminator at two bytes each. The times are fetched in the 7-byte Oracle date form.
  script.defines({"1 3/8", "2 5/66", "3 12/7", "4 12/7", "5 3/8", "6 3/8"});
  std::vector<std::string> ids;
  for (int i = 1; i <= 250; ++i) ids.push_back(std::to_string(i));
  for (const std::string& id : ids) script.row({id.c_str(), "EDITOR1", "2024-03-05 12:34:56", nullptr, "1", "0"});
  DB_STATE_INFO s = {};
  // Operation 1 opens the scan and already returns the first row; operation 2 returns the next
  // one. That is why the counter below starts at 1, and the condition is given with the opening
  // call alone.
  ASSERT_EQ(DB_state_scan(&inst, 1, nullptr, 0, &s), 0);
  int n = 1;
  int rc;
  while ((rc = DB_state_scan(&inst, 2, nullptr, 0, &s)) == 0) EXPECT_EQ(s.state_id, ++n);
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  EXPECT_EQ(n, 250);
  // Reaching the end closes the scan, so one more fetch says it is not open and does not repeat
  // QO_NO_MORE_ROWS.
  EXPECT_EQ(DB_state_scan(&inst, 2, nullptr, 0, &s), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.faults(), "");
}

// The condition is parsed and written out again: literals become :w1, :w2 and so on, keywords come
// out in upper case, and ORDER BY state_id is added when the caller gave no order. Text binds are
// sized in two-byte characters with the terminator, so 'X' takes (1 + 1) * 2 = 4 bytes and the
// 19-character time takes 40.
TEST_F(OraStatesTest, ACallersConditionIsReadAndBoundNeverPasted) {
  struct Case {
    const char* where;
    const char* sql;  // after the column list; null: refused
    std::vector<std::string> binds;
  } cases[] = {
      {"owner = 'X'", " WHERE owner = :w1 ORDER BY state_id", {":w1 5/4=X"}},
      {"state_id > 3 AND lineage_name IN (1, 2) order by state_id desc",
       " WHERE state_id > :w1 AND lineage_name IN (:w2, :w3) ORDER BY state_id DESC",
       {":w1 3/8=3; :w2 3/8=1; :w3 3/8=2"}},
      // A text compared with a number or a time is cast in Oracle's names.
      {"state_id = '3'", " WHERE state_id = CAST(:w1 AS NUMBER) ORDER BY state_id", {":w1 5/4=3"}},
      {"creation_time > '2024-01-01 00:00:00'", " WHERE creation_time > CAST(:w1 AS TIMESTAMP) ORDER BY state_id",
       {":w1 5/40=2024-01-01 00:00:00"}},
      {"owner = 'X'; DELETE FROM VYR.states", nullptr, {}},
      {"state_id IN (SELECT state_id FROM VYR.versions)", nullptr, {}},
      {"owner = 'X' -- ", nullptr, {}},
      {"password = 'X'", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    DB_STATE_INFO s = {};
    // Refused conditions are a second statement, a subquery, a comment and a column outside the
    // state's own. The refusal has to come before anything is sent, which the empty statement list
    // shows.
    if (!c.sql) {
      EXPECT_EQ(DB_state_scan(&inst, 1, w(c.where).c_str(), 0, &s), QO_SQL_SYNTAX_ERROR);
      EXPECT_EQ(script.statements(), "");
      continue;
    }
    script.expect((std::string(kScan) + c.sql).c_str());
    script.binds(c.binds);
    // No rows are scripted, so an accepted condition ends with QO_NO_MORE_ROWS on the opening
    // call. That also closes the scan, and the next case can open its own.
    EXPECT_EQ(DB_state_scan(&inst, 1, w(c.where).c_str(), 0, &s), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

TEST_F(OraStatesTest, AFullScanReadsTheLineagesOnceAndSkipsAStateWhoseLineageWent) {
  // Asking for lineages on a scan of all states loads the whole lineage table first, in the order
  // the in-memory lookup relies on, in place of one lineage query per state.
  script.expect("SELECT  lineage_name,lineage_id FROM    VYR.state_lineages ORDER BY lineage_name,lineage_id");
  script.iterations(100);
  for (auto [n, id] : std::vector<std::pair<const char*, const char*>>{{"0", "0"}, {"1", "0"}, {"1", "1"},
                                                                       {"1", "2"}, {"3", "0"}, {"3", "1"},
                                                                       {"3", "3"}})
    script.row({n, id});
  // The caller's "1 = 1" leaves no WHERE in the expected text: the condition counts as a scan of
  // everything.
  script.expect((std::string(kScan) + " ORDER BY state_id").c_str());
  state_columns();
  script.row({"0", "VYR", "2024-03-05 12:34:56", nullptr, "0", "0"});
  script.row({"1", "EDITOR1", "2024-03-05 12:34:56", nullptr, "1", "0"});
  script.row({"2", "EDITOR1", "2024-03-05 12:34:56", nullptr, "1", "1"});
  // Lineage 3 does have rows, 0, 1 and 3, but none for id 4, and a lineage without the state
  // itself does not count. The row is passed over and the same call goes on to state 3.
  script.row({"4", "EDITOR2", "2024-03-05 12:34:56", nullptr, "3", "1"});  // no lineage rows left
  script.row({"3", "EDITOR2", "2024-03-05 12:34:56", nullptr, "3", "1"});
  DB_STATE_INFO s = {};
  ASSERT_EQ(DB_state_scan(&inst, 1, u"1 = 1 ORDER BY state_id", 1, &s), 0);
  EXPECT_EQ(s.state_id, 0);
  EXPECT_EQ(decoded(s), std::vector<int64_t>{});
  ASSERT_EQ(DB_state_scan(&inst, 2, nullptr, 1, &s), 0);
  // State 1 is on lineage 1 with rows 0, 1, 2; its parent 0 cuts the list to {0}. State 2 on the
  // same lineage has parent 1 and gets {0, 1}.
  EXPECT_EQ(decoded(s), (std::vector<int64_t>{0}));
  ASSERT_EQ(DB_state_scan(&inst, 2, nullptr, 1, &s), 0);
  EXPECT_EQ(decoded(s), (std::vector<int64_t>{0, 1}));
  ASSERT_EQ(DB_state_scan(&inst, 2, nullptr, 1, &s), 0);
  EXPECT_EQ(s.state_id, 3) << "state 4 has no lineage rows: skipped";
  EXPECT_EQ(decoded(s), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(DB_state_scan(&inst, 2, nullptr, 1, &s), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// In this form a state row has no lineage name and no parent, so the lineage is looked up by state
// id, one execution per state on a single prepared statement. With the parent unknown the cut
// keeps every id before the state's own: the rows 0, 2, 6 give {0, 2}.
TEST_F(OraStatesTest, TheIntermediateFormReadsLineagesByStateId) {
  script.expect("SELECT state_id,owner,creation_time,closing_time FROM VYR.states");
  script.row({"0", "VYR", "2024-03-05 12:34:56", nullptr});
  script.row({"6", "EDITOR1", "2024-03-05 12:34:56", nullptr});
  script.expect(
      "SELECT /*+ INDEX(state_lineages LINEAGES_PK) TULO PLK_3  */ lineage_id FROM   VYR.state_lineages WHERE  "
      "state_id = :state_id ORDER BY lineage_id");
  script.binds({":state_id 3/8=0"});
  script.binds({":state_id 3/8=6"});
  script.row({"0"});
  script.row({"2"});
  script.row({"6"});
  DB_STATE_INFO s = {};
  ASSERT_EQ(db_state_old_format_scan(&inst, 1, nullptr, 1, &s), 0);
  EXPECT_EQ(s.state_id, 0);
  EXPECT_EQ(decoded(s), (std::vector<int64_t>{0, 2})) << "the same rows for both: all ids but the last";
  ASSERT_EQ(db_state_old_format_scan(&inst, 2, nullptr, 1, &s), 0);
  EXPECT_EQ(s.state_id, 6);
  EXPECT_EQ(s.lineage_name, 0);
  EXPECT_EQ(s.parent_state_id, -1) << "unknown";
  EXPECT_EQ(decoded(s), (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(db_state_old_format_scan(&inst, 2, nullptr, 1, &s), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// The lineage block of the older STATES rows, as the lineage lists are written.
std::string lineage_block(const std::vector<int64_t>& ids) {
  uint8_t* b = nullptr;
  EXPECT_EQ(vyr::common::db_lineage_encode(ids.data(), int32_t(ids.size()), &b), 0);
  int32_t n = 0;
  // A block is a variable-length byte count followed by that many bytes. The count is decoded just
  // to measure the block: its own size is after - b, and n bytes follow. The string is built with
  // an explicit length because the block may hold zero bytes.
  const uint8_t* after = MUB_decode_varLONG(b, b + MUB_VARLONG_SIZE, &n);
  const std::string out(reinterpret_cast<const char*>(b), size_t(after - b) + size_t(n));
  // The encoder allocates the block and the caller frees it; the returned string has its own copy.
  std::free(b);
  return out;
}

// Older STATES rows carry their lineage: read as LONG RAW (a block longer than its
// 256-byte slot read again whole by the row's ROWID), or, when that read fails, as BLOB
// (the rest of a long block read after its first 256 bytes). Either way each row's
// lineage is the one it carries, lineage name 0, parent unknown, a NULL lineage empty.
TEST_F(OraStatesTest, OlderStatesRowsCarryTheirOwnLineage) {
  std::vector<int64_t> long_ids;
  // Large steps between the ids make each of them cost several bytes, which takes 60 ids past the
  // 256-byte slot. The assertion below guards this, since a shorter block would never reach the
  // paths for long ones.
  for (int64_t i = 0; i < 60; ++i) long_ids.push_back(i * 100000007);
  const std::string long_block = lineage_block(long_ids), short_block = lineage_block({0, 2});
  ASSERT_GT(long_block.size(), 256u);
  const char* long_raw =
      "SELECT state_id,owner,creation_time,closing_time,       lineage_length,lineage,ROWID FROM VYR.states WHERE "
      "state_id > :w1 ORDER BY state_id";
  const char* blob =
      "SELECT state_id,owner,creation_time,closing_time,       lineage_length,lineage FROM VYR.states WHERE state_id "
      "> :w1 ORDER BY state_id";
  // Scripts the same three rows for both forms: a short lineage, a NULL one and a long one. The
  // row id is added for the LONG RAW form alone, whose select list ends with ROWID.
  auto rows = [&](bool with_rowid) {
    auto row = [&](const char* id, const char* count, const std::string* block, const char* rowid) {
      std::vector<const char*> values = {id, "EDITOR1", "2024-03-05 12:34:56", nullptr, count, block ? "" : nullptr};
      if (with_rowid) values.push_back(rowid);
      script.row(values);
      // Column 5, counted from 0, is the lineage. The row above gives it an empty text as a
      // placeholder, and the binary content is set here because it cannot pass through a C string.
      if (block) script.row_bytes(5, *block);
    };
    row("6", "2", &short_block, "AAAR3sAAEAAAACXAAA");
    row("7", "0", nullptr, "AAAR3sAAEAAAACXAAB");
    row("9", "60", &long_block, "AAAR3sAAEAAAACXAAC");
  };
  // Runs one whole scan and is used for both forms, so the two ways of reading have to give
  // identical records.
  auto check = [&]() {
    DB_STATE_INFO s = {};
    ASSERT_EQ(db_state_old_format_scan(&inst, 1, w("state_id > 5").c_str(), 0, &s), 0);
    EXPECT_EQ(s.state_id, 6);
    EXPECT_EQ(text(s.owner), "EDITOR1");
    EXPECT_EQ(s.lineage_name, 0);
    EXPECT_EQ(s.parent_state_id, -1);
    EXPECT_EQ(decoded(s), (std::vector<int64_t>{0, 2}));
    ASSERT_EQ(db_state_old_format_scan(&inst, 2, nullptr, 0, &s), 0);
    EXPECT_EQ(s.state_id, 7);
    EXPECT_EQ(s.lineage_count, 0);
    ASSERT_EQ(db_state_old_format_scan(&inst, 2, nullptr, 0, &s), 0);
    EXPECT_EQ(s.state_id, 9);
    EXPECT_EQ(decoded(s), long_ids);
    EXPECT_EQ(db_state_old_format_scan(&inst, 2, nullptr, 0, &s), QO_NO_MORE_ROWS);
    EXPECT_EQ(db_state_old_format_scan(&inst, 2, nullptr, 0, &s), QO_SCAN_NOT_OPEN);
  };
  // LONG RAW.
  script.expect(long_raw);
  script.binds({":w1 3/8=5"});
  rows(true);
  // Only state 9 is read again: its block is longer than the slot, while the 2-id block of state 6
  // fits. The row id binds 38 bytes, 18 characters and a terminator at two bytes each.
  script.expect("SELECT lineage FROM VYR.states WHERE ROWID = :row_id");
  script.binds({":row_id 5/38=AAAR3sAAEAAAACXAAC"});
  script.row({""});
  script.row_bytes(0, long_block);
  check();
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // BLOB: the LONG RAW read refused first.
  script.expect(long_raw);
  script.binds({":w1 3/8=5"});
  script.fail(932, "ORA-00932: inconsistent datatypes: expected LONG BINARY got BLOB");
  script.expect(blob);
  script.binds({":w1 3/8=5"});
  rows(false);
  check();
  EXPECT_EQ(inst.common.xerr.dbms_code, 0) << "the refused read is no failure of the scan";
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A condition outside the grammar sends nothing; a failing BLOB read too is -51.
  DB_STATE_INFO s = {};
  EXPECT_EQ(db_state_old_format_scan(&inst, 1, w("state_id > 5; DROP TABLE x").c_str(), 0, &s), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(script.statements(), "");
  script.expect(long_raw);
  script.binds({":w1 3/8=5"});
  script.fail(932, "ORA-00932: inconsistent datatypes");
  script.expect(blob);
  script.binds({":w1 3/8=5"});
  script.fail(942, "ORA-00942: table or view does not exist");
  // When both reads fail, the error kept is the second one. Code 942 gives QO_DB_IO_ERROR here,
  // whereas the single-state read turns it into QO_TABLE_NOEXIST.
  EXPECT_EQ(db_state_old_format_scan(&inst, 1, w("state_id > 5").c_str(), 0, &s), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_EQ(script.faults(), "");
  script.reset();
}

// A long lineage that cannot be read whole ends the scan with -51 and the DBMS's error:
// the BLOB's rest failing or coming short, the LONG RAW's read by ROWID failing. A
// failing first piece of the BLOB ends it with that read's code. Nothing is handed out
// and the scan is closed.
TEST_F(OraStatesTest, AnOlderLineageThatCannotBeReadWholeEndsTheScan) {
  std::vector<int64_t> long_ids;
  for (int64_t i = 0; i < 60; ++i) long_ids.push_back(i * 100000007);
  const std::string block = lineage_block(long_ids);
  // The short case below cuts the block to 280 bytes, which has to be more than the 256-byte first
  // piece and less than the whole block; otherwise it would not be the rest that comes short.
  ASSERT_GT(block.size(), 280u);
  // A block whose byte count no block can have.
  std::string past(300, '\0');
  // Overwrites the front of the 300 zero bytes with a count of INT32_MAX, so the block claims far
  // more bytes than the column holds.
  MUB_encode_varLONG(INT32_MAX, reinterpret_cast<uint8_t*>(&past[0]), reinterpret_cast<uint8_t*>(&past[0]) + 8);
  const char* long_raw =
      "SELECT state_id,owner,creation_time,closing_time,       lineage_length,lineage,ROWID FROM VYR.states";
  const char* blob =
      "SELECT state_id,owner,creation_time,closing_time,       lineage_length,lineage FROM VYR.states";
  // failing_piece tells which BLOB read fails, 1 for the first 256 bytes, 2 for the rest and 0 for
  // none. code is the error the script raises and dbms_code the one expected on the instance. A
  // null logged means the log is not checked.
  struct Case {
    const char* name;
    bool as_blob;
    std::string content;
    int failing_piece, code;
    int rc, dbms_code;
    const char* logged;
  };
  const Case cases[] = {
      {"the BLOB's rest fails", true, block, 2, 22922, QO_DB_IO_ERROR, 22922, "S_old_state_scan81::OCILobRead error"},
      {"the BLOB's rest comes short", true, block.substr(0, 280), 0, 0, QO_DB_IO_ERROR, 0,
       "S_old_state_scan81::Cannot read (lineage) LOB of"},
      {"the BLOB's first piece fails", true, block, 1, 22922, QO_DB_IO_ERROR, 22922, nullptr},
      {"the LONG RAW read by ROWID fails", false, block, 0, 1410, QO_DB_IO_ERROR, 1410, nullptr},
      {"a LONG RAW count past any length", false, past, 0, 0, QO_INVALID_PARAM_VALUE, 0, nullptr},
      {"a BLOB count past any length", true, past, 0, 0, QO_INVALID_PARAM_VALUE, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.expect(long_raw);
    if (c.as_blob) {
      script.fail(932, "ORA-00932: inconsistent datatypes: expected LONG BINARY got BLOB");
      script.expect(blob);
      script.row({"9", "60", "2024-03-05 12:34:56", nullptr, "60", ""});
      script.row_bytes(5, c.content);
      if (c.failing_piece) script.row_lob_read_fails(5, c.failing_piece, c.code, "ORA-22922: nonexistent LOB value");
    } else {
      script.row({"9", "60", "2024-03-05 12:34:56", nullptr, "60", "", "AAAR3sAAEAAAACXAAC"});
      script.row_bytes(5, c.content);
      // Without an error code no read by ROWID is scripted. The impossible count must therefore be
      // refused from the bytes already fetched, with QO_INVALID_PARAM_VALUE and no DBMS error.
      if (c.code) {
        script.expect("SELECT lineage FROM VYR.states WHERE ROWID = :row_id");
        script.binds({":row_id 5/38=AAAR3sAAEAAAACXAAC"});
        script.fail(c.code, "ORA-01410: invalid ROWID");
      }
    }
    DB_STATE_INFO s = {};
    EXPECT_EQ(db_state_old_format_scan(&inst, 1, nullptr, 0, &s), c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms_code);
    if (c.logged) EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
    EXPECT_EQ(db_state_old_format_scan(&inst, 2, nullptr, 0, &s), QO_SCAN_NOT_OPEN);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    // The instance keeps its last error between cases, and some of them expect a code of 0, so it
    // is cleared before the next one.
    vyr_xerr_clear(&inst.common.xerr);
  }
}

TEST_F(OraStatesTest, ARangeScanBindsItsBoundsAndReportsAVanishedLineage) {
  const char* range =
      "SELECT state_id,owner,creation_time,closing_time, lineage_name,parent_state_id FROM  VYR.states WHERE  "
      "state_id > :low_id AND state_id < :high_id AND lineage_name = :lineage_name ORDER BY state_id";
  // Kept prepared: the second scan binds new bounds.
  script.expect(range);
  state_columns();
  // Both bounds are exclusive: low 1 and high 9 cover states 2 to 8.
  script.binds({":low_id 3/8=1; :high_id 3/8=9; :lineage_name 3/8=3"});
  script.binds({":low_id 3/8=0; :high_id 3/8=4; :lineage_name 3/8=1"});
  // The scripted row is returned by both executions, so the second scan hands out state 3 as well
  // although it binds other bounds.
  script.row({"3", "EDITOR2", "2024-03-05 12:34:56", "2024-03-05 12:35:00", "3", "1"});
  script.expect(kLineage);
  script.binds({":lineage_name 3/8=3; :state_id 3/8=3"});
  DB_STATE_INFO s = {};
  // A state whose lineage is gone is an error here, while the full scan passes over it. The scan
  // stays open after the error: the next call goes on and meets the end of the rows.
  EXPECT_EQ(DB_state_range_scan(&inst, 1, 1, 9, 3, 1, &s), QO_STATE_NOEXIST) << "not skipped here";
  EXPECT_EQ(DB_state_range_scan(&inst, 2, 1, 9, 3, 1, &s), QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_state_range_scan(&inst, 2, 1, 9, 3, 1, &s), QO_SCAN_NOT_OPEN);
  // This scan does not ask for lineages, so the same row is returned and no lineage query is sent.
  // The closing time is four seconds after the creation time.
  ASSERT_EQ(DB_state_range_scan(&inst, 1, 0, 4, 1, 0, &s), 0);
  EXPECT_EQ(s.state_id, 3);
  EXPECT_EQ(s.closing_time, 1709642100);
  // Operation 3 closes the scan before its end. It succeeds without looking at the bounds, and the
  // fetch after it finds no open scan.
  EXPECT_EQ(DB_state_range_scan(&inst, 3, 0, 0, 0, 0, &s), 0);
  EXPECT_EQ(DB_state_range_scan(&inst, 2, 0, 0, 0, 0, &s), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStatesTest, TheParentageScanPairsEveryStateWithItsParent) {
  script.expect("SELECT state_id,parent_state_id FROM VYR.states ORDER BY state_id");
  // The base state is its own parent in the table and comes back as the pair {0, 0}, so code that
  // climbs the parents must stop at 0.
  script.row({"0", "0"});
  script.row({"1", "0"});
  script.row({"2", "1"});
  int64_t state = -1, parent = -1;
  std::vector<std::pair<int64_t, int64_t>> pairs;
  for (int rc = DB_state_parentage_scan(&inst, 1, &state, &parent); rc == 0;
       rc = DB_state_parentage_scan(&inst, 2, &state, &parent))
    pairs.emplace_back(state, parent);
  EXPECT_EQ(pairs, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {1, 0}, {2, 1}}));
  EXPECT_EQ(DB_state_parentage_scan(&inst, 2, &state, &parent), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStatesTest, TheTablesModifiedInAListOfStatesGoThroughACollection) {
  MUB_BITMAP* bits = MUB_Bitmap_Create(64, 0);
  ASSERT_NE(bits, nullptr);
  const char* sql =
      "SELECT /*+ FIRST_ROWS */ registration_id FROM VYR.mvtables_modified WHERE state_id IN (select /*+ "
      "CARDINALITY (t 10) */ t.column_value from table (CAST (:numtab as VYR.vyrnumtab)) t)";
  script.expect(sql);
  // The ids go over as one collection value, so the statement text is the same for any number of
  // states and one prepare serves them all. The blank in "1,5, 9" is accepted.
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(1, 5, 9)"});
  // The collection is emptied and refilled: a shorter list binds only its own ids.
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(4)"});
  for (const char* r : {"3", "0", "-1", "12"}) script.row({r});
  ASSERT_EQ(DB_state_list_get_modified_mvtables(&inst, nullptr, u"1,5, 9", nullptr, bits), 0);
  std::vector<int64_t> set;
  // Collects the set bits by restarting the search one past the last hit until it turns negative.
  // Registration ids 3 and 12 set bits 2 and 11; 0 and -1 have no bit and are ignored.
  for (int64_t i = MUB_Bitmap_Scan(bits, 0, 1); i >= 0; i = MUB_Bitmap_Scan(bits, i + 1, 1)) set.push_back(i);
  EXPECT_EQ(set, (std::vector<int64_t>{2, 11})) << "bit r - 1; ids below 1 set nothing";
  // The single-state call uses the kept statement with a list of one, which is why there are two
  // executions and one expected prepare.
  DB_STATE_INFO s = {};
  s.state_id = 4;
  ASSERT_EQ(DB_state_get_modified_mvtables(&inst, &s, bits), 0);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A text that is no list of ids sends nothing.
  for (const char16_t* bad : {u"SELECT state_id FROM VYR.states", u"1,,2", u"1; DROP TABLE x"})
    EXPECT_EQ(DB_state_list_get_modified_mvtables(&inst, nullptr, bad, nullptr, bits), QO_SQL_SYNTAX_ERROR);
  // A missing text gives QO_FAILURE, apart from the syntax error for a malformed one.
  EXPECT_EQ(DB_state_list_get_modified_mvtables(&inst, nullptr, nullptr, nullptr, bits), QO_FAILURE);
  EXPECT_EQ(script.statements(), "");
  MUB_Bitmap_Destroy(bits);
}

TEST_F(OraStatesTest, TheBaseStateIsInsertedAndCommitted) {
  inst.clock_offset = 0;
  DB_STATE_INFO s = {};
  s.state_id = 0;
  vyr::core::wcopy(s.owner, DB_STATE_OWNER_LEN, u"VYR");
  script.expect(
      "INSERT INTO VYR.states (state_id,owner,creation_time,closing_time,parent_state_id,lineage_name) VALUES "
      "(:state_id,:owner,:creation_time,:closing_time,:parent_state_id,:lineage_name)");
  // The record leaves both times at 0. The creation time is then bound as the current time, since
  // clock_offset is 0, and the closing time as NULL, which marks an open state.
  std::time_t now = std::time(nullptr);
  char when[32];
  std::tm t{};
  gmtime_r(&now, &t);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &t);
  script.binds({":state_id 3/8=0; :owner 5/8=VYR; :creation_time 12/7=" + std::string(when) +
                "; :closing_time 12/7=<null>; :parent_state_id 3/8=0; :lineage_name 3/8=0"});
  EXPECT_EQ(DB_states_def_insert(&inst, &s), 0);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The connection gone at the prepare.
  script.expect(
      "INSERT INTO VYR.states (state_id,owner,creation_time,closing_time,parent_state_id,lineage_name) VALUES "
      "(:state_id,:owner,:creation_time,:closing_time,:parent_state_id,:lineage_name)");
  script.fail_prepare(3114, "not connected to ORACLE");
  // Code 3114 has its own result, so a lost connection can be told from other failures, and
  // nothing is committed.
  EXPECT_EQ(DB_states_def_insert(&inst, &s), QO_DB_CONNECTION_GONE);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStatesTest, ObsoleteWritersSaySoAndFail) {
  EXPECT_EQ(DB_states_def_delete(&inst, 3), QO_FAILURE);
  EXPECT_EQ(DB_states_def_update(&inst, nullptr), QO_FAILURE);
  EXPECT_EQ(DB_states_def_trim_lineage(&inst, 3, 1), QO_FAILURE);
  EXPECT_EQ(DB_versions_def_update(&inst, nullptr), QO_FAILURE);
  EXPECT_EQ(DB_versions_def_delete(&inst, nullptr, nullptr), QO_FAILURE);
  EXPECT_EQ(DB_versions_def_rename(&inst, nullptr, nullptr, nullptr), QO_FAILURE);
  EXPECT_EQ(DB_versions_def_change_state(&inst, nullptr, 1), QO_FAILURE);
  // Unlike the calls above, this one reports success although it sends no statement either.
  EXPECT_EQ(DB_state_unflag_modified_mvtables(&inst, nullptr), 0);
  const std::string log = log_text();
  for (const char* f : {"DB_states_def_delete", "DB_states_def_trim_lineage", "DB_versions_def_change_state"})
    EXPECT_NE(log.find(std::string("Obsolete function ") + f + "() called!"), std::string::npos) << f;
  EXPECT_EQ(script.statements(), "");
}

// An older client's condition joins the text with "and" in place of its own "where", and
// a clause of its own stands as it is; the DBMS hears nothing of it.
TEST_F(OraStatesTest, ACallersConditionJoinsTheTextItIsAppendedTo) {
  // In the first case the leading blanks and the "where" give way to "and", because the text
  // already has a WHERE. An ORDER BY is joined with a blank, and a condition of white space alone
  // changes nothing.
  const struct {
    const char16_t* condition;
    const char* sql;
  } cases[] = {
      {u"  where owner = 'A'", "SELECT name FROM VYR.versions WHERE status = 1 and owner = 'A'"},
      {u"ORDER BY name", "SELECT name FROM VYR.versions WHERE status = 1 ORDER BY name"},
      {u" \t", "SELECT name FROM VYR.versions WHERE status = 1"},
  };
  for (const auto& c : cases) {
    VYRWCHAR sql[128] = u"SELECT name FROM VYR.versions WHERE status = 1";
    EXPECT_EQ(DB_sql_append_constraint(sql, c.condition), 0);
    EXPECT_EQ(vyr::core::narrow(sql), c.sql);
  }
  // A condition that would end the statement, hide its rest or join a second SELECT is
  // refused and the text left as it was.
  for (const char16_t* bad : {u"owner = 'A'; DROP TABLE x", u"owner = 'A' -- rest", u"owner = 'A' /* rest */",
                              u"owner = 'A", u"(owner = 'A'", u"owner = 'A')", u"  UNION SELECT name FROM t"}) {
    SCOPED_TRACE(vyr::core::narrow(bad));
    // The buffer is edited in place, so every case starts from a fresh copy and a refusal can be
    // compared with the whole original text.
    VYRWCHAR sql[128] = u"SELECT name FROM VYR.versions WHERE status = 1";
    EXPECT_EQ(DB_sql_append_constraint(sql, bad), QO_SQL_SYNTAX_ERROR);
    EXPECT_EQ(vyr::core::narrow(sql), "SELECT name FROM VYR.versions WHERE status = 1");
  }
  EXPECT_EQ(script.statements(), "");
}

// Adds the version statements to the state fixture and inherits its set-up and release unchanged.
class OraVersionsTest : public OraStatesTest {
 protected:
  static constexpr const char* kByName =
      "SELECT /* TULO PLK_2 */ name,owner,version_id,status,state_id,description,       parent_name,parent_owner,"
      "parent_version_id,creation_time FROM VYR.versions WHERE owner = :owner AND name = :name";
  // The creation time is SYSDATE in the text, so the database sets it and there are nine binds for
  // ten columns.
  static constexpr const char* kInsert =
      "INSERT INTO VYR.versions (name,owner,version_id,status,state_id,description,parent_name,parent_owner,"
      "parent_version_id,creation_time) VALUES (:name,:owner,:version_id,:status,:state_id,:description,"
      ":parent_name,:parent_owner,:parent_version_id,SYSDATE)";
};

TEST_F(OraVersionsTest, ReadByNameUpperCasesTheOwnerUnlessQuoted) {
  script.expect(kByName);
  // An unquoted owner is folded to upper case before it is bound. A quoted one keeps both its case
  // and its quotes: "editor1" with quotes is 9 characters, so (9 + 1) * 2 = 20 bytes against 16
  // for EDITOR1. The version name is bound as given.
  script.binds({":owner 5/16=EDITOR1; :name 5/10=work"});
  script.binds({":owner 5/20=\"editor1\"; :name 5/10=work"});
  script.row({"work", "EDITOR1", "12", "1", "44", nullptr, "DEFAULT", "VYR", "1", "2024-03-05 12:34:56"});
  DB_VERSION_INFO v = {};
  ASSERT_EQ(DB_version_get_by_name(&inst, u"editor1", u"work", &v), 0);
  EXPECT_STREQ(v.tag, "VeR");
  EXPECT_EQ(text(v.name), "work");
  EXPECT_EQ(v.version_id, 12);
  EXPECT_EQ(v.state_id, 44);
  EXPECT_EQ(text(v.description), "");
  EXPECT_EQ(text(v.parent_name), "DEFAULT");
  EXPECT_EQ(v.parent_version_id, 1);
  EXPECT_EQ(v.creation_time, 1709642096);
  // Kept prepared; a quoted owner is looked for as written.
  ASSERT_EQ(DB_version_get_by_name(&inst, u"\"editor1\"", u"work", &v), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  db_versioning_free(&inst);
  script.expect(
      "SELECT /* TULO PLK_2 */ name,owner,version_id,status,state_id,description,       parent_name,parent_owner,"
      "parent_version_id,creation_time FROM VYR.versions WHERE version_id = :version_id");
  script.binds({":version_id 3/4=8"});
  EXPECT_EQ(DB_version_get_by_id(&inst, 8, &v), QO_VERSION_NOEXIST);
  EXPECT_EQ(DB_version_get_by_id(&inst, 0, &v), QO_VERSION_NOEXIST) << "no SQL for an id below 1";
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Without the system tables the read succeeds with a cleared record, as the state read does, so
  // a result of 0 alone does not prove that the version was found.
  inst.system_tables = 0;
  v.version_id = 3;
  EXPECT_EQ(DB_version_get_by_id(&inst, 3, &v), 0);
  EXPECT_EQ(v.version_id, 0);
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraVersionsTest, AVersionScanBindsItsConditionAndAddsNoOrder) {
  // No ORDER BY is expected here, while a state scan adds one; rows come in whatever order the
  // database gives.
  script.expect(
      "SELECT name,owner,version_id,status,state_id,description,       parent_name,parent_owner,parent_version_id,"
      "       creation_time FROM   VYR.versions WHERE owner = :w1");
  script.binds({":w1 5/4=X"});
  script.row({"a", "X", "2", "1", "4", "d", nullptr, nullptr, nullptr, "2024-03-05 12:34:56"});
  DB_VERSION_INFO v = {};
  ASSERT_EQ(DB_version_scan(&inst, 1, u"owner = 'X'", &v), 0);
  EXPECT_EQ(text(v.description), "d");
  // NULL parent columns leave a parent version id of 0, a value no real version has, since ids
  // below 1 are never looked up.
  EXPECT_EQ(v.parent_version_id, 0);
  EXPECT_EQ(DB_version_scan(&inst, 2, nullptr, &v), QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_version_scan(&inst, 2, nullptr, &v), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(DB_version_scan(&inst, 1, u"owner = 'X' UNION SELECT 1 FROM dual", &v), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraVersionsTest, AUniqueNameInsertTriesEverySuffixThenGivesUp) {
  DB_VERSION_INFO v = {};
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, u"base");
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, u"EDITOR1");
  v.version_id = 5;
  v.state_id = 7;
  script.expect(kInsert);
  // Builds the binds of one insert attempt, in which nothing but the name and its buffer length
  // changes: "base" takes (4 + 1) * 2 = 10 bytes and "base01" takes 14. Empty texts and a parent
  // version id of 0 are bound as NULL.
  auto binds = [&](const std::string& name) {
    script.binds({":name 5/" + std::to_string((name.size() + 1) * 2) + "=" + name +
                  "; :owner 5/16=EDITOR1; :version_id 3/4=5; :status 68/4=0; :state_id 3/8=7; :description 5/2=<null>; "
                  ":parent_name 5/2=<null>; :parent_owner 5/2=<null>; :parent_version_id 3/4=<null>"});
  };
  binds("base");
  std::vector<std::string> names;
  // The plain name comes first and then the 256 suffixed ones in retry order, which makes the 257
  // executions checked below. The names come from the function under use, so a few are also
  // compared with literals.
  for (int32_t r = 1; r <= 256; ++r) {
    char s[3];
    ASSERT_EQ(db_version_name_suffix(r, s), 0);
    names.push_back(std::string("base") + s);
    binds(names.back());
  }
  script.fail(1, "unique constraint (VYR.VERSIONS_UK) violated");
  VYRWCHAR out[DB_VERSION_NAME_LEN];
  EXPECT_EQ(DB_versions_def_insert(&inst, &v, 1, out, 0), QO_VERSION_EXISTS);
  EXPECT_EQ(script.counts().executes, 257);
  EXPECT_EQ(names[9], "base10");
  EXPECT_EQ(names[99], "base0a");
  EXPECT_EQ(names[159], "basea0");
  // names[r - 1] belongs to retry r, so index 255 is the last attempt, with "00".
  EXPECT_EQ(names[255], "base00");
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The first free suffix is the stored name.
  script.expect(kInsert);
  binds("base");
  binds("base01");
  // Just the first execution fails, so "base" is taken and "base01" goes in. The stored name is
  // returned through out, and the insert is committed once.
  script.fail_execution(1, 1, "unique constraint (VYR.VERSIONS_UK) violated");
  ASSERT_EQ(DB_versions_def_insert(&inst, &v, 1, out, 0), 0);
  EXPECT_EQ(text(out), "base01");
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Without the unique-name flag a taken name fails.
  script.expect(kInsert);
  binds("base");
  script.fail(1, "unique constraint (VYR.VERSIONS_UK) violated");
  // Without the flag the constraint error is not translated: the caller gets the general error and
  // has to look at DBMS code 1 to learn that the name was taken.
  EXPECT_EQ(DB_versions_def_insert(&inst, &v, 0, out, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_states_test
}  // namespace vyr::ora
