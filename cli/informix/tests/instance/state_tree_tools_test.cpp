// The multiversioned tables' diagnosis and repair on Informix, through Informix's own
// check texts: refused for a user who is not the administrator; a repair at one state
// reads the copies of a duplicated row through a log file of its ids, gives the older
// copies their lost delete entries and gathers the redundant entries in the connection's
// temporary table, all in one unit of work committed once; a failure part way leaves
// the table as it was, its temporary table dropped and no entry removed.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "../raster_store/raster_column_script.h"
#include "maintenance/ifx_repair_queries.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

class InformixStateTreeTables : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    unsetenv("VYRPRETTYSQL");
    unsetenv("VYRREPAIR_USE_NOT_IN_QRY");
    report_ = std::tmpfile();
  }
  void TearDown() override {
    if (report_) std::fclose(report_);
    Scripted::TearDown();
  }
  std::string report_text() {
    std::fflush(report_);
    std::rewind(report_);
    std::string out;
    char buffer[1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, report_)) > 0;) out.append(buffer, n);
    return out;
  }
  void expect_primary(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  // A version read under a condition, with its one row.
  void expect_version_where(const std::string& where, const std::vector<const char*>& row) {
    expect_primary(
        "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
        "creation_time FROM VYRSCRIPT:vyr.versions WHERE " + where);
    odbc_.column("name", SQL_WVARCHAR, 64, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("version_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("status", SQL_INTEGER, 10, 0, false);
    odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
    odbc_.column("parent_name", SQL_WVARCHAR, 64, 0, true);
    odbc_.column("parent_owner", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("parent_version_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("creation_time", SQL_TYPE_TIMESTAMP, 19, 0, false);
    odbc_.row(row);
  }
  // The registry's columns as a scan reads them.
  void registry_columns() {
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("database_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("table_name", SQL_WVARCHAR, 160, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("rowid_column", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
    odbc_.column("object_flags", SQL_INTEGER, 10, 0, false);
    odbc_.column("registration_date", SQL_INTEGER, 10, 0, false);
    odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("minimum_id", SQL_BIGINT, 19, 0, true);
    odbc_.column("imv_view_name", SQL_WVARCHAR, 160, 0, true);
  }
  void expect_state_9() {
    expect_primary(
        "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM VYRSCRIPT:vyr.states "
        "WHERE state_id = ?");
    odbc_.binds({"9"});
    odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("creation_time", SQL_TYPE_TIMESTAMP, 19, 0, false);
    odbc_.column("closing_time", SQL_TYPE_TIMESTAMP, 19, 0, true);
    odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
    odbc_.column("parent_state_id", SQL_BIGINT, 19, 0, false);
    odbc_.row({"9", "ann", "2026-03-29 02:32:00", nullptr, "3", "6"});
  }
  // The administrator is a DBA: the scan reads every registration. parcels (7) is
  // multiversioned, roads (8) is not.
  void expect_scan(const char* parcels_flags = "11") {
    expect_primary(
        "SELECT COUNT(*) FROM informix.sysusers WHERE usertype = 'D' AND ( username = ? OR username = 'public' OR "
        "username IN ( SELECT rolename FROM informix.sysroleauth WHERE grantee = ? ) )");
    odbc_.binds({"vyr", "vyr"});
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({"1"});
    odbc_.expect(
        "SELECT registration_id,database_name,       table_name,owner,rowid_column,       "
        "description,object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM "
        "VYRSCRIPT:vyr.table_registry ORDER BY registration_id");
    odbc_.on_connection(first_ + 1);
    registry_columns();
    odbc_.row({"7", "vyrscript", "parcels", "ann", "pid", nullptr, parcels_flags, "1700000000", nullptr, "1", nullptr});
    odbc_.row({"8", "vyrscript", "roads", "ann", "pid", nullptr, "3", "1700000000", nullptr, "1", nullptr});
  }
  void secondary(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_ + 1);
  }
  // The temporary log file of the duplicated row's id: not there by its name, made in the
  // shared table under the connection's session, the id added.
  void expect_id_log_made() {
    expect_primary(
        "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
        "VYRSCRIPT:vyr_vyr_logfiles WHERE logfile_name = ?");
    odbc_.binds({"XX00000041_0"});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    secondary("SELECT logfile_data_id FROM VYRSCRIPT:vyr_vyr_logfiles ");
    secondary("SELECT logfile_data_id FROM VYRSCRIPT:vyr_vyr_logfile_data ");
    secondary("SELECT vyr_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual");
    secondary("SELECT vyr_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({"8"});
    secondary(
        "INSERT INTO VYRSCRIPT:vyr_vyr_logfiles (  logfile_name,  logfile_id,  logfile_data_id,  registration_id,  "
        "flags,  session_tag,  column_name,  logfile_data_db,  logfile_data_owner,  logfile_data_table) VALUES "
        "(?,?,?,?,?,?,?,?,?,?)");
    odbc_.binds({"XX00000041_0", "8", "8", "7", "10", "41", "<null>", "vyrscript", "vyr", "vyr_logfile_data"});
    secondary("INSERT INTO VYRSCRIPT:vyr_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
    odbc_.binds({"8", "17"});
  }
  // The log file goes after the read: its row and its ids.
  void expect_id_log_deleted() {
    expect_primary(
        "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
        "VYRSCRIPT:vyr_vyr_logfiles WHERE logfile_name = ?");
    odbc_.binds({"XX00000041_0"});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.row({"XX00000041_0", "8", "8", "7", "10", "41", nullptr});
    secondary("DELETE FROM VYRSCRIPT:vyr_vyr_logfiles WHERE logfile_id = 8");
    secondary("DELETE FROM VYRSCRIPT:vyr_vyr_logfile_data WHERE logfile_data_id = 8");
  }
  // Registrations read by id through the registry's id-list scan on the secondary
  // connection, its statement kept prepared between the reads: parcels for 7, none for
  // another id.
  void expect_registrations(const std::vector<const char*>& ids) {
    std::string in;
    for (int i = 0; i < 30; ++i) in += i ? ",?" : "?";
    secondary(
        "SELECT registration_id,database_name,       table_name,owner,rowid_column,       "
        "description,object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM  "
        "VYRSCRIPT:vyr.table_registry WHERE registration_id IN (" + in + ") ORDER BY registration_id");
    registry_columns();
    for (size_t k = 0; k < ids.size(); ++k) {
      if (k) odbc_.next_execution();
      std::vector<std::string> binds(30, "0");
      binds[0] = ids[k];
      odbc_.binds(binds);
      if (std::string(ids[k]) == "7")
        odbc_.row({"7", "vyrscript", "parcels", "ann", "pid", nullptr, "11", "1700000000", nullptr, "1", nullptr});
      else
        odbc_.no_data();
    }
  }
  void expect_lock(const char* kind) {
    odbc_.expect("{call vyr.insert_table_lock (?,?,?)}");
    odbc_.on_connection(first_ + 1);
    odbc_.binds({std::to_string(inst_->vyr_id), "7", kind});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({"0"});
  }
  void expect_unlock() {
    odbc_.expect("{call vyr.delete_table_lock (?,?)}");
    odbc_.on_connection(first_ + 1);
    odbc_.binds({std::to_string(inst_->vyr_id), "7"});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({"0"});
  }
  void expect_count(const std::string& sql, const char* count) {
    expect_primary(sql);
    odbc_.column("(count(*))", SQL_BIGINT, 19, 0, false);
    odbc_.row({count});
  }
  void expect_ids(const std::string& sql, const std::vector<std::string>& binds,
                  const std::vector<std::vector<const char*>>& rows, int columns = 2) {
    expect_primary(sql);
    odbc_.binds(binds);
    for (int c = 0; c < columns; ++c) odbc_.column(("c" + std::to_string(c)).c_str(), SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  // Informix's own texts of a check over parcels (the builder's texts are held to their
  // golden forms with its own tests).
  std::string text(int kind, const DB_LOGFILE_INFO* log = nullptr) {
    std::u16string sql;
    EXPECT_EQ(vyr::informix::S_build_repair_query(inst_, registration(), vyr::core::widen(kBusiness),
                                                  vyr::core::widen(kAdds), vyr::core::widen(kDeletes), kind, log, &sql),
              0);
    return vyr::core::narrow(sql);
  }
  // The log file of the duplicated ids as its open filled it in: the owner's shared data
  // table, data id 8.
  static const DB_LOGFILE_INFO& id_log() {
    static const DB_LOGFILE_INFO log = [] {
      DB_LOGFILE_INFO l{};
      l.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
      l.data_id = 8;
      vyr::core::wcopy(l.data_db, DB_LOG_PART_LEN, u"VYRSCRIPT");
      vyr::core::wcopy(l.data_owner, DB_LOG_PART_LEN, u"vyr");
      vyr::core::wcopy(l.data_table, DB_LOG_PART_LEN, u"vyr_logfile_data");
      return l;
    }();
    return log;
  }
  static DB_REGINFO registration() {
    DB_REGINFO r{};
    r.registration_id = 7;
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"pid");
    return r;
  }
  // State 9 of lineage 3, once for each lineage selection.
  static std::vector<std::string> pairs(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.insert(v.end(), {"3", "9"});
    return v;
  }
  static std::string unread(const std::string& column) {
    return column + " NOT IN (SELECT state_id FROM " + kStates + ") AND " + column +
           " NOT IN (SELECT lineage_id FROM " + kLineages + ")";
  }
  static inline const std::string kStates = "VYRSCRIPT:vyr.states", kLineages = "VYRSCRIPT:vyr.state_lineages";
  static inline const std::string kBusiness = "vyrscript:ann.parcels", kAdds = "vyrscript:'ann'.a7",
                                   kDeletes = "vyrscript:'ann'.d7";
  static inline const std::string kUnreadDeletes =
      "(" + unread("DELETED_AT") + ") OR (" + unread("VYR_STATE_ID") + " AND VYR_STATE_ID <> -1)";
  // The repair's statements up to the redundant entries: no dead adds rows, one dead
  // delete entry, row 17 seen three times at state 9 (from states 9, 6 and 0), its copies
  // read through a log file of its id and given their two delete entries. The mark of
  // the transactions before the table's first statement.
  size_t expect_repair_until_redundant() {
    expect_state_9();
    expect_scan();
    expect_lock("E");
    const size_t mark = odbc_.transactions().size();
    expect_count("SELECT COUNT(*) FROM " + kAdds + " WHERE " + unread("VYR_STATE_ID"), "0");
    expect_primary("DELETE FROM " + kDeletes + " WHERE " + kUnreadDeletes);
    odbc_.row_count(1);
    expect_ids(text(1), pairs(5), {{"17", "3"}});
    expect_id_log_made();
    expect_ids(text(2, &id_log()), pairs(3), {{"17", "9"}, {"17", "6"}, {"17", "0"}});
    expect_id_log_deleted();
    expect_primary(kInsertDelete);
    odbc_.binds({"6", "17", "9"});
    expect_primary(kInsertDelete);
    odbc_.binds({"0", "17", "6"});
    return mark;
  }
  std::string gather() {
    return "INSERT INTO t41_7 (DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID) " + text(4);
  }
  static inline const std::string kInsertDelete =
      "INSERT INTO vyrscript:'ann'.d7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)";
  static inline const std::string kCreateTemp =
      "CREATE TEMP TABLE t41_7 (DELETED_AT BIGINT, VYR_DELETES_ROW_ID INTEGER, VYR_STATE_ID BIGINT) ";
  static inline const std::string kRemove =
      "DELETE FROM vyrscript:'ann'.d7 WHERE EXISTS (SELECT DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID FROM t41_7 t  "
      "WHERE vyrscript:'ann'.d7.DELETED_AT = t.DELETED_AT AND        vyrscript:'ann'.d7.VYR_DELETES_ROW_ID = "
      "t.VYR_DELETES_ROW_ID AND        vyrscript:'ann'.d7.VYR_STATE_ID = t.VYR_STATE_ID)";
  std::string commit() const { return "commit " + std::to_string(first_) + ";"; }
  std::string rollback() const { return "rollback " + std::to_string(first_) + ";"; }
  // The primary connection's commits and rollbacks since the mark (the locks and the log
  // files end theirs on the secondary one).
  std::string primary_ends_since(size_t mark) const {
    const std::string all = odbc_.transactions().substr(mark), tail = " " + std::to_string(first_) + ";";
    std::string out;
    for (size_t at = 0, end; (end = all.find(';', at)) != std::string::npos; at = end + 1) {
      const std::string one = all.substr(at, end + 1 - at);
      if (one.size() > tail.size() && one.compare(one.size() - tail.size(), tail.size(), tail) == 0) out += one;
    }
    return out;
  }
  std::FILE* report_ = nullptr;
};

TEST_F(InformixStateTreeTables, OnlyTheAdministrator) {
  open_ready("editor1");
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, nullptr, u"*", report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, nullptr, u"*", report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(odbc_.statements().size(), sent) << "nothing sent";
  EXPECT_EQ(report_text(), "");
  EXPECT_EQ(DB_instance_delete_project_instance(inst_), 0);
}

TEST_F(InformixStateTreeTables, RepairAtOneStateIsOneUnitOfWork) {
  open_ready("vyr");
  inst_->vyr_id = 41;
  // The administration entry points start the connection's log files before the tools.
  ASSERT_EQ(DB_log_init(inst_), 0) << odbc_.faults();
  const size_t mark = expect_repair_until_redundant();
  expect_primary(kCreateTemp);
  expect_primary(gather());
  odbc_.binds(pairs(4));
  expect_primary(kRemove);
  odbc_.row_count(1);
  expect_primary("DROP TABLE t41_7");
  expect_unlock();
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"ann.parcels", u"State:9", report_), 0);
  EXPECT_EQ(report_text(),
            "Successfully cleaned ann.parcels\n  1 delete rows removed, 2 delete rows recreated.\n  1 redundant "
            "deletes rows removed.\nRepair Tables: 1 multiversioned tables examined, 1 multiversioned tables "
            "updated.\n");
  EXPECT_EQ(primary_ends_since(mark), commit()) << "the table's steps committed once, after the last";
}

// A failure while gathering the redundant entries removes none: the temporary table is
// dropped, the table's earlier steps roll back with it and the run reports the table.
TEST_F(InformixStateTreeTables, AFailedGatheringLeavesTheTableAsItWas) {
  open_ready("vyr");
  inst_->vyr_id = 41;
  ASSERT_EQ(DB_log_init(inst_), 0) << odbc_.faults();
  const size_t mark = expect_repair_until_redundant();
  expect_primary(kCreateTemp);
  expect_primary(gather());
  odbc_.binds(pairs(4));
  odbc_.fail("HY000", -243, "Could not position within a table.");
  expect_primary("DROP TABLE t41_7");
  expect_unlock();
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"ann.parcels", u"State:9", report_), 0);
  EXPECT_EQ(odbc_.statements().find(kRemove), std::string::npos) << "no entry removed";
  EXPECT_EQ(report_text(),
            "Error -51 encountered when repairing ann.parcels\nRepair Tables: 1 multiversioned tables examined, 0 "
            "multiversioned tables updated.\n");
  EXPECT_EQ(primary_ends_since(mark), rollback()) << "nothing of the table committed";
}

// The diagnosis at state 9 under VYRREPAIR_USE_NOT_IN_QRY: the duplicate rows through
// the NOT IN form (kind 3), the redundant entries through kind 4, the version at the
// state named; the table locked shared, nothing written or ended on the primary.
TEST_F(InformixStateTreeTables, DiagnosisInTheNotInFormReadsAndWritesNothing) {
  setenv("VYRREPAIR_USE_NOT_IN_QRY", "1", 1);
  open_ready("vyr");
  inst_->vyr_id = 41;
  expect_state_9();
  expect_scan();
  expect_lock("S");
  const size_t mark = odbc_.transactions().size();
  expect_count("SELECT COUNT (VYR_STATE_ID) FROM " + kAdds + " WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM " +
                   kStates + ")",
               "0");
  expect_count("SELECT COUNT (DELETED_AT) FROM " + kDeletes + " WHERE DELETED_AT NOT IN (SELECT state_id FROM " +
                   kStates + ") OR (VYR_STATE_ID NOT IN (SELECT state_id FROM " + kStates + ") AND VYR_STATE_ID <> -1)",
               "0");
  expect_ids(text(3), pairs(5), {{"17", "2"}});
  expect_ids(text(4), pairs(4), {{"9", "17", "6"}}, 3);
  expect_version_where("state_id = ?", {"North", "ann", "7", "1", "9", nullptr, "DEFAULT", "vyr", "1",
                                        "2026-03-29 02:30:00"});
  odbc_.binds({"9"});
  expect_unlock();
  EXPECT_EQ(DB_instance_state_tree_diagnose_tables(inst_, u"ann.parcels", u"State:9", report_), 0);
  unsetenv("VYRREPAIR_USE_NOT_IN_QRY");
  EXPECT_EQ(report_text(),
            "1 duplicate rows found in ann.parcels\n1 redundant deletes entries found in d7 (ann.parcels)\n   "
            "Versions:\n      ann.North\nDiagnose Tables: 1 multiversioned tables examined,\n                 1 "
            "multiversioned tables had orphaned, duplicate, missing or redundant rows.\n");
  EXPECT_EQ(primary_ends_since(mark), "");
}

// The versioning catalogue's checks, with the queries and report texts of every CLI
// back-end.
class InformixStateTreeMetadata : public InformixStateTreeTables {
 protected:
  void expect_pairs(const std::string& sql, const char* a, const char* b,
                    const std::vector<std::vector<const char*>>& rows = {}) {
    expect_primary(sql);
    odbc_.column(a, SQL_BIGINT, 19, 0, false);
    odbc_.column(b, SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  static std::string not_a_state(const std::string& column) {
    return column + " NOT IN (SELECT state_id FROM " + kStates + ")";
  }
};

// Only the administrator; a catalogue whose only faults are modification rows of gone
// states: the three all-clear lines, then one line for each such row, the table named
// where the registry still holds it.
TEST_F(InformixStateTreeMetadata, TheAllClearLinesAndTheModificationRowsOfGoneStates) {
  open_ready("editor1");
  EXPECT_EQ(DB_instance_state_tree_diagnose_metadata(inst_, report_), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_instance_state_tree_repair_metadata(inst_, report_), QO_NO_PERMISSIONS);
  close();
  open_ready("vyr");
  expect_pairs("SELECT version_id,state_id FROM VYRSCRIPT:vyr.versions WHERE " + not_a_state("state_id"), "version_id",
               "state_id");
  expect_pairs("SELECT state_id,parent_state_id FROM VYRSCRIPT:vyr.states WHERE " + not_a_state("parent_state_id"),
               "state_id", "parent_state_id");
  expect_pairs("SELECT lineage_id,lineage_name FROM VYRSCRIPT:vyr.state_lineages WHERE " + not_a_state("lineage_id"),
               "lineage_id", "lineage_name");
  expect_pairs("SELECT state_id,registration_id FROM VYRSCRIPT:vyr.mvtables_modified WHERE " + not_a_state("state_id"),
               "state_id", "registration_id", {{"99", "7"}, {"98", "5"}});
  expect_registrations({"7", "5"});
  EXPECT_EQ(DB_instance_state_tree_diagnose_metadata(inst_, report_), 0);
  EXPECT_EQ(report_text(),
            "All versions reference valid states.\n\nAll states have valid parent ids.\n\nAll lineage entries have "
            "valid state ids.\n\nTable ann.parcels was reported modified in non-existing state 99\nModification "
            "entry found for nonexistant table and state (5,98)\n\n");
}

// The admin's DEFAULT version on a gone state moves to state 0; the lineage and
// modification rows of gone states go, each deletion committed.
TEST_F(InformixStateTreeMetadata, TheRepairMovesDefaultAndRemovesRowsOfGoneStates) {
  open_ready("vyr");
  expect_pairs("SELECT version_id,state_id FROM VYRSCRIPT:vyr.versions WHERE " + not_a_state("state_id"), "version_id",
               "state_id", {{"1", "40"}});
  expect_version_where("version_id = ?",
                       {"DEFAULT", "vyr", "1", "1", "40", nullptr, nullptr, nullptr, nullptr, "2026-03-29 02:30:00"});
  odbc_.binds({"1"});
  secondary("{call vyr.change_version_state(?,?,?)}");
  odbc_.binds({"vyr.DEFAULT", "40", "0"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.column("(expression)", SQL_WVARCHAR, 255, 0, true);
  odbc_.row({"0", nullptr});
  expect_pairs("SELECT state_id,parent_state_id FROM VYRSCRIPT:vyr.states WHERE " + not_a_state("parent_state_id"),
               "state_id", "parent_state_id");
  const size_t mark = odbc_.transactions().size();
  expect_primary("DELETE FROM VYRSCRIPT:vyr.state_lineages WHERE " + not_a_state("lineage_id"));
  odbc_.row_count(2);
  expect_primary("DELETE FROM VYRSCRIPT:vyr.mvtables_modified WHERE " + not_a_state("state_id"));
  odbc_.no_data();
  EXPECT_EQ(DB_instance_state_tree_repair_metadata(inst_, report_), 0);
  EXPECT_EQ(report_text(),
            "Repaired version vyr.DEFAULT's state from 40 to 0.\nAll states have valid parent ids.\n2 lineage entries "
            "with invalid state ids removed.\n0 mvtables modified rows with invalid state ids removed.\n");
  EXPECT_EQ(primary_ends_since(mark), commit() + commit());
}

}  // namespace

namespace {

// A table with a raster column (flags 11 | 0x40) whose adds rows of gone states go: the
// rasters they hold are read before the rows are deleted, and after the delete each is
// asked whether any business or adds row still holds it; a raster still held stays.
// A failed read of the raster column deletes no adds row and rolls the table back.
class InformixStateTreeRasters : public InformixStateTreeTables {
 protected:
  static inline const std::string kDeadAdds = "VYR_STATE_ID NOT IN (SELECT state_id FROM VYRSCRIPT:vyr.states) AND "
                                              "VYR_STATE_ID NOT IN (SELECT lineage_id FROM VYRSCRIPT:vyr.state_lineages)";
  size_t expect_until_dead_rows() {
    expect_state_9();
    expect_scan("75");
    expect_lock("E");
    const size_t mark = odbc_.transactions().size();
    expect_count("SELECT COUNT(*) FROM " + kAdds + " WHERE " + kDeadAdds, "2");
    expect_primary(std::string(ifxtest::kRasterColumnSelect) + "WHERE database_name = ? AND owner = ? AND table_name = ?");
    odbc_.binds({"VYRSCRIPT", "ann", "parcels"});
    ifxtest::raster_column_columns(odbc_);
    return mark;
  }
  // The column of ann's table, which the administrator reads as a DBA.
  void raster_row() {
    odbc_.row({"3", nullptr, "vyrscript", "ann", "parcels", "image", "1700000000", nullptr, "1", "0", "0", "0", "0",
               "1", "0", "1", "0", "1", nullptr, nullptr, "0", "0", "0"});
    expect_primary(
        " SELECT tabauth  FROM vyrscript:informix.systabauth au ,       vyrscript:informix.systables tab  WHERE "
        "au.tabid = tab.tabid  AND ( au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT "
        "sr.rolename      FROM vyrscript:informix.sysroleauth sr      WHERE sr.grantee = ? ) )  AND tab.owner = ?  AND "
        "tab.tabname = ?  UNION  SELECT 'SU-ID----'  FROM vyrscript:informix.sysusers su  WHERE su.usertype = 'D'  AND "
        "( su.username = ?    OR su.username = 'public'    OR su.username IN (      SELECT sr.rolename      FROM   "
        "vyrscript:informix.sysroleauth sr      WHERE  sr.grantee = ? ) ) ");
    odbc_.binds({"vyr", "vyr", "ann", "parcels", "vyr", "vyr"});
    odbc_.column("tabauth", SQL_WVARCHAR, 9, 0, false);
    odbc_.row({"SU-ID----"});
  }
};

TEST_F(InformixStateTreeRasters, TheRastersOfRemovedAddsRowsAreReadFirstAndAHeldOneStays) {
  open_ready("vyr");
  inst_->vyr_id = 41;
  ASSERT_EQ(DB_log_init(inst_), 0) << odbc_.faults();
  const size_t mark = expect_until_dead_rows();
  raster_row();
  expect_primary("SELECT DISTINCT image FROM " + kAdds + " WHERE (" + kDeadAdds + ") AND image IS NOT NULL");
  odbc_.column("image", SQL_INTEGER, 10, 0, true);
  odbc_.row({"12"});
  expect_primary("DELETE FROM " + kAdds + " WHERE " + kDeadAdds);
  odbc_.row_count(2);
  // Raster 12 is still another row's: nothing of it is deleted.
  expect_count("SELECT COUNT(*) FROM sysmaster:informix.sysdual WHERE NOT EXISTS (SELECT 1 FROM " + kBusiness +
                   " WHERE image = 12) AND NOT EXISTS (SELECT 1 FROM " + kAdds + " WHERE image = 12)",
               "0");
  expect_primary("DELETE FROM " + kDeletes + " WHERE " + kUnreadDeletes);
  odbc_.row_count(0);
  expect_ids(text(1), pairs(5), {});
  expect_primary(kCreateTemp);
  expect_primary(gather());
  odbc_.binds(pairs(4));
  expect_primary(kRemove);
  odbc_.row_count(0);
  expect_primary("DROP TABLE t41_7");
  expect_unlock();
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"ann.parcels", u"State:9", report_), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.statements().find("vyr_ras_3"), std::string::npos) << "no raster deleted";
  EXPECT_EQ(report_text().find("does not handle such tables"), std::string::npos) << report_text();
  EXPECT_EQ(primary_ends_since(mark), commit()) << "the table's steps committed once, after the last";
}

TEST_F(InformixStateTreeRasters, AFailedReadOfTheRasterColumnDeletesNoAddsRow) {
  open_ready("vyr");
  inst_->vyr_id = 41;
  ASSERT_EQ(DB_log_init(inst_), 0) << odbc_.faults();
  const size_t mark = expect_until_dead_rows();
  odbc_.fail("HY000", -243, "Could not position within a table.");
  expect_unlock();
  EXPECT_NE(DB_instance_state_tree_repair_tables(inst_, u"ann.parcels", u"State:9", report_), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(odbc_.statements().find("DELETE FROM " + kAdds), std::string::npos) << "no adds row deleted";
  EXPECT_EQ(primary_ends_since(mark).find("commit"), std::string::npos) << "nothing of the table committed";
}

// A table with an XML column (flags 11 | 0x2000): the documents of the removed adds rows
// are read first; after the delete the index rows, then the document, of each one no
// business or adds row refers to are deleted in the table's unit of work.
TEST_F(InformixStateTreeRasters, TheDocumentsNoRowHoldsGoWithTheirIndexRows) {
  open_ready("vyr");
  inst_->vyr_id = 41;
  ASSERT_EQ(DB_log_init(inst_), 0) << odbc_.faults();
  expect_state_9();
  expect_scan("8203");
  expect_lock("E");
  const size_t mark = odbc_.transactions().size();
  expect_count("SELECT COUNT(*) FROM " + kAdds + " WHERE " + kDeadAdds, "2");
  // The columns from the catalogue: the administration run has no server to ask.
  expect_primary("SELECT column_id, column_name, index_id FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ?");
  odbc_.binds({"7"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.row({"4", "doc", "2"});
  expect_primary("SELECT DISTINCT doc FROM " + kAdds + " WHERE (" + kDeadAdds + ") AND doc IS NOT NULL");
  odbc_.column("doc", SQL_INTEGER, 10, 0, true);
  odbc_.row({"31"});
  odbc_.row({"32"});
  expect_primary("DELETE FROM " + kAdds + " WHERE " + kDeadAdds);
  odbc_.row_count(2);
  const auto unheld = [&](const std::string& id) {
    return " AND NOT EXISTS (SELECT 1 FROM " + kBusiness + " WHERE doc = " + id + ") AND NOT EXISTS (SELECT 1 FROM " +
           kAdds + " WHERE doc = " + id + ")";
  };
  // Document 31 is no row's any more; 32 still is.
  expect_primary("DELETE FROM vyrscript:ann.vyr_xml_idx4 WHERE vyr_xml_id = 31" + unheld("31"));
  odbc_.row_count(3);
  expect_primary("DELETE FROM vyrscript:ann.vyr_xml_doc4 WHERE vyr_xml_id = 31" + unheld("31"));
  odbc_.row_count(1);
  expect_primary("DELETE FROM vyrscript:ann.vyr_xml_idx4 WHERE vyr_xml_id = 32" + unheld("32"));
  odbc_.no_data();
  expect_primary("DELETE FROM vyrscript:ann.vyr_xml_doc4 WHERE vyr_xml_id = 32" + unheld("32"));
  odbc_.no_data();
  expect_primary("DELETE FROM " + kDeletes + " WHERE " + kUnreadDeletes);
  odbc_.row_count(0);
  expect_ids(text(1), pairs(5), {});
  expect_primary(kCreateTemp);
  expect_primary(gather());
  odbc_.binds(pairs(4));
  expect_primary(kRemove);
  odbc_.row_count(0);
  expect_primary("DROP TABLE t41_7");
  expect_unlock();
  EXPECT_EQ(DB_instance_state_tree_repair_tables(inst_, u"ann.parcels", u"State:9", report_), 0) << odbc_.faults();
  EXPECT_EQ(primary_ends_since(mark), commit()) << "the table's steps committed once, after the last";
}

}  // namespace
