// Listed rows of a multiversioned table moved between states on DB2 over the scripted
// driver: the row ids go into a temporary log file whose data table the statements
// join (the data id bound), the log file is deleted on every path, and what changes
// stays in the caller's unit of work, which a failure rolls back.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_delta_registration.h"
#include "db2_open_fixture.h"
#include "db2_working_logs.h"
#include "db2_xml_catalogue.h"
#include "versioning/lineage_restore_texts.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The versioned read of the listed rows (its log file joined) under the table's own name,
// with the adds part's and the base part's select lists.
std::string listed_read(const std::string& adds_columns, const std::string& base_columns) {
  const std::string lf =
      " (SELECT  DISTINCT vyr_row_id FROM GISDB.EDITOR1.VYR_LOGFILE_DATA  WHERE logfile_data_id = ? ) LF,";
  const std::string sl = " SL.lineage_name = ? AND SL.lineage_id <= ?  ";
  return "(SELECT " + adds_columns + " FROM " + lf + "GISDB.EDITOR1.A12 a WHERE  LF.vyr_row_id = a.OBJECTID  AND "
         "EXISTS (SELECT * FROM VYR.state_lineages SL WHERE a.VYR_STATE_ID = SL.lineage_id AND " + sl +
         ") AND NOT EXISTS ( SELECT * FROM VYR.state_lineages SL,GISDB.EDITOR1.D12 d WHERE d.DELETED_AT = "
         "SL.lineage_id AND " + sl + "AND a.VYR_STATE_ID = d.VYR_STATE_ID AND a.OBJECTID = d.VYR_DELETES_ROW_ID  ) "
         "UNION ALL SELECT " + base_columns + " FROM " + lf + "EDITOR1.ROADS b WHERE NOT EXISTS (SELECT * FROM "
         "VYR.state_lineages SL,GISDB.EDITOR1.D12 d WHERE d.DELETED_AT = SL.lineage_id AND " + sl +
         "AND b.OBJECTID = d.VYR_DELETES_ROW_ID )  AND LF.vyr_row_id = b.OBJECTID ) ROADS";
}
const std::string kStateAndRowId = listed_read("a.VYR_STATE_ID,a.OBJECTID", "0 VYR_STATE_ID,b.OBJECTID");
const std::string kCopiedColumns = listed_read("a.OBJECTID,a.NAME,9", "b.OBJECTID,b.NAME,9");

class Db2StateRowCopies : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    inst_->vyr_id = 17;
    inst_->max_standalone_logs = 0;
    inst_->allow_session_logfile = 0;
    inst_->hold_logpool_tables = 0;
    ASSERT_EQ(DB_log_init(inst_), 0);
    reg_ = db2test::roads_registration();
    logs_.set_autonomous(autonomous_);
  }
  void TearDown() override {
    logs_.expect_end();
    DB_log_end(inst_);
    Db2OpenTest::TearDown();
  }
  void expect(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
  }
  void expect_working_log(int n, const char* id, const std::vector<std::string>& ids) { logs_.expect_made(n, id, ids); }
  void expect_log_deleted(int n, const char* id) { logs_.expect_deleted(n, id); }
  void mark() { mark_ = scripted_db2().transactions().size(); }
  void expect_documents_log(int n, const std::string& docs_id) {
    db2test::expect_documents_log(logs_, primary_, n, docs_id);
  }

  std::string ends() const { return scripted_db2().transactions().substr(mark_); }
  DB_REGINFO reg_{};
  size_t mark_ = 0;
  db2test::WorkingLogScript logs_{"EDITOR1", "12"};
};

// The state's own adds rows and deletes rows of the listed ids go, the log file's data
// id bound after the state; rows the state never edited touch nothing and are no
// failure; nothing is committed.
TEST_F(Db2StateRowCopies, RestoreTakesBackWhatTheStateWroteForTheListedRows) {
  const int64_t ids[] = {77, 78};
  expect_working_log(0, "7", {"77", "78"});
  expect("DELETE FROM GISDB.EDITOR1.A12 WHERE  VYR_STATE_ID = ? AND OBJECTID IN (SELECT vyr_row_id FROM   "
         "GISDB.EDITOR1.VYR_LOGFILE_DATA  WHERE logfile_data_id = ?) ");
  scripted_db2().binds({"9", "7"});
  expect("DELETE FROM GISDB.EDITOR1.D12 WHERE  DELETED_AT = ? AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id FROM   "
         "GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE logfile_data_id = ?)");
  scripted_db2().binds({"9", "7"});
  scripted_db2().no_data();
  expect_log_deleted(0, "7");
  mark();
  EXPECT_EQ(DB_registered_table_restore_rows(inst_, &reg_, 9, ids, 2), 0) << scripted_db2().faults();
  EXPECT_EQ(ends().find("commit " + std::to_string(primary_)), std::string::npos) << ends();
}

