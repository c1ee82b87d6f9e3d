// The state-tree tools on DB2: refused for a user who is not the engine's administrator,
// with nothing sent; the versioning catalogue's diagnosis and repair; and the
// multiversioned tables' diagnosis and repair at one state, a table's repair one unit of
// work that a failure rolls back whole; each finding in the report file and, under the
// tool's name, in the connection's log.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "db2_working_logs.h"
#include "db2_xml_catalogue.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/cli/maintenance/state_tree_tools.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kStates = "GISDB.VYR.STATES";

std::string not_a_state(const std::string& column) {
  return column + " NOT IN (SELECT state_id FROM " + kStates + ")";
}

class Db2StateTreeTools : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { report_ = std::tmpfile(); }
  void TearDown() override {
    if (report_) std::fclose(report_);
    log_.stop();
    Db2OpenTest::TearDown();
  }
  // The connection's error log from here on, read by log_lines().
  void capture_log() { log_.start(inst_, "vyrdb2_state_tree"); }
  // The log's lines as "LEVEL text", without their time and process.
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    std::istringstream in(log_.text());
    for (std::string line; std::getline(in, line);) {
      const size_t level = line.find(' '), text = line.find("] ");
      if (level == std::string::npos || text == std::string::npos) continue;
      out.push_back(line.substr(level + 1, line.find(' ', level + 1) - level - 1) + " " + line.substr(text + 2));
    }
    return out;
  }
  // Every expected line, in this order, among the log's lines.
  void expect_logged(const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = log_lines();
    size_t at = 0;
    for (const std::string& e : expected) {
      while (at < lines.size() && lines[at] != e) ++at;
      EXPECT_LT(at, lines.size()) << "not logged in order: " << e;
      if (at == lines.size()) return;
      ++at;
    }
  }
  std::string report_text() {
    std::fflush(report_);
    std::rewind(report_);
    std::string out;
    char buffer[1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, report_)) > 0;) out.append(buffer, n);
    return out;
  }
  static void expect_pairs(const std::string& sql, const char* a, const char* b,
                           const std::vector<std::vector<const char*>>& rows = {}) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().column(a, SQL_BIGINT, 19, 0, false);
    scripted_db2().column(b, SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) scripted_db2().row(r);
  }
  // The primary connection's commits and rollbacks since the mark (the locks and the
  // scan end theirs on the autonomous one).
  std::string primary_ends_since(size_t mark) const {
    const std::string all = scripted_db2().transactions().substr(mark), tail = " " + std::to_string(primary_) + ";";
    std::string out;
    for (size_t at = 0, end; (end = all.find(';', at)) != std::string::npos; at = end + 1) {
      const std::string one = all.substr(at, end + 1 - at);
      if (one.size() > tail.size() && one.compare(one.size() - tail.size(), tail.size(), tail) == 0) out += one;
    }
    return out;
  }
  std::string commit() const { return "commit " + std::to_string(primary_) + ";"; }
  std::string rollback() const { return "rollback " + std::to_string(primary_) + ";"; }
  static void expect_version(const std::vector<const char*>& row) { expect_version_where("version_id = ?", row); }
  static void expect_version_where(const std::string& where, const std::vector<const char*>& row) {
    scripted_db2().expect(
        ("SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, "
         "parent_version_id, creation_time FROM GISDB.VYR.VERSIONS WHERE " + where).c_str());
    for (const char* c : {"NAME", "OWNER"}) scripted_db2().column(c, SQL_VARCHAR, 64, 0, false);
    for (const char* c : {"VERSION_ID", "STATUS"}) scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
    scripted_db2().column("STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const char* c : {"DESCRIPTION", "PARENT_NAME", "PARENT_OWNER"})
      scripted_db2().column(c, SQL_VARCHAR, 64, 0, true);
    scripted_db2().column("PARENT_VERSION_ID", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("CREATION_TIME", SQL_TYPE_TIMESTAMP, 26, 6, false);
    if (!row.empty()) scripted_db2().row(row);
  }
  static void expect_change_state(const char* version, const char* from, const char* to) {
    scripted_db2().expect("call VYR.vyr_change_v_state (?,?,?,?,?)");
    scripted_db2().binds({version, from, to, "<out>", "<out>"});
    scripted_db2().output(4, "0");
  }
  std::FILE* report_ = nullptr;
  db2test::LogCapture log_;
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

const std::string kVersionsOfMissing = "SELECT version_id,state_id FROM GISDB.VYR.VERSIONS WHERE " +
                                       not_a_state("state_id");
const std::string kStatesWithoutParent = "SELECT state_id,parent_state_id FROM GISDB.VYR.STATES WHERE " +
                                         not_a_state("parent_state_id");
const std::string kLineagesOfMissing = "SELECT lineage_id,lineage_name FROM GISDB.VYR.STATE_LINEAGES WHERE " +
                                       not_a_state("lineage_id");
const std::string kModifiedOfMissing = "SELECT state_id,registration_id FROM GISDB.VYR.MVTABLES_MODIFIED WHERE " +
                                       not_a_state("state_id");

TEST_F(Db2StateTreeTools, OnlyTheAdministrator) {
  open_as("EDITOR1", u"editor1");
  const size_t sent = scripted_db2().statements().size();
  EXPECT_EQ(DB_instance_state_tree_diagnose_metadata(inst_, report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_repair_metadata(inst_, report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, nullptr, u"*", report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, nullptr, u"*", report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(scripted_db2().statements().size(), sent) << "nothing sent";
  EXPECT_EQ(report_text(), "");
  EXPECT_EQ(DB_instance_delete_project_instance(inst_), 0);
}

TEST_F(Db2StateTreeTools, AConsistentCatalogue) {
  open_as("VYR", u"vyr");
  expect_pairs(kVersionsOfMissing, "VERSION_ID", "STATE_ID");
  expect_pairs(kStatesWithoutParent, "STATE_ID", "PARENT_STATE_ID");
  expect_pairs(kLineagesOfMissing, "LINEAGE_ID", "LINEAGE_NAME");
  expect_pairs(kModifiedOfMissing, "STATE_ID", "REGISTRATION_ID");
  capture_log();
  EXPECT_EQ(DB_instance_state_tree_diagnose_metadata(inst_, report_), 0);
  EXPECT_EQ(report_text(),
            "All versions reference valid states.\n\nAll states have valid parent ids.\n\nAll lineage entries have "
            "valid state ids.\n\n\n");
  // The same findings in the connection's log, under the tool's name.
  expect_logged({"ERROR Diagnose Metadata: All versions reference valid states.",
                 "ERROR Diagnose Metadata: All states have valid parent ids.",
                 "ERROR Diagnose Metadata: All lineage entries have valid state ids."});
}

// The child (7) comes first and its parent, the admin's DEFAULT, lost its state as well:
// the child is reported, DEFAULT moves to state 0; a state with a missing parent is only
// reported; the lineage and modified-table rows of missing states go, each committed.
TEST_F(Db2StateTreeTools, TheRepairMovesDefaultAndRemovesRowsOfMissingStates) {
  open_as("VYR", u"vyr");
  expect_pairs(kVersionsOfMissing, "VERSION_ID", "STATE_ID", {{"7", "40"}, {"1", "40"}});
  expect_version({"WORK", "EDITOR1", "7", "1", "40", nullptr, "DEFAULT", "VYR", "1", "2026-01-01 10:00:00.000000"});
  scripted_db2().binds({"7"});
  expect_version({"DEFAULT", "VYR", "1", "1", "40", nullptr, nullptr, nullptr, nullptr, "2026-01-01 10:00:00.000000"});
  scripted_db2().binds({"1"});
  expect_version({"DEFAULT", "VYR", "1", "1", "40", nullptr, nullptr, nullptr, nullptr, "2026-01-01 10:00:00.000000"});
  scripted_db2().binds({"1"});
  expect_change_state("VYR.DEFAULT", "40", "0");
  expect_pairs(kStatesWithoutParent, "STATE_ID", "PARENT_STATE_ID", {{"12", "99"}});
  const size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect(("DELETE FROM GISDB.VYR.STATE_LINEAGES WHERE " + not_a_state("lineage_id")).c_str());
  scripted_db2().row_count(2);
  scripted_db2().expect(("DELETE FROM GISDB.VYR.MVTABLES_MODIFIED WHERE " + not_a_state("state_id")).c_str());
  scripted_db2().no_data();
  capture_log();
  EXPECT_EQ(DB_instance_state_tree_repair_metadata(inst_, report_), 0);
  EXPECT_EQ(report_text(),
            "Version EDITOR1.WORK references state 40, which does not exist, nor does its parent version have a valid "
            "state id\n"
            "Repaired version VYR.DEFAULT's state from 40 to 0.\n"
            "State 12 has a parent id of 99, which is invalid -- contact TULO support.\n"
            "2 lineage entries with invalid state ids removed.\n"
            "0 mvtables modified rows with invalid state ids removed.\n");
  // The same findings in the connection's log, under the tool's name.
  expect_logged({"ERROR Repair Metadata: Version EDITOR1.WORK references state 40, which does not exist, nor does its parent version have a valid state id",
                 "ERROR Repair Metadata: Repaired version VYR.DEFAULT's state from 40 to 0.",
                 "ERROR Repair Metadata: State 12 has a parent id of 99, which is invalid -- contact TULO support.",
                 "ERROR Repair Metadata: 2 lineage entries with invalid state ids removed.",
                 "ERROR Repair Metadata: 0 mvtables modified rows with invalid state ids removed."});
  EXPECT_EQ(primary_ends_since(mark), commit() + commit());
}

// The table's checks as the tools write them for EDITOR1.ROADS (registration 12, row id
// OBJECTID, delta tables A12 and D12).
const std::string kBusiness = "EDITOR1.ROADS", kAdds = "GISDB.EDITOR1.A12", kDeletes = "GISDB.EDITOR1.D12";
const std::string kLineages = "GISDB.VYR.STATE_LINEAGES";

std::string lineage() {
  return "SELECT l.lineage_id FROM " + kLineages + " l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
}

std::string visible(bool counted, const std::string& ids) {
  const std::string in = counted ? "" : " AND b.OBJECTID IN (" + ids + ")";
  return std::string(counted ? "SELECT V.OBJECTID, COUNT(V.OBJECTID) FROM (SELECT b.OBJECTID"
                             : "SELECT V.OBJECTID, V.VYR_STATE_ID FROM (SELECT b.OBJECTID, 0 AS VYR_STATE_ID") +
         " FROM " + kBusiness + " b WHERE b.OBJECTID NOT IN (SELECT VYR_DELETES_ROW_ID FROM " + kDeletes +
         " WHERE DELETED_AT IN (" + lineage() + ") AND VYR_STATE_ID = 0)" + in + " UNION ALL SELECT a.OBJECTID" +
         (counted ? "" : ", a.VYR_STATE_ID") + " FROM " + kAdds + " a, " + kLineages +
         " sl WHERE NOT EXISTS (SELECT 1 FROM (SELECT VYR_DELETES_ROW_ID, VYR_STATE_ID FROM " + kDeletes +
         " WHERE DELETED_AT IN (" + lineage() +
         ")) d2 WHERE d2.VYR_DELETES_ROW_ID = a.OBJECTID AND d2.VYR_STATE_ID = a.VYR_STATE_ID) AND a.VYR_STATE_ID = "
         "sl.lineage_id AND sl.lineage_name = ? AND sl.lineage_id <= ?" +
         (counted ? ") V GROUP BY V.OBJECTID HAVING COUNT(V.OBJECTID) > 1"
                  : " AND a.OBJECTID IN (" + ids + ")) V ORDER BY V.OBJECTID ASC, V.VYR_STATE_ID DESC");
}

std::string redundant() {
  auto deletes_of = [](const char* alias) {
    return "(SELECT DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID FROM " + kDeletes +
           " WHERE VYR_STATE_ID <> -1 AND DELETED_AT IN (" + lineage() + ")) " + alias;
  };
  return "SELECT d.DELETED_AT, d.VYR_DELETES_ROW_ID, d.VYR_STATE_ID FROM " + deletes_of("d") +
         ", (SELECT dsec.DELETED_AT, dsec.VYR_DELETES_ROW_ID, dsec.VYR_STATE_ID FROM " + deletes_of("dsec") +
         ", (SELECT OBJECTID, VYR_STATE_ID FROM " + kAdds + " WHERE VYR_STATE_ID IN (" + lineage() +
         ")) asec WHERE dsec.VYR_DELETES_ROW_ID = asec.OBJECTID AND dsec.DELETED_AT = asec.VYR_STATE_ID UNION ALL "
         "SELECT dsec2.DELETED_AT, dsec2.VYR_DELETES_ROW_ID, dsec2.VYR_STATE_ID FROM " +
         deletes_of("dsec2") + ", " + kBusiness +
         " b WHERE dsec2.VYR_DELETES_ROW_ID = b.OBJECTID AND dsec2.DELETED_AT = 0) dels WHERE d.VYR_DELETES_ROW_ID = "
         "dels.VYR_DELETES_ROW_ID AND d.VYR_STATE_ID = dels.VYR_STATE_ID AND d.DELETED_AT > dels.DELETED_AT";
}

// What the repair removes: rows of states gone from the lineages too.
std::string unread(const std::string& column) {
  return not_a_state(column) + " AND " + column + " NOT IN (SELECT lineage_id FROM " + kLineages + ")";
}
const std::string kUnreadDeletes =
    "(" + unread("DELETED_AT") + ") OR (" + unread("VYR_STATE_ID") + " AND VYR_STATE_ID <> -1)";
const std::string kInsertDelete = "INSERT INTO " + kDeletes + " (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)";

// State 9 of lineage 3, as every lineage selection binds it.
const std::vector<std::string> kAtState9 = {"3", "9", "3", "9", "3", "9"};
const std::vector<std::string> kAtState9Redundant = {"3", "9", "3", "9", "3", "9", "3", "9"};

class Db2StateTreeTables : public Db2StateTreeTools {
 protected:
  void SetUp() override {
    Db2StateTreeTools::SetUp();
    before_ = vyr::db2::db_group_lookup_set(gis_group);
    open_as("VYR", u"vyr");
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2StateTreeTools::TearDown();
  }
  static int gis_group(const std::string&, std::vector<std::string>* groups) {
    *groups = {"gis"};
    return 0;
  }
  void expect_state_9() {
    scripted_db2().expect(
        "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM GISDB.VYR.STATES "
        "WHERE state_id = ?");
    scripted_db2().binds({"9"});
    scripted_db2().column("STATE_ID", SQL_BIGINT, 19, 0, false);
    scripted_db2().column("OWNER", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("CREATION_TIME", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().column("CLOSING_TIME", SQL_TYPE_TIMESTAMP, 26, 6, true);
    scripted_db2().column("LINEAGE_NAME", SQL_BIGINT, 19, 0, false);
    scripted_db2().column("PARENT_STATE_ID", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({"9", "EDITOR1", "2026-01-03 10:00:00.000000", nullptr, "3", "6"});
  }
  // The administrator holds DBADM: the scan reads every row. ROADS (12) is
  // multiversioned, PARKS (13) is not.
  void expect_scan(const char* roads_flags = "11", bool authority = true) {
    if (authority) {  // read once per instance
      scripted_db2().expect(
          " SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , 'GIS','VYR' ) "
          "OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )");
      scripted_db2().on_connection(autonomous_);
      scripted_db2().binds({"VYR"});
      scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({"1"});
    }
    scripted_db2().expect(
        "SELECT registration_id,database_name,       table_name,owner,rowid_column,       description,object_flags,"
        "registration_date,       config_keyword,minimum_id,imv_view_name FROM GISDB.VYR.TABLE_REGISTRY ORDER BY "
        "registration_id");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().column("REGISTRATION_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DATABASE_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
    scripted_db2().column("OWNER", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("ROWID_COLUMN", SQL_VARCHAR, 32, 0, true);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    scripted_db2().column("OBJECT_FLAGS", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("REGISTRATION_DATE", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("CONFIG_KEYWORD", SQL_VARCHAR, 32, 0, true);
    scripted_db2().column("MINIMUM_ID", SQL_BIGINT, 19, 0, true);
    scripted_db2().column("IMV_VIEW_NAME", SQL_VARCHAR, 160, 0, true);
    scripted_db2().row(
        {"12", "GISDB", "ROADS", "EDITOR1", "OBJECTID", nullptr, roads_flags, "1700000000", nullptr, "1", nullptr});
    scripted_db2().row({"13", "GISDB", "PARKS", "EDITOR1", "OBJECTID", nullptr, "3", "1700000000", nullptr, "1", nullptr});
  }
  void expect_lock(const char* kind) {
    scripted_db2().expect("call VYR.vyr_add_tableLock (?,?,?,?,?)");
    scripted_db2().binds({std::to_string(inst_->vyr_id), "12", kind, "<out>", "<out>"});
    scripted_db2().output(4, "0");
  }
  void expect_unlock() {
    scripted_db2().expect("call VYR.vyr_del_tableLock (?,?,?,?)");
    scripted_db2().binds({std::to_string(inst_->vyr_id), "12", "<out>", "<out>"});
    scripted_db2().output(3, "0");
  }
  static void expect_versions_at_9() {
    expect_version_where("state_id = ?",
                         {"WORK", "EDITOR1", "7", "1", "9", nullptr, "DEFAULT", "VYR", "1", "2026-01-01 10:00:00.000000"});
    scripted_db2().binds({"9"});
  }
  static void expect_count(const std::string& sql, const char* count) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().column("COUNT", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({count});
  }
  static void expect_ids(const std::string& sql, const std::vector<std::string>& binds,
                         const std::vector<std::vector<const char*>>& rows, int columns = 2) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().binds(binds);
    for (int c = 0; c < columns; ++c) scripted_db2().column(("C" + std::to_string(c)).c_str(), SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) scripted_db2().row(r);
  }
  // Up to the recreated delete entries: no dead adds rows, one dead delete entry, row 17
  // seen three times at state 9, from states 9, 6 and 0.
  void expect_repair_until_redundant() {
    expect_count("SELECT COUNT(*) FROM " + kAdds + " WHERE " + unread("VYR_STATE_ID"), "0");
    scripted_db2().expect(("DELETE FROM " + kDeletes + " WHERE " + kUnreadDeletes).c_str());
    scripted_db2().row_count(1);
    expect_ids(visible(true, ""), kAtState9, {{"17", "3"}});
    expect_ids(visible(false, "17"), kAtState9, {{"17", "9"}, {"17", "6"}, {"17", "0"}});
    scripted_db2().expect(kInsertDelete.c_str());
    scripted_db2().binds({"6", "17", "9"});
    scripted_db2().expect(kInsertDelete.c_str());
    scripted_db2().binds({"0", "17", "6"});
  }
  static std::string redundant_delete() {
    return "DELETE FROM " + kDeletes + " WHERE (DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID) IN (" + redundant() +
           ")";
  }
};

// A row id seen three times at state 9, from states 9, 6 and 0: two delete entries, the
// copy of 6 deleted at 9 and the copy of 0 at 6; the redundant entries go; all of it
// committed once, after the last step.
TEST_F(Db2StateTreeTables, RepairAtOneStateIsOneUnitOfWork) {
  expect_state_9();
  expect_scan();
  expect_lock("E");
  const size_t mark = scripted_db2().transactions().size();
  expect_repair_until_redundant();
  scripted_db2().expect(redundant_delete().c_str());
  scripted_db2().binds(kAtState9Redundant);
  scripted_db2().row_count(1);
  expect_unlock();
  capture_log();
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"EDITOR1.ROADS", u"State:9", report_), 0);
  EXPECT_EQ(report_text(),
            "Successfully cleaned EDITOR1.ROADS\n  1 delete rows removed, 2 delete rows recreated.\n  1 redundant "
            "deletes rows removed.\nRepair Tables: 1 multiversioned tables examined, 1 multiversioned tables "
            "updated.\n");
  // The same findings in the connection's log, under the tool's name.
  expect_logged({"ERROR Repair Tables: Begin Processing EDITOR1.ROADS",
                 "ERROR Repair Tables: 1 duplicates found in EDITOR1.ROADS at state 9, lineage name 3.",
                 "ERROR Repair Tables: 1 delete rows removed, 2 delete rows recreated.",
                 "ERROR Repair Tables: 1 redundant deletes rows removed.",
                 "DIAG Repair Tables: 1 multiversioned tables examined, 1 multiversioned tables updated."});
  EXPECT_EQ(primary_ends_since(mark), commit());
}

// A failure part way (the second delete entry refused) rolls the table back whole:
// nothing of it is committed and the run reports the table's error.
TEST_F(Db2StateTreeTables, AFailedRepairLeavesTheTableAsItWas) {
  expect_state_9();
  expect_scan();
  expect_lock("E");
  const size_t mark = scripted_db2().transactions().size();
  expect_repair_until_redundant();
  scripted_db2().fail("23505", -803, "duplicate key");
  expect_unlock();
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"EDITOR1.ROADS", u"State:9", report_), 0);
  EXPECT_EQ(report_text(),
            "S_execute_sql (\"" + kInsertDelete +
                "\") Execute Immediate error (-51).\nUnable to insert the missing delete entries\nEXTENDED "
                "ERROR:\n  duplicate key\n  23505\nError -51 encountered when repairing EDITOR1.ROADS\nRepair "
                "Tables: 1 multiversioned tables examined, 0 multiversioned tables updated.\n");
  EXPECT_EQ(primary_ends_since(mark), rollback()) << "nothing of the table committed";
}

// The diagnosis at state 9 reads and reports only: two adds rows of missing states, one
// row id seen twice, one redundant delete entry, and the version at state 9; the table
// is locked shared and nothing is committed on the primary connection.
TEST_F(Db2StateTreeTables, DiagnosisAtOneStateReportsAndWritesNothing) {
  expect_state_9();
  expect_scan();
  expect_lock("S");
  const size_t mark = scripted_db2().transactions().size();
  expect_count("SELECT COUNT (VYR_STATE_ID) FROM " + kAdds + " WHERE " + not_a_state("VYR_STATE_ID"), "2");
  expect_count("SELECT COUNT (DELETED_AT) FROM " + kDeletes + " WHERE " + not_a_state("DELETED_AT") + " OR (" +
                   not_a_state("VYR_STATE_ID") + " AND VYR_STATE_ID <> -1)",
               "0");
  expect_ids(visible(true, ""), kAtState9, {{"17", "2"}});
  expect_ids(redundant(), kAtState9Redundant, {{"9", "17", "6"}}, 3);
  expect_versions_at_9();
  expect_unlock();
  capture_log();
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, nullptr, u"State:9", report_), 0);
  EXPECT_EQ(report_text(),
            "2 rows referencing nonexistent states found in a12 (EDITOR1.ROADS)\n1 duplicate rows found in "
            "EDITOR1.ROADS\n1 redundant deletes entries found in d12 (EDITOR1.ROADS)\n   Versions:\n      "
            "EDITOR1.WORK\nDiagnose Tables: 1 multiversioned tables examined,\n                 1 multiversioned "
            "tables had orphaned, duplicate, missing or redundant rows.\n");
  // The same findings in the connection's log, under the tool's name.
  expect_logged({"ERROR Diagnose Tables: 2 rows referencing nonexistent states found in a12 (EDITOR1.ROADS)",
                 "ERROR Diagnose Tables: 1 duplicate rows found in EDITOR1.ROADS",
                 "ERROR Diagnose Tables: 1 redundant deletes entries found in d12 (EDITOR1.ROADS)",
                 "ERROR Diagnose Tables: Versions:",
                 "ERROR Diagnose Tables:       EDITOR1.WORK",
                 "ERROR Diagnose Tables: 1 multiversioned tables examined,                  1 multiversioned tables had orphaned, duplicate, missing or redundant rows."});
  EXPECT_EQ(primary_ends_since(mark), "");
}

// A state argument names a state after "State:" (blanks before the number allowed), and
// a version when no number follows; a state or version that is not there ends the run
// with its code before any table is read.
TEST_F(Db2StateTreeTables, TheStateArgumentNamesAStateOrAVersion) {
  struct Case {
    const char16_t* argument;
    bool state;  // read as a state (else as a version)
    const char* bound;
    int rc;
  } cases[] = {
      {u"State: 12", true, "12", QO_STATE_NOEXIST},
      {u"state:", false, "state:", QO_VERSION_NOEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.argument));
    if (c.state) {
      scripted_db2().expect(
          "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM GISDB.VYR.STATES "
          "WHERE state_id = ?");
      scripted_db2().binds({c.bound});
      scripted_db2().column("STATE_ID", SQL_BIGINT, 19, 0, false);
    } else {
      expect_version_where("owner = ? AND name = ?", {});
      scripted_db2().binds({"VYR", c.bound});
    }
    EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, nullptr, c.argument, report_), c.rc);
  }
  EXPECT_EQ(report_text(), "") << "no table examined";
}

// A table with a raster and an XML column: the rasters and documents of its adds rows of
// missing states are collected before the rows go, those no row holds any more deleted
// after them in the table's unit of work. A failed raster collection or deletion rolls
// the table back and is its error; every log file goes on every path.
class Db2StateTreeHeldColumns : public Db2StateTreeTables {
 protected:
  void SetUp() override {
    Db2StateTreeTables::SetUp();
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    inst_->vyr_id = 17;
    inst_->max_standalone_logs = 0;
    inst_->allow_session_logfile = 0;
    inst_->hold_logpool_tables = 0;
    ASSERT_EQ(DB_log_init(inst_), 0);
    logs_.set_autonomous(autonomous_);
  }
  void TearDown() override {
    logs_.expect_end();
    DB_log_end(inst_);
    Db2StateTreeTables::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  void expect(const std::string& sql) const {
    o().expect(sql.c_str());
    o().on_connection(primary_);
  }
  // The document log <n> of DOC (column 5) of the adds rows, made on the log files' own
  // connection.
  void expect_documents_log(int n, const std::string& id) const {
    expect("SELECT column_id, column_name FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = 12 ORDER BY column_id");
    o().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
    o().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    o().row({"5", "DOC"});
    const std::string log = "XX00000017_" + std::to_string(n);
    logs_.expect_lookup(log);
    expect("SELECT * FROM GISDB.EDITOR1.A12");
    o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    o().column("DOC", SQL_INTEGER, 10, 0, true);
    o().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    db2test::expect_xml_column_marks({{"5", "DOC", nullptr, "128"}}, primary_);
    o().expect("SELECT NEXTVAL FOR VYR.vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1");
    o().column("1", SQL_INTEGER, 10, 0, false);
    o().row({id.c_str()});
    o().expect(
        "INSERT INTO GISDB.VYR.VYR_LOGFILES (logfile_name, logfile_id, logfile_data_id, registration_id, flags, "
        "session_tag, column_name, logfile_data_db, logfile_data_owner, logfile_data_table) VALUES "
        "(?,?,?,?,?,?,?,?,?,?)");
    o().binds({log, id, id, "12", "136", "17", "DOC", "GISDB", "VYR", "VYR_LOGFILE_DATA"});
  }
  // Of the logged rasters, raster 5 no row holds: it goes with its (no) bands.
  void expect_orphan_rasters(const char* id, bool fails) const {
    expect(std::string("SELECT raster_id FROM EDITOR1.VYR_RAS_4 WHERE raster_id IN (SELECT vyr_row_id FROM "
                       "GISDB.VYR.VYR_LOGFILE_DATA WHERE logfile_data_id = ?) AND NOT EXISTS (SELECT RASTER FROM "
                       "EDITOR1.ROADS WHERE EDITOR1.ROADS.RASTER = EDITOR1.VYR_RAS_4.raster_id) AND NOT EXISTS "
                       "(SELECT RASTER FROM EDITOR1.A12 WHERE EDITOR1.A12.RASTER = EDITOR1.VYR_RAS_4.raster_id)"));
    o().binds({id});
    o().column("RASTER_ID", SQL_INTEGER, 10, 0, false);
    o().row({"5"});
    db2test::expect_bandless_raster_deleted(o(), primary_, "EDITOR1", "5");
    if (fails) o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  }
  // Of the logged documents, the one no row refers to goes.
  void expect_orphan_documents(const std::string& id) const {
    expect("DELETE FROM EDITOR1.VYR_XML_DOC5 WHERE vyr_xml_id IN (SELECT vyr_row_id FROM GISDB.VYR.VYR_LOGFILE_DATA "
           "WHERE logfile_data_id = " + id +
           ") AND NOT EXISTS (SELECT DOC FROM EDITOR1.ROADS WHERE EDITOR1.ROADS.DOC = EDITOR1.VYR_XML_DOC5.vyr_xml_id) "
           "AND  NOT EXISTS (SELECT DOC FROM EDITOR1.A12 WHERE EDITOR1.A12.DOC = EDITOR1.VYR_XML_DOC5.vyr_xml_id)");
    o().row_count(1);
  }
  db2test::WorkingLogScript logs_{"VYR", "12"};
};

TEST_F(Db2StateTreeHeldColumns, RemovedAddsRowsTakeTheRastersAndDocumentsOnlyTheyHeld) {
  const std::string flags = std::to_string(11 | DB_REG_RASTER | DB_REG_XML);
  enum Case { kRepaired, kDeletionFails, kCollectionFails };
  for (Case c : {kRepaired, kDeletionFails, kCollectionFails}) {
    SCOPED_TRACE(c == kRepaired ? "repair" : c == kDeletionFails ? "a failed raster deletion" : "a failed collection");
    const bool fails = c != kRepaired;
    expect_scan(flags.c_str(), !fails);
    expect_lock("E");
    const size_t mark = scripted_db2().transactions().size();
    expect_count("SELECT COUNT(*) FROM " + kAdds + " WHERE " + unread("VYR_STATE_ID"), "2");
    const int n = 2 * int(c);
    const std::string rasters = std::to_string(7 + n), docs = std::to_string(8 + n);
    if (!fails) {
      db2test::expect_raster_column_select(o(), primary_, {"GISDB", "EDITOR1", "ROADS"});
      db2test::raster_column_row(o(), "4", "EDITOR1", "ROADS", "RASTER", nullptr);
      const std::string in =
          "(GRANTEE IN ('PUBLIC','GIS','VYR') OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE "
          "rl.GRANTEE = ?) )";
      o().expect(("SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND "
                  "TABNAME = ? AND  " + in + " UNION SELECT 'Y','Y','Y','Y' FROM SYSCAT.DBAUTH WHERE " + in +
                  " AND DBADMAUTH = 'Y'")
                     .c_str());
      o().binds({"EDITOR1", "ROADS", "VYR", "VYR"});
      for (const char* c : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"}) o().column(c, SQL_CHAR, 1, 0, false);
      o().row({"Y", "Y", "Y", "Y"});
    }
    logs_.expect_made(n, rasters.c_str(), {});
    expect("SELECT DISTINCT RASTER FROM GISDB.EDITOR1.A12 WHERE ( ( " + unread("VYR_STATE_ID") +
           " ) AND RASTER IS NOT NULL)");
    if (c == kCollectionFails) {
      // Nothing deleted; the raster log goes after the rollback.
      o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
      logs_.expect_deleted(n, rasters.c_str());
      expect_unlock();
      EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"EDITOR1.ROADS", nullptr, report_), 0)
          << scripted_db2().faults();
      EXPECT_EQ(primary_ends_since(mark).substr(0, rollback().size()), rollback()) << primary_ends_since(mark);
      EXPECT_EQ(scripted_db2().faults(), "");
      continue;
    }
    o().column("RASTER", SQL_INTEGER, 10, 0, false);
    o().row({"5"});
    logs_.expect_ids(rasters.c_str(), {"5"});
    expect_documents_log(n + 1, docs);
    expect("SELECT DISTINCT DOC FROM GISDB.EDITOR1.A12 WHERE (" + unread("VYR_STATE_ID") + " AND DOC IS NOT NULL)");
    o().column("DOC", SQL_INTEGER, 10, 0, false);
    o().row({"501"});
    logs_.expect_ids(docs.c_str(), {"501"});
    expect("DELETE FROM " + kAdds + " WHERE " + unread("VYR_STATE_ID"));
    o().row_count(2);
    expect_orphan_rasters(rasters.c_str(), fails);
    if (!fails) expect_orphan_documents(docs);
    if (!fails) {
      scripted_db2().expect(("DELETE FROM " + kDeletes + " WHERE " + kUnreadDeletes).c_str());
      scripted_db2().no_data();
    }
    // The log files go after the table's commit or rollback.
    logs_.expect_deleted(n + 1, docs.c_str(), "136", "DOC");
    logs_.expect_deleted(n, rasters.c_str());
    expect_unlock();
    EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"EDITOR1.ROADS", nullptr, report_), 0)
        << scripted_db2().faults();
    // The table's own end comes first: nothing of it is committed before (the log
    // files' deletions after it end their own work).
    const std::string end = fails ? rollback() : commit();
    EXPECT_EQ(primary_ends_since(mark).substr(0, end.size()), end) << primary_ends_since(mark);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  EXPECT_EQ(report_text(),
            "Successfully cleaned EDITOR1.ROADS\n  2 adds rows removed.\nRepair Tables: 1 multiversioned tables "
            "examined, 1 multiversioned tables updated.\nError -51 encountered when repairing EDITOR1.ROADS\nRepair "
            "Tables: 1 multiversioned tables examined, 0 multiversioned tables updated.\nError -51 encountered when "
            "repairing EDITOR1.ROADS\nRepair Tables: 1 multiversioned tables examined, 0 multiversioned tables "
            "updated.\n");
}

// The states "*" examines besides the version states: where two versions part below a
// run of states no version uses, the state where they part, and none of the run above it.
TEST(Db2StateTreeBranches, TheStateWhereVersionsPartAndNotTheRunAboveIt) {
  struct Case {
    const char* what;
    std::vector<int64_t> versions;
    std::vector<vyr::cli::StateParent> tree;
    std::vector<int64_t> extra;
  } cases[] = {
      {"a chain 0..3 with versions at 5 and 7 below 3", {5, 7}, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 3}, {7, 3}}, {3}},
      {"one version state: nothing to compare", {7}, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 3}, {7, 3}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> extra{99};
    const int rc = vyr::cli::db_state_tree_branch_states(
        c.versions, c.tree, [](int64_t, std::vector<int64_t>*) { return QO_FAILURE; }, &extra);
    EXPECT_EQ(rc, 0) << c.what;
    EXPECT_EQ(extra, c.extra) << c.what;
  }
}

}  // namespace
