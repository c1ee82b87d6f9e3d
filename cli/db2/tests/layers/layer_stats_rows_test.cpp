// A layer's statistics row written through the engine's procedures: the base row's
// version sent as NULL, empty ranges as NULLs, the totals as BIGINTs, a procedure's code
// rolled back.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "layers/db2_layer_stats_rows.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Drives the statistics row's writer and reader against a scripted DB2. A test first queues the
// statement text it expects, with the bound values and the output values or columns to hand back,
// then makes one call and compares the return code. Both calls take version 0 for the base row,
// which the table keeps under a NULL version.
class Db2LayerStatsRows : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
};

TEST_F(Db2LayerStatsRows, TheBaseRowIsWrittenWithItsTotalsWholeAndACodeRollsBack) {
  vyr::cli::LayerStatsRow row;
  row.layer_id = 12;
  row.version_id = 0;
  row.minx = 1, row.miny = 2, row.maxx = 3, row.maxy = 4;
  row.minz = 9.999e35, row.maxz = -9.999e35;  // no z
  row.minm = 0, row.maxm = 5;
  row.total_features = 3;
  row.total_points = 5000000000;  // more than 32 bits hold
  for (const auto& [code, result, end] :
       {std::tuple{"0", 0, "commit"}, std::tuple{"-20025", int(QO_NO_PERMISSIONS), "rollback"}}) {
    scripted_db2().expect("call VYR.vyr_lyr_stats_upd (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // Markers 7 and 9 carry z and 8 and 10 carry m, minimum before maximum. The inverted z range
    // goes out as two NULLs, while m from 0 to 5 is sent whole, its 0 a real value.
    scripted_db2().binds({"12", "<null>", "1", "2", "3", "4", "<null>", "0", "<null>", "5", "3", "5000000000",
                          "<out>", "<out>"});
    scripted_db2().output(13, code);
    scripted_db2().output(14, "");
    // The log already holds the first case's commit when the second runs, so the comparison starts
    // at this mark.
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(vyr::db2::db_layer_stats_row_update(inst_, row), result);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), std::string(end) + " " + std::to_string(primary_) + ";");
  }
}

TEST_F(Db2LayerStatsRows, TheBaseRowIsReadByItsNullVersion) {
  scripted_db2().expect(
      "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
      "GISDB.VYR.vyr_layer_stats WHERE layer_id = 12 AND version_id IS NULL");
  for (const char* c : {"MINX", "MINY", "MAXX", "MAXY", "MINZ", "MAXZ", "MINM", "MAXM"})
    scripted_db2().column(c, SQL_DOUBLE, 15, 0, true);
  scripted_db2().column("TOTAL_FEATURES", SQL_BIGINT, 19, 0, true);
  scripted_db2().column("TOTAL_POINTS", SQL_BIGINT, 19, 0, true);
  scripted_db2().column("LAST_ANALYZED", SQL_TYPE_TIMESTAMP, 26, 6, true);
  vyr::cli::LayerStatsRow row;
  // No row is queued, so this also pins the code for a layer without statistics.
  EXPECT_EQ(vyr::db2::db_get_layer_stats(inst_, 12, 0, &row), -267);
}

}  // namespace