// Per listed row the latest edit of the lineage, from both delta tables, gathered in the
// connection's session table (the data id, lineage name and state bound for each half);
// the adds and deletes rows of those edits go; the session table is dropped, the log
// file deleted, nothing committed. A failing gather rolls back and still cleans up.
TEST_F(Db2StateRowCopies, LineageRestoreRemovesTheLatestEditOfEachRow) {
  const std::string fill = db2test::lineage_restore_fill(), latest = db2test::lineage_restore_latest();
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing gather" : "restore");
    const int64_t rows[] = {77};
    expect_working_log(fails ? 1 : 0, fails ? "8" : "7", {"77"});
    const char* data_id = fails ? "8" : "7";
    expect("DECLARE GLOBAL TEMPORARY TABLE SESSION.t12 AS (SELECT OBJECTID, VYR_STATE_ID FROM GISDB.EDITOR1.A12 WHERE "
           "1 = 2 ) DEFINITION ONLY WITH REPLACE ON COMMIT PRESERVE ROWS ");
    expect(fill);
    scripted_db2().binds({data_id, "3", "9", data_id, "3", "9"});
    if (fails) {
      scripted_db2().fail("57011", -904, "resource unavailable");
    } else {
      expect("DELETE FROM GISDB.EDITOR1.A12 WHERE (OBJECTID,VYR_STATE_ID) IN ( " + latest + " )");
      expect("DELETE FROM GISDB.EDITOR1.D12 WHERE (VYR_DELETES_ROW_ID,DELETED_AT) IN ( " + latest + " )");
      scripted_db2().no_data();
    }
    expect_log_deleted(fails ? 1 : 0, data_id);
    expect("DROP TABLE SESSION.t12");
    mark();
    EXPECT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(inst_, &reg_, 9, 3, rows, 1),
              fails ? QO_DB_IO_ERROR : 0);
    const std::string primary = std::to_string(primary_) + ";";
    EXPECT_EQ(ends().find("commit " + primary), std::string::npos) << ends();
    EXPECT_EQ(ends().find("rollback " + primary) != std::string::npos, fails) << ends();
  }
}

// The listed rows the source sees go into a second log file; the target's own edits of
// them go, the versions the target sees get deletes rows at the target, and the source's
// versions come in as the target's adds rows; both log files are deleted and the unit
// commits once at the end. Each read binds its lineage's name and state and the log
// file's data id where its text asks for them.
TEST_F(Db2StateRowCopies, CopyMakesTheSourcesVersionsTheTargets) {
  const int64_t rows[] = {77, 78};
  // A table with an XML column also logs the documents of the target's own edits that go
  // and deletes those no row refers to once the source's versions are in.
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "with documents" : "plain");
    if (xml) reg_.object_flags |= DB_REG_XML;
    const int n = xml ? 2 : 0;
    const std::string listed = xml ? "9" : "7", seen = xml ? "10" : "8", docs = "11";
    expect_working_log(n, listed.c_str(), {"77", "78"});
    expect_working_log(n + 1, seen.c_str(), {});
    expect("SELECT DISTINCT ROADS.OBJECTID FROM " + kStateAndRowId);
    scripted_db2().binds({listed, "3", "5", "3", "5", listed, "3", "5"});
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"77"});
    logs_.expect_ids(seen.c_str(), {"77"});
    expect_log_deleted(n, listed.c_str());
    if (xml) {
      expect_documents_log(n + 2, docs);
      expect("SELECT DISTINCT DOC FROM GISDB.EDITOR1.A12 WHERE (VYR_STATE_ID = 9 AND OBJECTID IN (SELECT vyr_row_id "
             "FROM   GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE  logfile_data_id = " + seen + ") AND DOC IS NOT NULL)");
      scripted_db2().column("DOC", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({"501"});
      logs_.expect_ids(docs.c_str(), {"501"});
    }
    expect("DELETE FROM GISDB.EDITOR1.A12 WHERE  VYR_STATE_ID = ? AND OBJECTID IN (SELECT l.vyr_row_id FROM   "
           "GISDB.EDITOR1.VYR_LOGFILE_DATA l  WHERE  l.logfile_data_id = ?) ");
    scripted_db2().binds({"9", seen});
    scripted_db2().no_data();
    expect("INSERT INTO GISDB.EDITOR1.D12 SELECT ROADS.VYR_STATE_ID,ROADS.OBJECTID,9 FROM " + kStateAndRowId);
    scripted_db2().binds({seen, "4", "9", "4", "9", seen, "4", "9"});
    expect("SELECT * FROM GISDB.EDITOR1.A12");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 40, 0, true);
    scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    if (xml) {
      // The copy's describe of the adds table: no XML column among its columns here.
      db2test::expect_xml_column_marks({{"5", "DOC", nullptr, "128"}}, primary_);
    }
    expect("INSERT INTO GISDB.EDITOR1.A12 (OBJECTID,NAME,VYR_STATE_ID)SELECT OBJECTID,NAME,9 FROM   " +
           kCopiedColumns);
    scripted_db2().binds({seen, "3", "5", "3", "5", seen, "3", "5"});
    if (xml) {
      db2test::expect_orphan_documents_deleted(primary_, "11", 0);  // the copied rows refer to it still
    }
    expect_log_deleted(n + 1, seen.c_str());
    if (xml) logs_.expect_deleted(n + 2, docs.c_str(), "136", "DOC");
    mark();
    EXPECT_EQ(DB_registered_table_copy_state_rows(inst_, &reg_, 5, u"ignored", 3, 9, u"ignored", 4, rows, 2), 0)
        << scripted_db2().faults();
    EXPECT_NE(ends().find("commit " + std::to_string(primary_) + ";"), std::string::npos) << ends();
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

