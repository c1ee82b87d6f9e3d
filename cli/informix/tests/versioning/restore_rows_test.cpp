// Chosen rows restored from a lineage on Informix over the scripted driver: the rows' ids
// in a temporary log file, each row's newest adds and delete states of the lineage
// collected through a view made afresh (a leftover of an earlier run dropped first) into
// a temporary table with 64-bit state ids, the newest change of each row removed, and
// the view, the table and the log file gone at the end; a failure rolls back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "side_objects_script.h"
#include "versioning/ifx_bound_statement.h"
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
  void log_row(const char* name, const char* id = "8", const char* flags = "10", const char* column = nullptr) {
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.row({name, id, id, "12", flags, "41", column});
  }
  // The log file `name` registered as data id `id` (the owner's tables looked for once a
  // connection).
  void expect_log_open(const char* name, const char* id, const char* flags = "10", const char* column = "<null>") {
    expect(kRestoreLogByName);
    odbc_.binds({name});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    // A log file of a column's values: the column must hold integers.
    if (std::string(column) != "<null>") ifxtest::expect_parcels_adds_described(odbc_, first_);
    if (!probed_)
      for (const char* probe : {"SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfiles ",
                                "SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfile_data ",
                                "SELECT editor1_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual"})
        secondary(probe);
    probed_ = true;
    secondary("SELECT editor1_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({id});
    secondary(
        "INSERT INTO VYRSCRIPT:editor1_vyr_logfiles (  logfile_name,  logfile_id,  logfile_data_id,  "
        "registration_id,  flags,  session_tag,  column_name,  logfile_data_db,  logfile_data_owner,  "
        "logfile_data_table) VALUES (?,?,?,?,?,?,?,?,?,?)");
    odbc_.binds({name, id, id, "12", flags, "41", column, "vyrscript", "editor1", "vyr_logfile_data"});
  }
  // The ids of the log file of data id `id` written.
  void expect_log_ids(const char* id, const std::vector<const char*>& rows) {
    secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
    for (const char* row : rows) odbc_.binds({id, row});
  }
  // The log file `name` of rows 5 and 8 made as data id 8.
  void expect_row_log(const char* name) {
    expect_log_open(name, "8");
    expect_log_ids("8", {"5", "8"});
  }
  void expect_log_deleted(const char* name, const char* id = "8", const char* flags = "10",
                          const char* column = nullptr) {
    expect(kRestoreLogByName);
    odbc_.binds({name});
    log_row(name, id, flags, column);
    secondary((std::string("DELETE FROM VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_id = ") + id).c_str());
    secondary((std::string("DELETE FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = ") + id).c_str());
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

// A table with a raster column and an XML column: the rasters and documents of the adds
// rows of each chosen row's newest change are logged before those rows go, and those no
// row refers to any more are deleted after them, in the caller's unit of work; every log
// file goes. A failure at the documents' collection rolls back and deletes the log files
// made.
TEST_F(InformixRestoreRows, TheRastersAndDocumentsOfTheRowsThatGoAreLoggedAndOrphansDeleted) {
  const std::string pairs =
      "SELECT objectid || '-' || VYR_STATE_ID FROM t41_12 TT WHERE VYR_STATE_ID IN (SELECT MAX(VYR_STATE_ID)  FROM "
      "t41_12 T_ WHERE T_.objectid = TT.objectid) ";
  const std::string a = "VYRSCRIPT:'editor1'.a12", b = "VYRSCRIPT:editor1.parcels";
  const std::string going = "objectid || '-' || VYR_STATE_ID IN (" + pairs + ")";
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the documents' collection fails" : "restored");
    const std::string rows = fails ? "XX00000041_3" : "XX00000041_0", rasters = fails ? "XX00000041_4" : "XX00000041_1",
                      docs = fails ? "XX00000041_5" : "XX00000041_2";
    expect_row_log(rows.c_str());
    expect("CREATE TEMP TABLE t41_12 (objectid INTEGER, VYR_STATE_ID BIGINT) ");
    expect("DROP VIEW t41_12_v");
    odbc_.fail("42S02", -206, "The specified table (t41_12_v) is not in the database.");
    const std::string view = view_text();
    expect(view.c_str());
    expect("INSERT INTO t41_12 SELECT V_.objectid, V_.VYR_STATE_ID FROM t41_12_v V_");
    ifxtest::expect_parcels_raster_column(odbc_, first_);
    expect_log_open(rasters.c_str(), "9");
    expect(("SELECT DISTINCT raster FROM " + a + " WHERE  ( " + going + " ) AND raster IS NOT NULL").c_str());
    odbc_.column("raster", SQL_INTEGER, 10, 0, true);
    odbc_.row({"31"});
    expect_log_ids("9", {"31"});
    ifxtest::expect_parcels_xml_columns(odbc_, first_);
    expect_log_open(docs.c_str(), "10", "136", "plan");
    expect(("SELECT DISTINCT plan FROM " + a + " WHERE " + going + " AND plan IS NOT NULL").c_str());
    odbc_.column("plan", SQL_INTEGER, 10, 0, true);
    if (fails) {
      odbc_.fail("IX000", -244, "Could not do a physical-order read to fetch next row.");
      expect_log_deleted(rows.c_str());
      expect_log_deleted(docs.c_str(), "10", "136", "plan");
      expect_log_deleted(rasters.c_str(), "9");
    } else {
      odbc_.row({"52"});
      expect_log_ids("10", {"52"});
      expect(("DELETE FROM " + a + " WHERE objectid || '-' || VYR_STATE_ID IN ( " + pairs + " )").c_str());
      expect(("DELETE FROM VYRSCRIPT:'editor1'.d12 WHERE VYR_DELETES_ROW_ID || '-' || DELETED_AT IN ( " + pairs + " )")
                 .c_str());
      odbc_.no_data();
      ifxtest::expect_parcels_raster_column(odbc_, first_);
      expect(("SELECT r.raster_id FROM VYRSCRIPT:editor1.vyr_ras_7 r WHERE r.raster_id IN (SELECT vyr_row_id FROM "
              "VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = ?) AND NOT EXISTS (SELECT b.raster FROM " +
              b + " b WHERE b.raster = r.raster_id) AND NOT EXISTS (SELECT a.raster FROM " + a +
              " a WHERE a.raster = r.raster_id)")
                 .c_str());
      odbc_.binds({"9"});
      odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
      expect_log_deleted(rasters.c_str(), "9");
      const std::string doc = "VYRSCRIPT:editor1.vyr_xml_doc3";
      expect(("DELETE FROM " + doc +
              " WHERE vyr_xml_id IN (SELECT vyr_row_id FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = "
              "10) AND NOT EXISTS (SELECT plan FROM " + b + " WHERE " + b + ".plan = " + doc +
              ".vyr_xml_id) AND  NOT EXISTS (SELECT plan FROM " + a + " WHERE " + a + ".plan = " + doc + ".vyr_xml_id)")
                 .c_str());
      expect_log_deleted(docs.c_str(), "10", "136", "plan");
      expect_log_deleted(rows.c_str());
    }
    expect("DROP TABLE t41_12");
    expect("DROP VIEW t41_12_v");
    const DB_REGINFO r = restore_parcels(DB_REG_MULTIVERSION | DB_REG_RASTER | DB_REG_XML);
    const int64_t ids[] = {5, 8};
    EXPECT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(inst_, &r, 12, 7, ids, 2),
              fails ? QO_DB_IO_ERROR : 0)
        << odbc_.faults();
    const std::string primary = std::to_string(first_) + ";";
    EXPECT_EQ(odbc_.transactions().find("commit " + primary), std::string::npos) << odbc_.transactions();
    EXPECT_EQ(odbc_.transactions().find("rollback " + primary) != std::string::npos, fails) << odbc_.transactions();
    EXPECT_EQ(odbc_.faults(), "");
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

// What a state itself wrote for the listed rows goes: its adds rows and the delete
// entries it made, the state and then the log file's data id bound; nothing is committed.
// A failure of either statement rolls back with the log file still deleted: a missing
// table -37, no privilege -25, anything else -51. A table with rasters or documents,
// whose orphans this build does not collect, is refused before anything is sent.
TEST_F(InformixRestoreRows, RestoreRowsTakesBackWhatTheStateWrote) {
  const char* adds =
      "DELETE FROM VYRSCRIPT:'editor1'.a12 WHERE  VYR_STATE_ID = ? AND objectid IN (SELECT vyr_row_id FROM   "
      "VYRSCRIPT:editor1_vyr_logfile_data  WHERE logfile_data_id = ?) ";
  const char* deletes =
      "DELETE FROM VYRSCRIPT:'editor1'.d12 WHERE  DELETED_AT = ? AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id FROM   "
      "VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = ?)";
  struct Case {
    const char* what;
    int failing;  // 0 none, 1 the adds delete, 2 the deletes delete
    const char* state;
    int native;
    int rc;
  };
  const Case cases[] = {
      {"all goes", 0, nullptr, 0, 0},
      {"adds table missing", 1, "S0002", -206, QO_TABLE_NOEXIST},
      {"no privilege on the deletes table", 2, "42000", -273, QO_NO_PERMISSIONS},
      {"lock timeout", 2, "IX000", -244, QO_DB_IO_ERROR},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "XX00000041_" + std::to_string(made++);
    expect_row_log(name.c_str());
    expect(adds);
    odbc_.binds({"9", "8"});
    if (c.failing == 1) odbc_.fail(c.state, c.native, "failed");
    if (c.failing != 1) {
      expect(deletes);
      odbc_.binds({"9", "8"});
      if (c.failing == 2)
        odbc_.fail(c.state, c.native, "failed");
      else
        odbc_.no_data();
    }
    expect_log_deleted(name.c_str());
    const DB_REGINFO r = restore_parcels();
    const int64_t rows[] = {5, 8};
    ASSERT_EQ(DB_registered_table_restore_rows(inst_, &r, 9, rows, 2), c.rc) << odbc_.faults();
    if (c.rc != 0) EXPECT_EQ(inst_->common.xerr.dbms_code, c.native);
    const std::string primary = std::to_string(first_) + ";";
    EXPECT_EQ(odbc_.transactions().find("commit " + primary), std::string::npos) << odbc_.transactions();
    EXPECT_EQ(odbc_.transactions().find("rollback " + primary) != std::string::npos, c.rc != 0)
        << odbc_.transactions();
    odbc_.reset();
  }
  for (int32_t side : {DB_REG_RASTER, DB_REG_XML}) {
    const DB_REGINFO r = restore_parcels(DB_REG_MULTIVERSION | side);
    const int64_t rows[] = {5};
    EXPECT_EQ(DB_registered_table_restore_rows(inst_, &r, 9, rows, 1), QO_OPERATION_NOT_AVAILABLE);
    EXPECT_EQ(DB_registered_table_copy_state_rows(inst_, &r, 5, u"", 3, 9, u"", 4, rows, 1),
              QO_OPERATION_NOT_AVAILABLE);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

// The versioned read of the listed rows (kind 4, the log file of data id `id` joined,
// the lineage's name and state as markers), over the columns given for the base and the
// adds branch.
std::string listed_read(const std::string& adds_columns, const std::string& base_columns, const char* id) {
  const std::string data = "VYRSCRIPT:editor1_vyr_logfile_data";
  const std::string lf = " (SELECT  DISTINCT vyr_row_id  FROM " + data + " WHERE " + data + ".logfile_data_id = " + id +
                         ") LF,";
  const std::string scan =
      " ( SELECT /*+AVOID_INDEX(SL lineage_id_idx), AVOID_FULL(SL)*/ SL.lineage_id FROM VYR.state_lineages SL WHERE "
      " SL.lineage_name = ? AND  SL.lineage_id <= ?  ) SLTab ";
  return "( SELECT /*+AVOID_FULL(b)*/ " + base_columns + " FROM " + lf +
         "VYRSCRIPT:editor1.parcels b WHERE NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM "
         "VYRSCRIPT:'editor1'.d12 dd," + scan + "WHERE VYR_STATE_ID = 0 AND dd.DELETED_AT = SLTab.lineage_id AND "
         "b.objectid = dd.VYR_DELETES_ROW_ID )  AND LF.vyr_row_id = b.objectid UNION ALL SELECT /*+AVOID_FULL(a)*/" +
         adds_columns + " FROM " + lf + "VYRSCRIPT:'editor1'.a12 a WHERE NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ "
         "VYR_DELETES_ROW_ID FROM VYRSCRIPT:'editor1'.d12 dd," + scan + "WHERE dd.DELETED_AT = SLTab.lineage_id AND "
         "a.objectid = dd.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = dd.VYR_STATE_ID ) AND EXISTS (SELECT SL.lineage_id "
         "FROM VYR.state_lineages SL WHERE  SL.lineage_name = ? AND  SL.lineage_id <= ?  AND a.VYR_STATE_ID = "
         "SL.lineage_id)  AND LF.vyr_row_id = a.objectid ) parcels";
}

// The listed rows the source (state 5 of lineage 3) sees go into a second log file; the
// target's (state 9 of lineage 4) own edits of them go, the versions it sees get delete
// entries at 9, and the source's versions come in as 9's adds rows; each read binds its
// lineage's name and state where its text asks for them, both log files are deleted,
// and the unit commits once at the end. A failure after the target's own edits went
// rolls all of it back, nothing committed, both log files deleted.
TEST_F(InformixRestoreRows, CopyMakesTheSourcesVersionsTheTargets) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the delete entries fail" : "copied");
    const std::string listed = fails ? "XX00000041_2" : "XX00000041_0", seen = fails ? "XX00000041_3" : "XX00000041_1";
    const char* seen_id = "9";
    expect_row_log(listed.c_str());
    expect_log_open(seen.c_str(), seen_id);
    const std::string read = "SELECT DISTINCT parcels.objectid FROM " +
                             listed_read("a.VYR_STATE_ID,a.objectid", "0 VYR_STATE_ID,b.objectid", "8");
    expect(read.c_str());
    odbc_.binds({"3", "5", "3", "5", "3", "5"});
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.row({"5"});
    expect_log_ids(seen_id, {"5"});
    expect_log_deleted(listed.c_str());
    expect("DELETE FROM VYRSCRIPT:'editor1'.a12 WHERE  VYR_STATE_ID = ? AND objectid IN (SELECT l.vyr_row_id FROM   "
           "VYRSCRIPT:editor1_vyr_logfile_data l  WHERE  l.logfile_data_id = ?) ");
    odbc_.binds({"9", seen_id});
    odbc_.no_data();
    const std::string entries = "INSERT INTO VYRSCRIPT:'editor1'.d12 SELECT parcels.VYR_STATE_ID,parcels.objectid,9 FROM " +
                                listed_read("a.VYR_STATE_ID,a.objectid", "0 VYR_STATE_ID,b.objectid", seen_id);
    expect(entries.c_str());
    odbc_.binds({"4", "9", "4", "9", "4", "9"});
    if (fails) {
      odbc_.fail("IX000", -244, "Could not do a physical-order read to fetch next row.");
    } else {
      expect("SELECT * FROM VYRSCRIPT:editor1.a12");
      odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
      odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
      odbc_.column("vyr_state_id", SQL_BIGINT, 19, 0, false);
      const std::string copied = "INSERT INTO VYRSCRIPT:'editor1'.a12 (objectid,name,vyr_state_id)SELECT objectid,name,9 "
                                 "FROM   " + listed_read("a.objectid,a.name,9", "b.objectid,b.name,9", seen_id);
      expect(copied.c_str());
      odbc_.binds({"3", "5", "3", "5", "3", "5"});
    }
    expect_log_deleted(seen.c_str(), seen_id);
    const DB_REGINFO r = restore_parcels();
    const int64_t rows[] = {5, 8};
    EXPECT_EQ(DB_registered_table_copy_state_rows(inst_, &r, 5, u"ignored", 3, 9, u"ignored", 4, rows, 2),
              fails ? QO_DB_IO_ERROR : 0)
        << odbc_.faults();
    const std::string primary = std::to_string(first_) + ";";
    EXPECT_EQ(odbc_.transactions().find("commit " + primary) != std::string::npos, !fails) << odbc_.transactions();
    EXPECT_EQ(odbc_.transactions().find("rollback " + primary) != std::string::npos, fails) << odbc_.transactions();
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// The bound executor: the BIGINT and then the log file's data id take the markers in
// that order, the rows a change touched are kept, commit kind 1 commits the primary
// connection and kind 2 leaves it open; a prepare refused for a missing table is -37
// with nothing run, and a commit that fails is -51.
TEST_F(InformixRestoreRows, TheBoundExecutorBindsInMarkerOrderAndCommitsByKind) {
  const std::u16string sql = u"DELETE FROM VYRSCRIPT:'editor1'.a12 WHERE VYR_STATE_ID = ? AND objectid IN (SELECT "
                             u"vyr_row_id FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = ?)";
  const std::string text = vyr::core::narrow(sql);
  const int64_t state = 4294967305;  // past 32 bits
  const int32_t data_id = 8;
  struct Case {
    const char* what;
    int kind;
    int failure;  // 0 none, 1 prepare, 2 commit
    int rc;
  };
  const Case cases[] = {
      {"kept open", 2, 0, 0},
      {"committed", 1, 0, 0},
      {"missing table", 2, 1, QO_TABLE_NOEXIST},
      {"commit fails", 1, 2, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(text.c_str());
    if (c.failure == 1) {
      odbc_.fail_prepare("S0002", -206, "The specified table (a12) is not in the database.");
    } else {
      odbc_.binds({"4294967305", "8"});
      odbc_.row_count(3);
      if (c.failure == 2) odbc_.fail_end_tran("08S01", -25582, "Network connection is broken.");
    }
    inst_->rows_affected = 99;
    EXPECT_EQ(vyr::informix::S_execute_bound_stmt(inst_, sql, &state, nullptr, &data_id, c.kind, u"Error."), c.rc);
    EXPECT_EQ(inst_->rows_affected, c.failure == 1 ? 0 : 3);
    const bool committed = odbc_.transactions().find("commit " + std::to_string(first_) + ";") != std::string::npos;
    EXPECT_EQ(committed, c.kind == 1 && c.failure == 0) << odbc_.transactions();
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

}  // namespace
