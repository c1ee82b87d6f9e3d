// The rasters that listed rows of a multiversioned table leave behind when a state
// operation removes them: their ids collected into a temporary log file before the rows
// go, the collected rasters no business or adds row holds deleted after them without a
// commit of their own, and the raster log file deleted on every path; a failed
// deletion is the operation's and rolls it back.
#include <sql.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_delta_registration.h"
#include "db2_open_fixture.h"
#include "db2_working_logs.h"
#include "db2_xml_catalogue.h"
#include "raster_store/raster_column_script.h"
#include "versioning/lineage_restore_texts.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2StateRowRasters : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    inst_->vyr_id = 17;
    inst_->max_standalone_logs = 0;
    inst_->allow_session_logfile = 0;
    inst_->hold_logpool_tables = 0;
    ASSERT_EQ(DB_log_init(inst_), 0);
    reg_ = db2test::roads_registration();
    reg_.object_flags |= DB_REG_RASTER;
    logs_.set_autonomous(autonomous_);
  }
  void TearDown() override {
    logs_.expect_end();
    DB_log_end(inst_);
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  void expect(const std::string& sql) {
    o().expect(sql.c_str());
    o().on_connection(primary_);
  }
  // The raster column of EDITOR1.ROADS (column 4), read once for the case.
  void expect_column() {
    db2test::expect_raster_column_select(o(), primary_, {"GISDB", "EDITOR1", "ROADS"});
    db2test::raster_column_row(o(), "4", "EDITOR1", "ROADS", "RASTER", nullptr);
  }
  // The raster log file <n> (data id `id`) of the rasters the adds rows (or the rows of
  // `table`) of `condition` hold.
  void expect_collected(int n, const char* id, const std::string& condition, const std::vector<std::string>& rasters,
                        const std::string& table = "GISDB.EDITOR1.A12") {
    logs_.expect_made(n, id, {});
    expect("SELECT DISTINCT RASTER FROM " + table + " WHERE (" + condition + ")");
    o().column("RASTER", SQL_INTEGER, 10, 0, false);
    for (const std::string& r : rasters) o().row({r.c_str()});
    if (!rasters.empty()) logs_.expect_ids(id, rasters);
  }
  // The collected rasters no row holds: raster 5 is deleted with its (no) bands.
  void expect_orphans(const char* id, bool fails) {
    expect(std::string("SELECT raster_id FROM EDITOR1.VYR_RAS_4 WHERE raster_id IN (SELECT vyr_row_id FROM "
                       "GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE logfile_data_id = ?) AND NOT EXISTS (SELECT RASTER FROM "
                       "EDITOR1.ROADS WHERE EDITOR1.ROADS.RASTER = EDITOR1.VYR_RAS_4.raster_id) AND NOT EXISTS "
                       "(SELECT RASTER FROM EDITOR1.A12 WHERE EDITOR1.A12.RASTER = EDITOR1.VYR_RAS_4.raster_id)"));
    o().binds({id});
    o().column("RASTER_ID", SQL_INTEGER, 10, 0, false);
    o().row({"5"});
    db2test::expect_bandless_raster_deleted(o(), primary_, "EDITOR1", "5");
    if (fails) o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  }
  void mark() { mark_ = o().transactions().size(); }
  std::string ends() const { return o().transactions().substr(mark_); }
  std::string primary(const char* end) const { return std::string(end) + " " + std::to_string(primary_) + ";"; }
  DB_REGINFO reg_{};
  size_t mark_ = 0;
  vyr::db2::Db2GroupLookup before_ = nullptr;
  db2test::WorkingLogScript logs_{"EDITOR1", "12"};
};

// The state's own adds rows of the listed ids hold raster 5: it is collected before
// they go and deleted after, with the caller's unit of work; a failing deletion rolls
// the restore back and is its answer. Both log files go either way.
TEST_F(Db2StateRowRasters, RestoreDeletesTheRastersOnlyTheRemovedRowsHeld) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failed deletion" : "restore");
    const int64_t ids[] = {77, 78};
    const char* listed = fails ? "9" : "7";
    const char* rasters = fails ? "10" : "8";
    logs_.expect_made(fails ? 2 : 0, listed, {"77", "78"});
    if (!fails) expect_column();
    expect_collected(fails ? 3 : 1, rasters,
                     std::string("VYR_STATE_ID = 9 AND RASTER IS NOT NULL AND OBJECTID  IN (SELECT vyr_row_id       "
                                 "FROM GISDB.EDITOR1.VYR_LOGFILE_DATA       WHERE logfile_data_id = ") +
                         listed + ")",
                     {"5"});
    expect("DELETE FROM GISDB.EDITOR1.A12 WHERE  VYR_STATE_ID = ? AND OBJECTID IN (SELECT vyr_row_id FROM   "
           "GISDB.EDITOR1.VYR_LOGFILE_DATA  WHERE logfile_data_id = ?) ");
    o().binds({"9", listed});
    expect("DELETE FROM GISDB.EDITOR1.D12 WHERE  DELETED_AT = ? AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id FROM   "
           "GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE logfile_data_id = ?)");
    o().binds({"9", listed});
    o().no_data();
    if (fails) {
      expect(std::string("SELECT raster_id FROM EDITOR1.VYR_RAS_4 WHERE raster_id IN (SELECT vyr_row_id FROM "
                         "GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE logfile_data_id = ?) AND NOT EXISTS (SELECT RASTER "
                         "FROM EDITOR1.ROADS WHERE EDITOR1.ROADS.RASTER = EDITOR1.VYR_RAS_4.raster_id) AND NOT "
                         "EXISTS (SELECT RASTER FROM EDITOR1.A12 WHERE EDITOR1.A12.RASTER = "
                         "EDITOR1.VYR_RAS_4.raster_id)"));
      o().binds({rasters});
      o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
    } else {
      expect_orphans(rasters, false);
    }
    logs_.expect_deleted(fails ? 3 : 1, rasters);
    logs_.expect_deleted(fails ? 2 : 0, listed);
    mark();
    EXPECT_EQ(DB_registered_table_restore_rows(inst_, &reg_, 9, ids, 2), fails ? QO_DB_IO_ERROR : 0)
        << o().faults();
    EXPECT_EQ(ends().find(primary("commit")), std::string::npos) << "nothing committed: " << ends();
    EXPECT_EQ(ends().find(primary("rollback")) != std::string::npos, fails) << ends();
    if (fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
  }
}

// The lineage restore collects the rasters of the adds rows of the latest edits it takes
// back (the selection of the session table, one condition), deletes them after the
// rows, and drops its session table last; nothing is committed.
TEST_F(Db2StateRowRasters, LineageRestoreDeletesTheRastersOfTheEditsItTakesBack) {
  const std::string latest = db2test::lineage_restore_latest();
  const int64_t rows[] = {77};
  logs_.expect_made(0, "7", {"77"});
  expect("DECLARE GLOBAL TEMPORARY TABLE SESSION.t12 AS (SELECT OBJECTID, VYR_STATE_ID FROM GISDB.EDITOR1.A12 WHERE "
         "1 = 2 ) DEFINITION ONLY WITH REPLACE ON COMMIT PRESERVE ROWS ");
  expect(db2test::lineage_restore_fill());
  o().binds({"7", "3", "9", "7", "3", "9"});
  expect_column();
  expect_collected(1, "8", " ( (OBJECTID,VYR_STATE_ID) IN (" + latest + ") ) AND RASTER IS NOT NULL", {"5"});
  expect("DELETE FROM GISDB.EDITOR1.A12 WHERE (OBJECTID,VYR_STATE_ID) IN ( " + latest + " )");
  expect("DELETE FROM GISDB.EDITOR1.D12 WHERE (VYR_DELETES_ROW_ID,DELETED_AT) IN ( " + latest + " )");
  o().no_data();
  expect_orphans("8", false);
  logs_.expect_deleted(1, "8");
  logs_.expect_deleted(0, "7");
  expect("DROP TABLE SESSION.t12");
  mark();
  EXPECT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(inst_, &reg_, 9, 3, rows, 1), 0) << o().faults();
  EXPECT_EQ(ends().find(primary("commit")), std::string::npos) << ends();
}

// An adds row holding raster 5 goes; the raster goes after it when the row was the only
// one referring to it (asked while it still does: one row answers), and stays when
// another row refers to it too; nothing is committed. A row that was not there leaves
// its raster alone.
TEST_F(Db2StateRowRasters, AnAddsRowsRasterGoesWithItUnlessAnotherRowHoldsIt) {
  DB_STREAM* stream = nullptr;
  const DB_STREAM_CALLER caller{u"EDITOR1", nullptr};
  ASSERT_EQ(DB_stream_init(&stream, inst_, &caller, nullptr), 0);
  const struct Case {
    const char* what;
    int holders;
    bool row_there;
  } cases[] = {{"the only holder", 1, true}, {"a shared raster", 2, true}, {"no row", 1, false}};
  bool column_read = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!column_read) expect_column();
    column_read = true;
    expect("SELECT OBJECTID, 0 as VYR_STATE_ID FROM EDITOR1.ROADS WHERE RASTER = ? UNION ALL SELECT OBJECTID, "
           "VYR_STATE_ID FROM GISDB.EDITOR1.A12 WHERE RASTER = ?");
    o().binds({"5", "5"});
    o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    o().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    o().row({"77", "9"});
    if (c.holders > 1) o().row({"77", "0"});
    expect("DELETE FROM GISDB.EDITOR1.A12 WHERE OBJECTID = 77 AND VYR_STATE_ID = 9");
    if (!c.row_there) o().no_data();
    if (c.holders == 1 && c.row_there) {
      db2test::expect_bandless_raster_deleted(o(), primary_, "EDITOR1", "5");
    }
    mark();
    EXPECT_EQ(DB_registered_table_delete_adds_row(stream, &reg_, 0, 77, 9, 0, nullptr, 5), 0) << o().faults();
    EXPECT_EQ(ends().find(primary("commit")), std::string::npos) << ends();
  }
  DB_stream_free(stream);
  std::free(stream);
}

// A list of states removed from a table with a raster and an XML column: the rasters and
// the documents of the listed states' adds rows are collected before the rows go, and
// those no row holds any more are deleted after them in the removal's own unit, which
// commits once. A failing deletion of the rasters rolls the whole removal back and is its
// answer; every log file goes on both paths.
TEST_F(Db2StateRowRasters, StateListRemovalDeletesTheRastersAndDocumentsOnlyItsRowsHeld) {
  reg_.object_flags |= DB_REG_XML;
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failed raster deletion" : "removal");
    const int n = fails ? 2 : 0;
    const std::string rasters = fails ? "9" : "7", docs = fails ? "10" : "8";
    if (!fails) expect_column();
    expect_collected(n, rasters.c_str(), " ( VYR_STATE_ID IN (4,9) ) AND RASTER IS NOT NULL", {"5"});
    // The adds table's describe checks the document column alone: the adds table has no
    // raster column of its own to look for.
    db2test::expect_documents_log(logs_, primary_, n + 1, docs);
    expect("SELECT DISTINCT DOC FROM GISDB.EDITOR1.A12 WHERE (VYR_STATE_ID IN (4,9) AND DOC IS NOT NULL)");
    o().column("DOC", SQL_INTEGER, 10, 0, false);
    o().row({"501"});
    logs_.expect_ids(docs.c_str(), {"501"});
    expect("DELETE FROM EDITOR1.A12 WHERE VYR_STATE_ID IN (4,9)");
    expect("DELETE FROM EDITOR1.D12 WHERE DELETED_AT IN (4,9)");
    o().no_data();
    expect_orphans(rasters.c_str(), fails);
    if (!fails) {
      db2test::expect_orphan_documents_deleted(primary_, docs, 1);
    }
    logs_.expect_deleted(n + 1, docs.c_str(), "136", "DOC");
    logs_.expect_deleted(n, rasters.c_str());
    mark();
    EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg_, u"4,9"), fails ? QO_DB_IO_ERROR : 0)
        << o().faults();
    EXPECT_EQ(ends().find(primary("commit")) != std::string::npos, !fails) << ends();
    EXPECT_EQ(ends().find(primary("rollback")) != std::string::npos, fails) << ends();
    if (fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
    EXPECT_EQ(o().faults(), "");
  }
}

