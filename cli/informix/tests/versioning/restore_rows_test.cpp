// Chosen rows restored from a lineage on Informix over the scripted driver: the rows' ids
// in a temporary log file, each row's newest adds and delete states of the lineage
// collected through a view made afresh (a leftover of an earlier run dropped first) into
// a temporary table with 64-bit state ids, the newest change of each row removed, and
// the view, the table and the log file gone at the end; a failure rolls back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kRestoreLogByName =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
    "VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_name = ?";
constexpr const char* kRestoreLineage =
    " SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id  FROM VYRSCRIPT:vyr.state_lineages l  "
    "WHERE l.lineage_name = 7 AND  l.lineage_id <= 12 ";
constexpr const char* kRestoreIds = "SELECT vyr_row_id FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = 8";

DB_REGINFO restore_parcels(int32_t flags = DB_REG_MULTIVERSION) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  r.object_flags = flags;
  return r;
}

class InformixRestoreRows : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    inst_->vyr_id = 41;
    ASSERT_EQ(DB_log_init(inst_), 0);
  }
  void secondary(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
  }
  void log_row(const char* name) {
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.row({name, "8", "8", "12", "10", "41", nullptr});
  }
  // The log file `name` of rows 5 and 8 made as data id 8 (the owner's tables looked for
  // once a connection).
  void expect_row_log(const char* name) {
    expect(kRestoreLogByName);
    odbc_.binds({name});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    if (!probed_)
      for (const char* probe : {"SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfiles ",
                                "SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfile_data ",
                                "SELECT editor1_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual"})
        secondary(probe);
    probed_ = true;
    secondary("SELECT editor1_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({"8"});
    secondary(
        "INSERT INTO VYRSCRIPT:editor1_vyr_logfiles (  logfile_name,  logfile_id,  logfile_data_id,  "
        "registration_id,  flags,  session_tag,  column_name,  logfile_data_db,  logfile_data_owner,  "
        "logfile_data_table) VALUES (?,?,?,?,?,?,?,?,?,?)");
    odbc_.binds({name, "8", "8", "12", "10", "41", "<null>", "vyrscript", "editor1", "vyr_logfile_data"});
    secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
    odbc_.binds({"8", "5"});
    odbc_.binds({"8", "8"});
  }
  void expect_log_deleted(const char* name) {
    expect(kRestoreLogByName);
    odbc_.binds({name});
    log_row(name);
    secondary("DELETE FROM VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_id = 8");
    secondary("DELETE FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = 8");
  }
  std::string view_text() const {
    const std::string a = "VYRSCRIPT:'editor1'.a12", d = "VYRSCRIPT:'editor1'.d12", ids = kRestoreIds, m = kRestoreLineage;
    return "CREATE VIEW t41_12_v (objectid, VYR_STATE_ID) AS (SELECT a.objectid, a.VYR_STATE_ID  FROM " + a +
           " a  WHERE a.VYR_STATE_ID IN  (SELECT MAX(VYR_STATE_ID)   FROM " + a +
           " AV_   WHERE a.objectid = AV_.objectid AND         AV_.objectid IN ( " + ids +
           " ) AND         AV_.VYR_STATE_ID IN ( " + m +
           " ))  UNION ALL  SELECT d.VYR_DELETES_ROW_ID, d.DELETED_AT  FROM " + d +
           " d  WHERE d.DELETED_AT IN  (SELECT MAX(DELETED_AT)   FROM " + d +
           " DV_   WHERE d.VYR_DELETES_ROW_ID = DV_.VYR_DELETES_ROW_ID AND         DV_.VYR_DELETES_ROW_ID IN ( " + ids +
           " ) AND         DV_.DELETED_AT IN ( " + m + " )) )";
  }
  bool probed_ = false;
  int restore() {
    const DB_REGINFO r = restore_parcels();
    const int64_t rows[] = {5, 8};
    return DB_registered_table_restore_rows_from_lineage_by_rowid(inst_, &r, 12, 7, rows, 2);
  }
};

// Each row's newest change goes from both tables; a leftover view of an earlier run is
// dropped and made again, never used as it stands; nothing is committed on the primary
// connection.
TEST_F(InformixRestoreRows, TheNewestChangeOfEachChosenRowGoes) {
  const std::string pairs =
      "SELECT objectid || '-' || VYR_STATE_ID FROM t41_12 TT WHERE VYR_STATE_ID IN (SELECT MAX(VYR_STATE_ID)  FROM "
      "t41_12 T_ WHERE T_.objectid = TT.objectid) ";
  for (bool leftover : {false, true}) {
    const char* name = leftover ? "XX00000041_1" : "XX00000041_0";
    expect_row_log(name);
    expect("CREATE TEMP TABLE t41_12 (objectid INTEGER, VYR_STATE_ID BIGINT) ");
    expect("DROP VIEW t41_12_v");
    if (!leftover) odbc_.fail("42S02", -206, "The specified table (t41_12_v) is not in the database.");
    const std::string view = view_text();
    expect(view.c_str());
    expect("INSERT INTO t41_12 SELECT V_.objectid, V_.VYR_STATE_ID FROM t41_12_v V_");
    const std::string adds =
        "DELETE FROM VYRSCRIPT:'editor1'.a12 WHERE objectid || '-' || VYR_STATE_ID IN ( " + pairs + " )";
    const std::string deletes =
        "DELETE FROM VYRSCRIPT:'editor1'.d12 WHERE VYR_DELETES_ROW_ID || '-' || DELETED_AT IN ( " + pairs + " )";
    expect(adds.c_str());
    expect(deletes.c_str());
    odbc_.no_data();
    expect_log_deleted(name);
    expect("DROP TABLE t41_12");
    expect("DROP VIEW t41_12_v");
    ASSERT_EQ(restore(), 0) << leftover << odbc_.faults();
    EXPECT_EQ(odbc_.transactions().find("commit " + std::to_string(first_) + ";"), std::string::npos)
        << odbc_.transactions();
    odbc_.reset();
  }
}

// A view that cannot be made ends the restore: rolled back, the log file deleted, the
// temporary objects dropped, the DBMS error kept.
TEST_F(InformixRestoreRows, AFailureRollsBackAndDropsWhatTheRunMade) {
  expect_row_log("XX00000041_0");
  expect("CREATE TEMP TABLE t41_12 (objectid INTEGER, VYR_STATE_ID BIGINT) ");
  expect("DROP VIEW t41_12_v");
  odbc_.fail("42S02", -206, "The specified table (t41_12_v) is not in the database.");
  const std::string view = view_text();
  expect(view.c_str());
  odbc_.fail("IX000", -310, "Table (t41_12_v) already exists in database.");
  expect_log_deleted("XX00000041_0");
  expect("DROP TABLE t41_12");
  expect("DROP VIEW t41_12_v");
  EXPECT_EQ(restore(), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(inst_->common.xerr.dbms_code, -310);
  EXPECT_NE(odbc_.transactions().find("rollback " + std::to_string(first_) + ";"), std::string::npos)
      << odbc_.transactions();
  EXPECT_EQ(odbc_.transactions().find("commit " + std::to_string(first_) + ";"), std::string::npos);
}

}  // namespace
