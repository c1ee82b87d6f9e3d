// The state-tree repair's texts on Informix (golden for the duplicate rows and the
// redundant deletes, the log-file filter of the rows a log file holds, the marker pairs
// of each kind) and the removal of redundant delete rows through the connection's
// temporary table: gathered per pair, removed once, never after a failed pair.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "maintenance/ifx_repair_queries.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::S_build_repair_query;
using vyr::informix::S_delete_redundant_deletes;

// Compares whole statement texts with strings put together from shared pieces, then runs the
// removal of redundant deletes against a scripted connection. The plain tests and the fixture both
// get their texts from build(), which needs a log record only for kind 2. The removal tests gather
// with build(4), the same text the first test spells out in full. VYRPRETTYSQL changes the texts
// and belongs to the whole process, so it has to be unset before a text is built for comparison.
const std::u16string kBusiness = u"VYRSCRIPT:'ann'.parcels";
const std::u16string kAdds = u"VYRSCRIPT:'ann'.a7";
const std::u16string kDeletes = u"VYRSCRIPT:'ann'.d7";

DB_REGINFO registration() {
  DB_REGINFO r{};
  r.registration_id = 7;
  // The count of 4 takes the terminator along with the three letters.
  std::copy_n(u"pid", 4, r.rowid_column);
  return r;
}

// The lineage as the texts write it.
const std::string kLin =
    "(SELECT l.lineage_id FROM vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?)";
// x is the alias of the rows being tested. The text holds kLin once and so adds one marker pair,
// lineage name first and highest state second.
std::string not_deleted(const std::string& x) {
  return "WHERE NOT EXISTS (SELECT  VYR_DELETES_ROW_ID,VYR_STATE_ID FROM VYRSCRIPT:'ann'.d7 WHERE DELETED_AT IN " +
         kLin + " AND " + x + ".pid = VYR_DELETES_ROW_ID AND " + x + ".VYR_STATE_ID = VYR_STATE_ID)";
}
// Two marker pairs: one inside not_deleted("a"), one for the lineage join at the end.
const std::string kAddsOfLineage = "VYRSCRIPT:'ann'.a7 a, vyr.state_lineages sl " + not_deleted("a") +
                                   " AND a.VYR_STATE_ID = sl.lineage_id AND sl.lineage_name = ? AND sl.lineage_id <= ?";

std::string build(int kind, const DB_LOGFILE_INFO* log = nullptr, DB_INSTANCE* inst = nullptr) {
  // The seed shows whether the builder writes its output: a kind without a text must leave an
  // empty string, not this word.
  std::u16string sql = u"unchanged";
  static DB_INSTANCE blank{};
  EXPECT_EQ(S_build_repair_query(inst ? inst : &blank, registration(), kBusiness, kAdds, kDeletes, kind, log, &sql), 0);
  return vyr::core::narrow(sql);
}

class InformixRepairQueries : public ifxtest::Scripted {
 protected:
  // The id 31 set here and registration 7 give the temporary table its name, t31_7. The reset
  // comes after open_ready(), so a test's script starts once the connection is open.
  void SetUp() override {
    Scripted::SetUp();
    unsetenv("VYRPRETTYSQL");
    open_ready();
    inst_->vyr_id = 31;
    odbc_.reset();
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  std::string temp_ = "t31_7";
  std::string create_ = "CREATE TEMP TABLE t31_7 (DELETED_AT BIGINT, VYR_DELETES_ROW_ID INTEGER, VYR_STATE_ID BIGINT) ";
  // A method rather than a field, because field initializers run before SetUp has unset
  // VYRPRETTYSQL and build(4) would then follow the caller's environment.
  std::string insert() { return "INSERT INTO t31_7 (DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID) " + build(4); }
  // A row goes only when all three columns match a gathered row, so another delete of the same row
  // id at a different DELETED_AT stays.
  std::string remove_ =
      "DELETE FROM VYRSCRIPT:'ann'.d7 WHERE EXISTS (SELECT DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID FROM t31_7 t  "
      "WHERE VYRSCRIPT:'ann'.d7.DELETED_AT = t.DELETED_AT AND        VYRSCRIPT:'ann'.d7.VYR_DELETES_ROW_ID = "
      "t.VYR_DELETES_ROW_ID AND        VYRSCRIPT:'ann'.d7.VYR_STATE_ID = t.VYR_STATE_ID)";
  std::string drop_ = "DROP TABLE t31_7";
  std::string commit() const { return "commit " + std::to_string(first_) + ";"; }
};

TEST(InformixRepairQueryTexts, TheDuplicateRowsAndTheRedundantDeletes) {
  unsetenv("VYRPRETTYSQL");
  // A base row counts only if the lineage also holds an adds row with its pid. A base row with one
  // live adds row gives 1 + 1 = 2 and is listed; a single adds row without a base row gives 1 and
  // is not. The text holds five marker pairs: one for the base rows' deletes and two in each use
  // of kAddsOfLineage.
  const std::string kind1 =
      "SELECT V__7.pid,COUNT(V__7.pid) FROM (SELECT b.pid FROM VYRSCRIPT:'ann'.parcels b WHERE NOT EXISTS (SELECT  "
      "VYR_DELETES_ROW_ID FROM VYRSCRIPT:'ann'.d7 WHERE DELETED_AT IN " + kLin +
      " AND b.pid = VYR_DELETES_ROW_ID AND VYR_STATE_ID = 0) AND b.pid IN (SELECT a.pid FROM " + kAddsOfLineage +
      ") UNION ALL SELECT a.pid FROM " + kAddsOfLineage + ") V__7 GROUP BY V__7.pid HAVING COUNT(V__7.pid) > 1";
  EXPECT_EQ(build(1), kind1);
  // Kind 3 tests the base rows' deletes with NOT IN; the rest is kind 1's.
  const std::string not_in = "b.pid NOT IN (SELECT VYR_DELETES_ROW_ID FROM VYRSCRIPT:'ann'.d7 WHERE DELETED_AT IN " +
                             kLin + " AND VYR_STATE_ID = 0)";
  std::string kind3 = kind1;
  // The first NOT EXISTS belongs to the base rows, so this range covers their delete test alone
  // and leaves those of the adds rows as they are.
  const size_t from = kind3.find("NOT EXISTS"), to = kind3.find(" AND b.pid IN");
  kind3.replace(from, to - from, not_in);
  // Kind 3 has no blank before UNION; the 11 characters replaced are the whole of ") UNION ALL".
  kind3.replace(kind3.find(") UNION ALL"), 11, ")UNION ALL");
  EXPECT_EQ(build(3), kind3);

  const std::string deletes_of = "(SELECT DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID FROM VYRSCRIPT:'ann'.d7 WHERE "
                                 "DELETED_AT IN " + kLin + ") ";
  // A delete is redundant when an earlier one for the same row id and state already hits a real
  // row: an adds row whose state equals its DELETED_AT, or a base row when DELETED_AT is 0. With
  // deletes of row 3, state 2 at 5 and 9 and an adds row 3 of state 5, the one at 9 is selected
  // and the one at 5 is not, since 5 > 5 fails.
  EXPECT_EQ(build(4),
            "SELECT d.DELETED_AT, d.VYR_DELETES_ROW_ID, d.VYR_STATE_ID FROM " + deletes_of +
                "d, (SELECT dsec.DELETED_AT,dsec.VYR_DELETES_ROW_ID,dsec.VYR_STATE_ID FROM " + deletes_of +
                "dsec, (SELECT pid,VYR_STATE_ID FROM VYRSCRIPT:'ann'.a7 WHERE VYR_STATE_ID IN " + kLin +
                ") asec WHERE dsec.VYR_DELETES_ROW_ID = asec.pid AND dsec.DELETED_AT = asec.VYR_STATE_ID UNION ALL "
                "SELECT dsec2.DELETED_AT,dsec2.VYR_DELETES_ROW_ID,dsec2.VYR_STATE_ID FROM " + deletes_of +
                "dsec2, VYRSCRIPT:'ann'.parcels b WHERE dsec2.VYR_DELETES_ROW_ID = b.pid AND dsec2.DELETED_AT = 0) "
                "dels WHERE d.VYR_DELETES_ROW_ID = dels.VYR_DELETES_ROW_ID AND d.VYR_STATE_ID = dels.VYR_STATE_ID "
                "AND d.DELETED_AT > dels.DELETED_AT");

  // Each kind's marker pairs; no text for another kind.
  for (int kind : {1, 3, 4}) {
    const std::string text = build(kind);
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 2 * vyr::informix::kRepairPairs[kind]) << kind;
  }
  // An unknown kind still returns 0, so a caller can tell it only by the empty text.
  for (int kind : {0, 5, -1}) EXPECT_EQ(build(kind), "") << kind;