// A table with an XML column: before the state's adds rows go, the documents they refer
// to are logged (a log per XML column, the rows' ids read from the adds table); once
// they are gone, the logged documents no row refers to any more are deleted in the same
// unit of work, and every log file is deleted. A failure after the documents' log leaves
// the documents as they were, rolls back, and still deletes the log files.
TEST_F(Db2StateRowCopies, RestoreDeletesTheDocumentsOnlyTheRemovedRowsReferredTo) {
  reg_.object_flags |= DB_REG_XML;
  const int64_t ids[] = {77};
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the adds delete fails" : "all goes");
    // Each run's two log files: the row ids' and the documents'.
    const int n = fails ? 2 : 0;
    const std::string rows_id = fails ? "9" : "7", docs_id = fails ? "10" : "8";
    expect_working_log(n, rows_id.c_str(), {"77"});
    expect_documents_log(n + 1, docs_id);
    expect("SELECT DISTINCT DOC FROM GISDB.EDITOR1.A12 WHERE (VYR_STATE_ID = 9 AND OBJECTID IN (SELECT vyr_row_id "
           "FROM   GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE  logfile_data_id = " + rows_id + ") AND DOC IS NOT NULL)");
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"501"});
    logs_.expect_ids(docs_id.c_str(), {"501"});
    expect("DELETE FROM GISDB.EDITOR1.A12 WHERE  VYR_STATE_ID = ? AND OBJECTID IN (SELECT vyr_row_id FROM   "
           "GISDB.EDITOR1.VYR_LOGFILE_DATA  WHERE logfile_data_id = ?) ");
    scripted_db2().binds({"9", rows_id});
    if (fails) scripted_db2().fail("40001", -911, "deadlock");
    if (!fails) {
      expect("DELETE FROM GISDB.EDITOR1.D12 WHERE  DELETED_AT = ? AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id FROM   "
             "GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE logfile_data_id = ?)");
      scripted_db2().binds({"9", rows_id});
      db2test::expect_orphan_documents_deleted(primary_, docs_id, 1);
    }
    logs_.expect_deleted(n + 1, docs_id.c_str(), "136", "DOC");
    expect_log_deleted(n, rows_id.c_str());
    mark();
    EXPECT_EQ(DB_registered_table_restore_rows(inst_, &reg_, 9, ids, 1), fails ? QO_DB_IO_ERROR : 0)
        << scripted_db2().faults();
    EXPECT_EQ(ends().find("commit " + std::to_string(primary_)), std::string::npos) << ends();
    if (fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -911);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

// A lineage restore of a table with an XML column logs the documents of the adds rows
// it is about to remove (by the same latest edits) and deletes those no row refers to
// once the rows are gone, in the caller's unit of work; both log files go.
TEST_F(Db2StateRowCopies, LineageRestoreDeletesTheDocumentsOfTheEditsItRemoves) {
  reg_.object_flags |= DB_REG_XML;
  const std::string latest = db2test::lineage_restore_latest();
  const int64_t rows[] = {77};
  expect_working_log(0, "7", {"77"});
  expect("DECLARE GLOBAL TEMPORARY TABLE SESSION.t12 AS (SELECT OBJECTID, VYR_STATE_ID FROM GISDB.EDITOR1.A12 WHERE "
         "1 = 2 ) DEFINITION ONLY WITH REPLACE ON COMMIT PRESERVE ROWS ");
  expect(db2test::lineage_restore_fill());
  scripted_db2().binds({"7", "3", "9", "7", "3", "9"});
  expect_documents_log(1, "8");
  expect("SELECT DISTINCT DOC FROM GISDB.EDITOR1.A12 WHERE ((OBJECTID,VYR_STATE_ID) IN ( " + latest +
         " ) AND DOC IS NOT NULL)");
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"501"});
  logs_.expect_ids("8", {"501"});
  expect("DELETE FROM GISDB.EDITOR1.A12 WHERE (OBJECTID,VYR_STATE_ID) IN ( " + latest + " )");
  expect("DELETE FROM GISDB.EDITOR1.D12 WHERE (VYR_DELETES_ROW_ID,DELETED_AT) IN ( " + latest + " )");
  scripted_db2().no_data();
  db2test::expect_orphan_documents_deleted(primary_, "8", 1);
  logs_.expect_deleted(1, "8", "136", "DOC");
  expect_log_deleted(0, "7");
  expect("DROP TABLE SESSION.t12");
  mark();
  EXPECT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(inst_, &reg_, 9, 3, rows, 1), 0)
      << scripted_db2().faults();
  EXPECT_EQ(ends().find("commit " + std::to_string(primary_)), std::string::npos) << ends();
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace
