// The multiversioned tables' diagnosis and repair against the state tree: refused for a
// user who is not the administrator; a repair at one state removes the rows of missing
// states, gives the older copies of a duplicated row their lost delete entries (row ids
// bound as BIGINT) and removes redundant delete entries, all in one unit of work; a
// failure part way leaves the table as it was.
#include <cstdio>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "report_scripted.h"
#include "../versioning/registry_rows.h"
#include "vyr/backend_api.h"

namespace {

using msstest::Scripted;

// Queues in a scripted driver the exact SQL, bound values and answers that a diagnosis or repair
// must produce, then makes the call and compares return code, report, log and transaction
// counters. The builders at the top assemble the expected queries, and the fixture's helpers queue
// them in the order they must arrive: state, registry scan, lock, table statements, unlock. A
// binds, row_count, output or fail belongs to the statement queued just before it, so those lines
// must stay directly behind it.
constexpr const char* kLineage =
    "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";

// Each use brings two markers, the lineage name and the highest state, so the number of values a
// query binds follows from how often this appears in it.
std::string lineage() { return kLineage; }

// The table's checks at one state, as the Part's query kinds write them for roads (a7,
// d7, row id OBJECTID).
const std::string kBusiness = "[gisdb].[editor1].[roads]", kAdds = "[gisdb].[editor1].[a7]",
                  kDeletes = "[gisdb].[editor1].[d7]";

// Finds row ids visible more than once at the state. A base row counts as a copy at state 0 and is
// hidden by a delete entry for state 0 made within the lineage; an adds row is hidden by an entry
// with its own row id and state. What remains of both halves is grouped, and a count above 1 is a
// duplicate.
std::string duplicates() {
  return "SELECT V.[OBJECTID], COUNT(V.[OBJECTID]) FROM (SELECT b.[OBJECTID] FROM " + kBusiness +
         " b WHERE b.[OBJECTID] NOT IN (SELECT VYR_DELETES_ROW_ID FROM " + kDeletes + " WHERE DELETED_AT IN (" +
         lineage() + ") AND VYR_STATE_ID = 0) UNION ALL SELECT a.[OBJECTID] FROM " + kAdds +
         " a, gisdb.vyr.VYR_state_lineages sl WHERE NOT EXISTS (SELECT 1 FROM (SELECT VYR_DELETES_ROW_ID, VYR_STATE_ID "
         "FROM " +
         kDeletes + " WHERE DELETED_AT IN (" + lineage() +
         ")) d2 WHERE d2.VYR_DELETES_ROW_ID = a.[OBJECTID] AND d2.VYR_STATE_ID = a.VYR_STATE_ID) AND a.VYR_STATE_ID = "
         "sl.lineage_id AND sl.lineage_name = ? AND sl.lineage_id <= ?) V GROUP BY V.[OBJECTID] HAVING "
         "COUNT(V.[OBJECTID]) > 1";
}

// The visible rows of duplicates() again, narrowed to the given ids and with the state of each
// copy. The ids stand in the text, so the bound values stay the same three pairs. The descending
// state order matters: each older copy is deleted at the state of the row read just before it.
std::string copies(const std::string& ids) {
  return "SELECT V.[OBJECTID], V.VYR_STATE_ID FROM (SELECT b.[OBJECTID], 0 AS VYR_STATE_ID FROM " + kBusiness +
         " b WHERE b.[OBJECTID] NOT IN (SELECT VYR_DELETES_ROW_ID FROM " + kDeletes + " WHERE DELETED_AT IN (" +
         lineage() + ") AND VYR_STATE_ID = 0) AND b.[OBJECTID] IN (" + ids + ") UNION ALL SELECT a.[OBJECTID], " +
         "a.VYR_STATE_ID FROM " + kAdds +
         " a, gisdb.vyr.VYR_state_lineages sl WHERE NOT EXISTS (SELECT 1 FROM (SELECT VYR_DELETES_ROW_ID, VYR_STATE_ID "
         "FROM " +
         kDeletes + " WHERE DELETED_AT IN (" + lineage() +
         ")) d2 WHERE d2.VYR_DELETES_ROW_ID = a.[OBJECTID] AND d2.VYR_STATE_ID = a.VYR_STATE_ID) AND a.VYR_STATE_ID = "
         "sl.lineage_id AND sl.lineage_name = ? AND sl.lineage_id <= ? AND a.[OBJECTID] IN (" +
         ids + ")) V ORDER BY V.[OBJECTID] ASC, V.VYR_STATE_ID DESC";
}

// Finds delete entries that repeat an earlier one. The union collects entries whose row id has an
// adds row at the very state of the deletion, and entries made at state 0 on a base row. A later
// entry for the same copy is redundant: if the copy at 5 is deleted at 7, where a new row is
// added, and again at 9, the entry at 9 is returned.
std::string redundant() {
  auto deletes_of = [](const char* alias) {
    return "(SELECT DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID FROM " + kDeletes +
           " WHERE VYR_STATE_ID <> -1 AND DELETED_AT IN (" + lineage() + ")) " + alias;
  };
  return "SELECT d.DELETED_AT, d.VYR_DELETES_ROW_ID, d.VYR_STATE_ID FROM " + deletes_of("d") +
         ", (SELECT dsec.DELETED_AT, dsec.VYR_DELETES_ROW_ID, dsec.VYR_STATE_ID FROM " + deletes_of("dsec") +
         ", (SELECT [OBJECTID], VYR_STATE_ID FROM " + kAdds + " WHERE VYR_STATE_ID IN (" + lineage() +
         ")) asec WHERE dsec.VYR_DELETES_ROW_ID = asec.[OBJECTID] AND dsec.DELETED_AT = asec.VYR_STATE_ID UNION ALL "
         "SELECT dsec2.DELETED_AT, dsec2.VYR_DELETES_ROW_ID, dsec2.VYR_STATE_ID FROM " +
         deletes_of("dsec2") + ", " + kBusiness +
         " b WHERE dsec2.VYR_DELETES_ROW_ID = b.[OBJECTID] AND dsec2.DELETED_AT = 0) dels WHERE d.VYR_DELETES_ROW_ID = "
         "dels.VYR_DELETES_ROW_ID AND d.VYR_STATE_ID = dels.VYR_STATE_ID AND d.DELETED_AT > dels.DELETED_AT";
}

// The strings below are built from this one at start-up, in order of declaration, so it has to
// stay above them.
const std::string kStates = "gisdb.vyr.VYR_states";
// The diagnosis counts with the kDead conditions, the repair removes with the narrower kUnread
// ones. A row whose state is gone from VYR_states but still stands in a lineage is therefore
// counted by the first and kept by the second.
const std::string kDeadAdds = "VYR_STATE_ID NOT IN (SELECT state_id FROM " + kStates + ")";
// The marks a save keeps on its copies (state -1) are neither dead nor redundant.
const std::string kDeadDeletes = "DELETED_AT NOT IN (SELECT state_id FROM " + kStates +
                                 ") OR (VYR_STATE_ID NOT IN (SELECT state_id FROM " + kStates +
                                 ") AND VYR_STATE_ID <> -1)";
// What the repair removes: rows of states gone from the lineages too.
std::string unread(const char* column) {
  return std::string(column) + " NOT IN (SELECT state_id FROM " + kStates + ") AND " + column +
         " NOT IN (SELECT lineage_id FROM gisdb.vyr.VYR_state_lineages)";
}
const std::string kUnreadAdds = unread("VYR_STATE_ID");
// The exception for -1 belongs to the second half alone: an entry whose DELETED_AT is gone from
// both tables matches whatever its VYR_STATE_ID is.
const std::string kUnreadDeletes =
    "(" + unread("DELETED_AT") + ") OR (" + unread("VYR_STATE_ID") + " AND VYR_STATE_ID <> -1)";

class MssStateTreeTables : public msstest::ScriptedWithReport {
 protected:
  // The administrator, a db_owner: the registry scan needs no permission filter.
  void open_admin() {
    // Has to come first, since it creates the instance whose fields are set below.
    open_ready();
    inst_->administrator = 1;
    inst_->permission_threshold = 250;
    inst_->role_cache.push_back(MSS_DATABASE_ROLES{u"gisdb", {u"db_owner"}, 30});
  }
  // Queued before the registry scan, because the repair reads the state first. The lineage_name 3
  // and the state id 9 are the pair that the lineage markers bind in every later query.
  void expect_state_9() {
    odbc_.expect("SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM "
                 "gisdb.vyr.VYR_states WHERE state_id = ?");
    odbc_.binds({"9"});
    odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.column("closing_time", SQL_TYPE_TIMESTAMP, 23, 3, true);
    odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
    odbc_.column("parent_state_id", SQL_BIGINT, 19, 0, false);
    odbc_.row({"9", "editor1", "2026-01-03 10:00:00", nullptr, "3", "5"});
  }
  // The registry scan: roads (7, multiversioned) and parks (8, not).
  void expect_scan() {
    odbc_.expect(
        "SELECT registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
        "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry");
    msstest::registry_columns(odbc_, true);
    odbc_.row({"7", "gisdb", "roads", "editor1", "OBJECTID", nullptr, "8", "1700000000", "DEFAULTS", "1", nullptr});
    // With object_flags 0 instead of 8, parks is passed over: no lock or count is queued for it,
    // and the summaries count one table.
    odbc_.row({"8", "gisdb", "parks", "editor1", "OBJECTID", nullptr, "0", "1700000000", "DEFAULTS", "1", nullptr});
  }
  // The test adds the bound values itself, because the mode differs: S for a diagnosis, E for a
  // repair. The answer is the procedure's return value, 0 for a lock granted and -49 for a
  // conflict.
  void expect_lock(const char* answer) {
    odbc_.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
    odbc_.output(1, answer);
  }
  void expect_unlock() {
    odbc_.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }");
    odbc_.binds({"<out>", "0", "7"});
    odbc_.output(1, "0");
  }
  void expect_count(const std::string& sql, const char* count) {
    odbc_.expect(sql.c_str());
    odbc_.column("count", SQL_BIGINT, 19, 0, false);
    odbc_.row({count});
  }
  // Fits queries with exactly three marker pairs, duplicates() and copies(). redundant() has four,
  // so its eight values are bound in the tests.
  void expect_ids(const std::string& sql, std::vector<std::vector<const char*>> rows, int columns = 2) {
    odbc_.expect(sql.c_str());
    odbc_.binds({"3", "9", "3", "9", "3", "9"});
    for (int c = 0; c < columns; ++c) odbc_.column(("c" + std::to_string(c)).c_str(), SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  // The repair's statements up to the redundant entries: no dead adds rows, one dead
  // delete entry, one row id (above 2^32) seen three times at state 9.
  void expect_repair_until_redundant() {
    // A count of 0 means that no DELETE on the adds table follows. The deletes table gets its
    // DELETE without a count, and the row count supplies the figure for the report.
    expect_count("SELECT COUNT(*) FROM " + kAdds + " WHERE " + kUnreadAdds, "0");
    odbc_.expect(("DELETE FROM " + kDeletes + " WHERE " + kUnreadDeletes).c_str());
    odbc_.row_count(1);
    expect_ids(duplicates(), {{"5000000000", "3"}});
    // The newest copy, at 9, stays visible. Going down the rows, the copy at 5 is deleted at 9 and
    // the base copy at 5, so three copies need two inserts.
    expect_ids(copies("5000000000"), {{"5000000000", "9"}, {"5000000000", "5"}, {"5000000000", "0"}});
    odbc_.expect(("INSERT INTO " + kDeletes + " (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)").c_str());
    odbc_.binds({"5", "5000000000", "9"});
    odbc_.expect(("INSERT INTO " + kDeletes + " (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)").c_str());
    odbc_.binds({"0", "5000000000", "5"});
  }
  std::string redundant_delete() {
    return "DELETE d1 FROM " + kDeletes + " d1 INNER JOIN (" + redundant() +
           ") d2 ON d1.DELETED_AT = d2.DELETED_AT AND d1.VYR_DELETES_ROW_ID = d2.VYR_DELETES_ROW_ID AND "
           "d1.VYR_STATE_ID = d2.VYR_STATE_ID";
  }
};

// No statement is queued after the open, so both calls must refuse before anything reaches the
// driver. The reason goes to the log and the report stays empty.
TEST_F(MssStateTreeTables, OnlyTheAdministrator) {
  open_ready();
  inst_->single_database = 0;
  inst_->administrator = 0;
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, nullptr, u"*", report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, nullptr, u"*", report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(report_text(), "");
  EXPECT_NE(log_text().find("Repair error: Insufficient permission"), std::string::npos);
}

// Without a version selector the diagnosis counts the rows of missing states only.
TEST_F(MssStateTreeTables, DiagnosisWithoutVersionStates) {
  open_admin();
  expect_scan();
  expect_lock("0");
  odbc_.binds({"<out>", "0", "7", "S"});
  // The 2 gives the report its line for a7, while the 0 below gives none for d7. Finding such rows
  // is no error: the call still returns 0.
  expect_count("SELECT COUNT (VYR_STATE_ID) FROM " + kAdds + " WHERE " + kDeadAdds, "2");
  expect_count("SELECT COUNT (DELETED_AT) FROM " + kDeletes + " WHERE " + kDeadDeletes, "0");
  expect_unlock();
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, nullptr, nullptr, report_), 0);
  EXPECT_EQ(report_text(),
            "2 rows referencing nonexistent states found in a7 (editor1.roads)\n"
            "Diagnose Tables: 1 multiversioned tables examined,\n"
            "                 1 multiversioned tables had orphaned, duplicate, missing or redundant rows.\n");
  // The open and the registry scan bind nothing, so the first line of bound values is the lock's.
  EXPECT_EQ(msstest::bound_values(odbc_).front(), "1=<out>;2=" + std::to_string(inst_->vyr_id) + ";3=7;4=S;");
}

TEST_F(MssStateTreeTables, RepairAtOneStateIsOneUnitOfWork) {
  open_admin();
  expect_state_9();
  expect_scan();
  expect_lock("0");
  odbc_.binds({"<out>", "0", "7", "E"});
  expect_repair_until_redundant();
  odbc_.expect(redundant_delete().c_str());
  odbc_.binds({"3", "9", "3", "9", "3", "9", "3", "9"});
  odbc_.row_count(1);
  expect_unlock();
  // Read after the open, so that the differences below are the call's own: a single commit must
  // cover both deletes and both inserts.
  const int32_t commits = inst_->trans_commits, rollbacks = inst_->trans_rollbacks;
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"editor1.roads", u"State:9", report_), 0);
  EXPECT_EQ(odbc_.faults(), "") << log_text();
  EXPECT_EQ(inst_->trans_commits, commits + 1);
  EXPECT_EQ(inst_->trans_rollbacks, rollbacks);
  EXPECT_EQ(report_text(),
            "Successfully cleaned editor1.roads\n"
            "  1 delete rows removed, 2 delete rows recreated.\n"
            "  1 redundant deletes rows removed.\n"
            "Repair Tables: 1 multiversioned tables examined, 1 multiversioned tables updated.\n");
  // Three copies at 9, 5 and 0: the copy at 5 deleted at 9, the base copy at 5; the row
  // id whole, never cut to 32 bits.
  const std::string bound = odbc_.params_log();
  // Cut to 32 bits, 5000000000 would arrive as 705032704, which is 5000000000 - 4294967296.
  EXPECT_NE(bound.find("1=5;2=5000000000;3=9;"), std::string::npos) << bound;
  EXPECT_NE(bound.find("1=0;2=5000000000;3=5;"), std::string::npos) << bound;
  EXPECT_NE(bound.find("1=3;2=9;3=3;4=9;5=3;6=9;7=3;8=9;"), std::string::npos) << bound;
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(odbc_.statements(), dir_, &why)) << why;
}

// A failure at the last step rolls the table back whole: the report counts nothing, and
// the run goes on to its summary (a table's error is reported, not returned).
TEST_F(MssStateTreeTables, AFailedRepairLeavesTheTableAsItWas) {
  open_admin();
  expect_state_9();
  expect_scan();
  expect_lock("0");
  odbc_.binds({"<out>", "0", "7", "E"});
  expect_repair_until_redundant();
  odbc_.expect(redundant_delete().c_str());
  odbc_.binds({"3", "9", "3", "9", "3", "9", "3", "9"});
  // State 40001 with error 1205 is SQL Server's report to a deadlock victim. It comes when one
  // delete and two inserts have already succeeded, so there is work to undo. The unlock is still
  // expected afterwards, as a failed table must not stay locked.
  odbc_.fail("40001", 1205, "Transaction was deadlocked.");
  expect_unlock();
  const int32_t commits = inst_->trans_commits, rollbacks = inst_->trans_rollbacks;
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, nullptr, u"State:9", report_), 0);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(inst_->trans_commits, commits);
  EXPECT_EQ(inst_->trans_rollbacks, rollbacks + 1);
  const std::string report = report_text();
  EXPECT_NE(report.find("encountered when repairing editor1.roads\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("Successfully cleaned"), std::string::npos) << report;
  EXPECT_EQ(report.find("delete rows"), std::string::npos) << report;
  EXPECT_NE(report.find("Repair Tables: 1 multiversioned tables examined, 0 multiversioned tables updated."),
            std::string::npos)
      << report;
}

// A lock conflict skips the table in the diagnosis and stops the repair.
TEST_F(MssStateTreeTables, ALockConflict) {
  open_admin();
  expect_scan();
  // Neither a count nor an unlock is queued behind the refused lock: the table is not read, and
  // there is no lock to give back.
  expect_lock("-49");
  odbc_.binds({"<out>", "0", "7", "S"});
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, nullptr, nullptr, report_), QO_LOCK_CONFLICT);
  EXPECT_NE(report_text().find("Lock Conflict when attempting to examine editor1.roads\n"), std::string::npos);
}