  // Pretty texts end each group with a line; the statement is the same otherwise.
  setenv("VYRPRETTYSQL", "1", 1);
  std::string pretty = build(1);
  // Unset before the checks, as later texts built in this process would otherwise carry line ends
  // too.
  unsetenv("VYRPRETTYSQL");
  EXPECT_GE(std::count(pretty.begin(), pretty.end(), '\n'), 5);
  // Removing the line ends must give kind 1 back exactly, so they are added beside the blanks and
  // never replace one.
  pretty.erase(std::remove(pretty.begin(), pretty.end(), '\n'), pretty.end());
  EXPECT_EQ(pretty, kind1);
}

TEST_F(InformixRepairQueries, TheRowsOfALogFileFilterByItsDataIdUnlessItOwnsItsTable) {
  struct Case {
    const char* what;
    int32_t flags, data_id;
    const char* table;  // the data table's name in the log record (null: the shared one)
    bool filtered;
    bool owned = false;  // the record names the shared table's database and owner
  };
  // Having its own table does not by itself drop the filter: with data id 3 the standalone log
  // file is still filtered, with data id 0 it is not.
  for (const Case& c : {Case{"shared data table", 0, 12, nullptr, true},
                        Case{"own table, data id 0", DB_LOG_STANDALONE, 0, "lf_own", false},
                        Case{"own table with a data id", DB_LOG_STANDALONE, 3, "lf_own", true},
                        Case{"shared data table of its owner", DB_LOG_ROWID, 8, nullptr, true, true}}) {
    SCOPED_TRACE(c.what);
    DB_LOGFILE_INFO log{};
    log.flags = c.flags;
    log.data_id = c.data_id;
    if (c.table || c.owned) {
      // These copies bring no terminator; the zeroed record supplies it.
      std::copy_n(u"VYRSCRIPT", 9, log.data_db);
      std::copy_n(u"ann", 3, log.data_owner);
      const std::u16string t = vyr::core::widen(c.table ? c.table : "vyr_logfile_data");
      std::copy(t.begin(), t.end(), log.data_table);
    }
    const std::string text = build(2, &log, inst_);
    const std::string data =
        c.table ? "VYRSCRIPT:ann_lf_own" : c.owned ? "VYRSCRIPT:ann_vyr_logfile_data" : "vyr_logfile_data";
    // The parenthesis closing right after the table name makes this match the unfiltered form
    // only.
    const size_t lf = text.find("(SELECT DISTINCT vyr_row_id FROM " + data + ")");
    const size_t filtered = text.find("(SELECT DISTINCT vyr_row_id FROM " + data + " WHERE " + data + ".");
    ASSERT_NE(c.filtered ? filtered : lf, std::string::npos) << text;
    const size_t at = c.filtered ? filtered : lf;
    // The 6 is the length of ") LF_ ", so the piece runs from the subquery's opening parenthesis
    // through its alias.
    const std::string ids = text.substr(at, text.find(") LF_ ", at) + 6 - at);
    // Both branches read the same row ids.
    EXPECT_NE(text.find(ids, at + 1), std::string::npos);
    EXPECT_EQ(ids.find(".logfile_data_id = " + std::to_string(c.data_id) + ")") != std::string::npos, c.filtered)
        << ids;
    EXPECT_EQ(ids.find(" WHERE ") != std::string::npos, c.filtered) << ids;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("SELECT V__7.pid,V__7.VYR_STATE_ID FROM (SELECT b.pid,0 VYR_STATE_ID FROM "
                         "VYRSCRIPT:'ann'.parcels b, ", 0),
              0u)
        << text;
    EXPECT_NE(text.find("AND LF_.vyr_row_id = b.pid UNION ALL SELECT a.pid,a.VYR_STATE_ID FROM VYRSCRIPT:'ann'.a7 a, "
                        "vyr.state_lineages sl, "),
              std::string::npos);
    // Within one pid the highest state comes first; the base row, selected with state 0, follows
    // the positive ones.
    const std::string tail = " AND LF_.vyr_row_id = a.pid) V__7 ORDER BY V__7.pid ASC,V__7.VYR_STATE_ID DESC";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The data id stands in the text as a number, so filtered and unfiltered texts need the same
    // count of markers.
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 2 * vyr::informix::kRepairPairs[2]);
  }
}

