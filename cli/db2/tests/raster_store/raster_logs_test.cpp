// Rasters shared by rows and states and the scan over a log file of candidate rasters:
// the shared-use test prepared once and run again, and the candidates neither the
// business table nor its adds table holds deleted with their bands, a failed deletion
// being the scan's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/db2_raster_logs.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// The scan's text after its log file's rows.
constexpr const char* kScanTail =
    ") AND NOT EXISTS (SELECT RASTER FROM GIS.IMAGES WHERE GIS.IMAGES.RASTER = GIS.VYR_RAS_4.raster_id) AND NOT "
    "EXISTS (SELECT RASTER FROM GIS.A12 WHERE GIS.A12.RASTER = GIS.VYR_RAS_4.raster_id)";

// Fixture for the calls that work from a raster column and a business table's registration. Column
// 4 and registration 12 are filled in by hand, not read from the catalogue, and both ids show up
// in the expected SQL: 4 in VYR_RAS_4 and 12 in the adds table A12.
class Db2RasterLogs : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    // The setter takes no instance and returns the lookup it replaces, so the old one is kept here
    // and put back in TearDown; otherwise the replacement would outlive this test.
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    const DB_STREAM_CALLER caller{u"GIS", nullptr};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, nullptr), 0);
    column_.rastercolumn_id = 4;
    vyr::core::wcopy(column_.owner, 32, u"GIS");
    vyr::core::wcopy(column_.table_name, 160, u"IMAGES");
    vyr::core::wcopy(column_.column_name, 32, u"RASTER");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, 32, u"GIS");
    vyr::core::wcopy(reg_.table_name, 160, u"IMAGES");
  }
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so the stream may still be null.
  // DB_stream_free comes before std::free, which releases the structure itself, and both come
  // before the base teardown because the stream was opened on inst_.
  void TearDown() override {
    if (stream_) DB_stream_free(stream_), std::free(stream_);
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  DB_STREAM* stream_ = nullptr;
  QO_RASTERCOLUMN column_{};
  DB_REGINFO reg_{};
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

// The SELECT is expected once and executed three times, so a call that prepared its text again
// would depart from the script.
TEST_F(Db2RasterLogs, ARasterTwoRowsHoldIsSharedAndTheStatementIsPreparedOnce) {
  o().expect(
      "SELECT OBJECTID, 0 as VYR_STATE_ID FROM GIS.IMAGES WHERE RASTER = ? UNION ALL SELECT OBJECTID, VYR_STATE_ID "
      "FROM GIS.A12 WHERE RASTER = ?");
  o().on_connection(primary_);
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  struct Case {
    const char* raster;
    std::vector<std::vector<const char*>> rows;
    bool used;
  };
  // One base row; a base row and an adds row (two states of one row); none.
  const Case cases[] = {{"5", {{"1", "0"}}, false}, {"6", {{"1", "0"}, {"1", "9"}}, true}, {"7", {}, false}};
  for (const Case& c : cases) {
    // The first execution belongs to the expect above; each later case opens another one under the
    // same statement.
    if (&c != &cases[0]) o().next_execution();
    // The raster id is bound twice, once for each half of the UNION ALL: the business table and
    // the adds table.
    o().binds({c.raster, c.raster});
    for (const auto& r : c.rows) o().row(r);
  }
  // The cursor lives outside the loop because it carries the prepared statement from one call to
  // the next; the flag is true for the first call and false afterwards.
  vyr::odbc::CliCursor cursor;
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raster);
    // Starts as the opposite of the expected answer, so a call that returns 0 without writing its
    // result fails the check.
    bool used = !c.used;
    ASSERT_EQ(vyr::db2::db_is_raster_multiply_used(stream_, u"GIS.IMAGES", u"GIS.A12", u"OBJECTID", u"RASTER",
                                                   std::stoi(c.raster), first, &cursor, &used),
              0);
    EXPECT_EQ(used, c.used);
    first = false;
  }
}

// Each case scripts the scan, which finds raster 5, and then the deletion of that raster. The call
// must return the deletion's failure even though the scan itself succeeded.
TEST_F(Db2RasterLogs, CandidatesNoRowHoldsAreDeletedAndAFailedDeletionIsTheScans) {
  struct Case {
    const char* name;
    int32_t flags, pool, data_id;
    std::string from;
    bool fails;
  };
  const std::string tail = kScanTail;
  // The log's flags decide where the row ids come from. Without DB_LOG_STANDALONE they are in the
  // shared data table, filtered by the bound id 17; with it they are in the log's own table
  // GIS.RASLOG1_T, and nothing is bound.
  const Case cases[] = {
      {"a shared data table", 0, 0, 17, "GISDB.GIS.VYR_LOGFILE_DATA WHERE logfile_data_id = ?", false},
      {"a failed deletion", 0, 0, 17, "GISDB.GIS.VYR_LOGFILE_DATA WHERE logfile_data_id = ?", true},
      {"a table of its own", DB_LOG_STANDALONE, 0, 0, "GIS.RASLOG1_T", false},
  };
  // Kept across the cases: the catalogue row of column 4 is scripted for the first deletion, and
  // later cases must manage without reading it again.
  bool column_read = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DB_LOGFILE_INFO log{};
    vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.RASLOG1");
    log.flags = c.flags;
    log.pool_table = c.pool;
    log.data_id = c.data_id;
    vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, u"GIS");
    vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, u"RASLOG1_T");
    // The tail begins with the parenthesis that closes the IN subquery, so the source table and
    // its optional filter fit between the two pieces.
    o().expect(("SELECT raster_id FROM GIS.VYR_RAS_4 WHERE raster_id IN (SELECT vyr_row_id FROM " + c.from + tail).c_str());
    if (c.data_id) o().binds({std::to_string(c.data_id)});
    o().column("RASTER_ID", SQL_INTEGER, 10, 0, false);
    o().row({"5"});
    if (!column_read) {
      // The raster column by id for the deletion, once.
      const std::string full = db2test::kRasterColumnSelect;
      // The shared catalogue SELECT is cut at its WHERE and given a filter by id, so the column
      // list stays the one that raster_column_columns describes.
      o().expect((full.substr(0, full.find(" WHERE database_name")) + " WHERE rastercolumn_id = ?").c_str());
      o().binds({"4"});
      db2test::raster_column_columns(o());
      db2test::raster_column_row(o(), "4", "GIS", "IMAGES", "RASTER", nullptr);
      column_read = true;
    }
    db2test::expect_bandless_raster_deleted(o(), primary_, "GIS", "5");
    if (c.fails) o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
    EXPECT_EQ(vyr::db2::db_rastercolumn_delete_orphan_rasters_by_log(inst_, &reg_, &column_, &log, 1),
              c.fails ? QO_DB_IO_ERROR : 0);
  }
}

// Nothing is scripted after the failing SELECT, so any deletion would be a statement the script
// does not expect.
TEST_F(Db2RasterLogs, AFailedScanDeletesNothingAndKeepsTheDbmsError) {
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.RASLOG1");
  log.flags = DB_LOG_STANDALONE;
  vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, u"GIS");
  vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, u"RASLOG1_T");
  o().expect((std::string("SELECT raster_id FROM GIS.VYR_RAS_4 WHERE raster_id IN (SELECT vyr_row_id FROM "
                          "GIS.RASLOG1_T") + kScanTail).c_str());
  o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(vyr::db2::db_rastercolumn_delete_orphan_rasters_by_log(inst_, &reg_, &column_, &log, 1), QO_DB_IO_ERROR);
  // The return code is the general I/O error; the DBMS's own code, -904, has to survive in the
  // instance's error record.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

}  // namespace