// A save to base of a table with a raster and an XML column collects, after the
// business table's describe and before its first step, the rasters and the documents of
// the business rows the lineage deleted or replaced and of its adds rows; a failing step
// rolls the save back, keeps its error, and every log file goes.
TEST_F(Db2StateRowRasters, AFailedSaveToBaseRollsBackAndDeletesItsLogFiles) {
  reg_.object_flags |= DB_REG_XML;
  const std::string lineage =
      "SELECT l.lineage_id FROM GISDB.VYR.STATE_LINEAGES l WHERE l.lineage_name = 1 AND l.lineage_id <= 3";
  const std::string replaced =
      "OBJECTID IN (SELECT DISTINCT d.VYR_DELETES_ROW_ID FROM GISDB.EDITOR1.D12 d WHERE d.DELETED_AT IN (" + lineage +
      "))";
  expect("SELECT * FROM EDITOR1.ROADS");
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("NAME", SQL_VARCHAR, 40, 0, true);
  expect_column();
  db2test::expect_xml_column_marks({{"5", "DOC", nullptr, "128"}}, primary_);
  expect_collected(0, "7", " ( " + replaced + " ) AND RASTER IS NOT NULL", {"4"}, "EDITOR1.ROADS");
  expect_collected(1, "8", " ( VYR_STATE_ID IN (" + lineage + ") ) AND RASTER IS NOT NULL", {"5"});
  db2test::expect_documents_log(logs_, primary_, 2, "9");
  expect("SELECT DISTINCT b.DOC FROM EDITOR1.ROADS b WHERE (b." + replaced + " AND b.DOC IS NOT NULL)");
  o().column("DOC", SQL_INTEGER, 10, 0, false);
  o().row({"601"});
  logs_.expect_ids("9", {"601"});
  expect("SELECT DISTINCT DOC FROM GISDB.EDITOR1.A12 WHERE ((VYR_STATE_ID IN (" + lineage + ")) AND DOC IS NOT NULL)");
  o().column("DOC", SQL_INTEGER, 10, 0, false);
  o().row({"602"});
  logs_.expect_ids("9", {"602"});
  expect("SELECT DISTINCT s.state_id,s.lineage_name FROM GISDB.VYR.STATES s, GISDB.VYR.VERSIONS v WHERE s.state_id = "
         "v.state_id AND s.state_id NOT IN (SELECT l.lineage_id FROM GISDB.VYR.STATE_LINEAGES l WHERE l.lineage_name = "
         "1 AND l.lineage_id <= 3 ) ORDER BY 1");
  o().fail("40001", -911, "SQL0911N  The current transaction has been rolled back.");
  logs_.expect_deleted(2, "9", "136", "DOC");
  logs_.expect_deleted(0, "7");
  logs_.expect_deleted(1, "8");
  DB_LINEAGE_SUBQUERY l{};
  l.high_id = 3;
  l.lineage_name = 1;
  mark();
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 3, 0, &l, nullptr, 0), QO_DB_IO_ERROR) << o().faults();
  EXPECT_EQ(ends().find(primary("commit")), std::string::npos) << ends();
  EXPECT_NE(ends().find(primary("rollback")), std::string::npos) << ends();
  EXPECT_EQ(inst_->common.xerr.dbms_code, -911);
  EXPECT_EQ(o().faults(), "");
}

}  // namespace
