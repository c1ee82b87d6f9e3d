// Whether rows still hold a raster (the base table and its adds table together) and the
// raster ids of rows collected into a temporary log file, over the scripted driver; the
// side-table delete.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "raster/mss_raster_store.h"
#include "raster_script.h"
#include "vyr/backend/logfile.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::bound_values;
using namespace rastertest;
namespace mss = vyr::sqlserver;

// Adds the server configuration that log files need to the scripted raster fixture. Tests that
// touch no log file call open_ready instead of start.
class MssRasterIdLogs : public RasterScripted {
 protected:
  void start() {
    open_ready();
    msstest::start_log_files(inst_, &config_);
  }
  // The configuration is a member of this fixture, so the instance's pointer to it is cleared
  // before the base class tears down. The instance may be null by then.
  void TearDown() override {
    if (inst_) inst_->server_config = nullptr;
    RasterScripted::TearDown();
  }
  // Scripts the catalogue read that finds raster column 7 of parcels, with binary storage unless
  // another mask is given.
  void expect_column_of_parcels(const char* mask = "65536") {
    expect_rastercolumn_rows(odbc_, select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?",
                             {rastercolumn_row("7", "EDITOR1", false, mask)});
    odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  }
  DB_SERVER_CONFIG config_ = {};
};

TEST_F(MssRasterIdLogs, SideTableDeleteAndMultipleUse) {
  open_ready();
  EXPECT_EQ(mss::db_table_delete(inst_, u""), 0) << "no statement for no name";
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_aux_7]");
  EXPECT_EQ(mss::db_table_delete(inst_, u"[gisdb].[EDITOR1].[VYR_aux_7]"), 0);

  // one base row and one adds row hold raster 9: used twice; prepared once, run again
  const char* sql =
      "SELECT [OBJECTID], 0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[parcels] WHERE [image] = ? UNION ALL SELECT "
      "[OBJECTID], VYR_STATE_ID FROM [gisdb].[EDITOR1].[a4] WHERE [image] = ?";
  // A single row is the raster's ordinary use and gives false; it takes two to give true. In the
  // last case both rows have OBJECTID 1, in states 0 and 12, so a base row and an adds row of the
  // same object count as two uses.
  struct Case {
    std::vector<std::vector<const char*>> rows;
    bool used;
  } cases[] = {{{}, false}, {{{"1", "0"}}, false}, {{{"1", "0"}, {"1", "12"}}, true}};
  for (const Case& c : cases) {
    // Each case has its own cursor, so the statement is expected anew in every pass.
    vyr::odbc::CliCursor cursor;
    odbc_.expect(sql);
    odbc_.binds({"9", "9"});
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : c.rows) odbc_.row(r);
    // Starts as the opposite of the expected answer, so a call that never sets it fails the test.
    bool used = !c.used;
    ASSERT_EQ(mss::db_is_raster_multiply_used(inst_, u"[gisdb].[EDITOR1].[parcels]", u"[gisdb].[EDITOR1].[a4]",
                                              u"OBJECTID", u"image", 9, true, &cursor, &used),
              0);
    EXPECT_EQ(used, c.used) << c.rows.size() << " rows";
    // The raster id is bound twice, once for each half of the UNION ALL.
    EXPECT_EQ(bound_values(odbc_).back(), "1=9;2=9;");
  }
}

TEST_F(MssRasterIdLogs, RasterIdsOfRowsIntoATemporaryLogFile) {
  start();
  const DB_REGINFO reg = raster_registration(4, u"parcels");
  expect_column_of_parcels();
  msstest::expect_new_pool_log(odbc_, true, 0);
  // One statement collects and stores the ids. DISTINCT merges rows that share a raster, the outer
  // condition drops ids of zero or less, and NOT EXISTS keeps an id already in this log file from
  // being added again. The states {12, 13} appear as literals.
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id, vyr_row_id) SELECT 2147483646, v.id FROM (SELECT "
      "DISTINCT [image] AS id FROM [gisdb].[EDITOR1].[a4] WHERE (VYR_STATE_ID IN (12,13) AND "
      "[image] IS NOT NULL)) v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE "
      "logfile_data_id = 2147483646 AND vyr_row_id = v.id)");
  // The driver reports two inserted rows, and the call must hand that number back as its count.
  odbc_.row_count(2);
  DB_LOGFILE_INFO log{};
  int64_t count = 0;
  ASSERT_EQ(mss::db_log_raster_ids_by_query(inst_, &reg, u"[gisdb].[EDITOR1].[a4]", {12, 13}, &log, &count), 0)
      << vyr::core::narrow(inst_->common.xerr.message);
  EXPECT_EQ(count, 2);
  EXPECT_NE(log.name[0], 0) << "the caller's record names the log file";
  EXPECT_EQ(log.registration_id, 4);

  // a condition that is not one expression is refused before any statement
  EXPECT_NE(mss::db_log_raster_ids_by_condition(inst_, &reg, u"[gisdb].[EDITOR1].[parcels]", u"1 = 1) OR (1 = 1",
                                                &log),
            0);
}

}  // namespace