TEST_F(InformixRepairQueries, RedundantDeletesAreGatheredPerPairAndRemovedOnce) {
  const int64_t states[] = {3, 4};
  const int64_t lineages[] = {1, 4};
  expect(create_);
  // One INSERT is expected for both pairs, with one set of values for each. Its four marker pairs
  // repeat lineage and state: lineage 1 with state 3 gives 1, 3 four times.
  expect(insert());
  odbc_.binds({"1", "3", "1", "3", "1", "3", "1", "3"});
  odbc_.binds({"4", "4", "4", "4", "4", "4", "4", "4"});
  expect(remove_);
  odbc_.row_count(2);
  expect(drop_);
  // Starting at -1 shows that the count is written by the call; the 2 comes from the row count of
  // the DELETE.
  int32_t removed = -1;
  EXPECT_EQ(S_delete_redundant_deletes(inst_, registration(), kBusiness, kAdds, kDeletes, states, lineages, 2, &removed),
            0);
  EXPECT_EQ(removed, 2);
  // The temporary table's CREATE, the removal and the DROP each commit.
  EXPECT_EQ(odbc_.transactions(), commit() + commit() + commit());

  // No pairs: the table is made and dropped, nothing is gathered and nothing removed.
  odbc_.reset();
  expect(create_);
  expect(insert());
  // The DELETE is still sent with nothing gathered, and its no-data answer must count as 0 rows
  // rather than as a failure.
  expect(remove_);
  odbc_.no_data();
  expect(drop_);
  EXPECT_EQ(S_delete_redundant_deletes(inst_, registration(), kBusiness, kAdds, kDeletes, nullptr, nullptr, 0, &removed),
            0);
  EXPECT_EQ(removed, 0);
}

TEST_F(InformixRepairQueries, AFailedPairOrCreateRemovesNothing) {
  const int64_t states[] = {1, 2, 3};
  const int64_t lineages[] = {1, 1, 1};
  // Failing at 1 stops before anything is gathered; failing at 3 leaves two pairs gathered, and
  // even those must not lead to a removal.
  for (int failing : {1, 3}) {
    SCOPED_TRACE(failing);
    odbc_.reset();
    expect(create_);
    expect(insert());
    // Values are scripted up to and including the failing pair, so no later pair may be tried.
    for (int i = 1; i <= failing; ++i) {
      const std::string state = std::to_string(i);
      odbc_.binds({"1", state, "1", state, "1", state, "1", state});
    }
    odbc_.fail_execution(failing, "HY000", -243, "Could not position within a table.");
    // The temporary table is dropped after a failure too.
    expect(drop_);
    int32_t removed = -1;
    EXPECT_LT(S_delete_redundant_deletes(inst_, registration(), kBusiness, kAdds, kDeletes, states, lineages, 3, &removed),
              0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(odbc_.statements().find("DELETE FROM"), std::string::npos);
    EXPECT_EQ(inst_->common.xerr.dbms_code, -243) << "the drop keeps the failure's error";
  }
  // A table that cannot be made: the failure is said with its statement, nothing else runs.
  odbc_.reset();
  // Only text logged from here on is searched, so an earlier message cannot satisfy the check.
  const size_t logged = log_text().size();
  expect(create_);
  odbc_.fail("42000", -310, "Table (t31_7) already exists in database.");
  int32_t removed = -1;
  EXPECT_LT(S_delete_redundant_deletes(inst_, registration(), kBusiness, kAdds, kDeletes, states, lineages, 3, &removed), 0);
  EXPECT_NE(log_text().substr(logged).find("Error creating temporary table with SQL (" + create_ + ")"),
            std::string::npos);
}

}  // namespace