// A table list file: comment and blank lines skipped, exactly the listed tables examined;
// a file that cannot be read is -79 before anything is sent.
TEST_F(MssStateTreeTables, ATableListFile) {
  open_admin();
  const std::string list = dir_ + "/tables.txt";
  FILE* f = std::fopen(list.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Covers both comment forms, an empty line and a name with blanks around it. The file is closed
  // before the call, so that its text is written out when the list is read.
  std::fputs("# the roads only\n\n/* not rivers */\n  editor1.roads  \n", f);
  std::fclose(f);
  odbc_.expect(
      "SELECT registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry");
  msstest::registry_columns(odbc_, true);
  odbc_.row({"9", "gisdb", "rivers", "editor1", "OBJECTID", nullptr, "8", "1700000000", "DEFAULTS", "1", nullptr});
  odbc_.row({"7", "gisdb", "roads", "editor1", "OBJECTID", nullptr, "8", "1700000000", "DEFAULTS", "1", nullptr});
  expect_lock("0");
  odbc_.binds({"<out>", "0", "7", "S"});
  expect_count("SELECT COUNT (VYR_STATE_ID) FROM " + kAdds + " WHERE " + kDeadAdds, "0");
  expect_count("SELECT COUNT (DELETED_AT) FROM " + kDeletes + " WHERE " + kDeadDeletes, "0");
  expect_unlock();
  const std::u16string selector = u"file = " + msstest::W(list);
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, selector.c_str(), nullptr, report_), 0);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_NE(report_text().find("1 multiversioned tables examined,\n                 0 multiversioned"),
            std::string::npos);
  // Equal statement logs before and after the call show that the unreadable file stops the repair
  // before the registry is scanned.
  const std::string before = odbc_.statements();
  const std::u16string missing = u"file=" + msstest::W(dir_ + "/none.txt");
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, missing.c_str(), nullptr, report_), QO_TEMP_FILE_WRITE);
  EXPECT_EQ(odbc_.statements(), before);
  EXPECT_NE(log_text().find("Mvdata Clean: Unable to open table name file"), std::string::npos);
}

}  // namespace
