// The grid index table of a binary layer over the scripted driver: a rebuild by envelopes
// and by shapes (the rows written, the progress lines, a failure emptying the table
// again), the index rows an editing stream writes and deletes, the statistics of a
// filled index and the grid sizes proposed for a layer.
#include <cmath>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "stream/mss_grid_index.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/layer.h"
#include "vyr/shape/shape.h"

namespace {

using namespace vyr::sqlserver;

constexpr const char* kTruncate = "TRUNCATE TABLE [GISDB].[EDITOR1].[S7]";
constexpr const char* kDropKey = "ALTER TABLE gisdb.EDITOR1.s7 DROP CONSTRAINT s7_pk";
constexpr const char* kDropIndex = "DROP INDEX s7_ix2 ON gisdb.EDITOR1.s7";
constexpr const char* kRelease =
    "SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version";
constexpr const char* kReadEnvelopes = "SELECT fid, eminx, eminy, emaxx, emaxy from gisdb.EDITOR1.f7";
constexpr const char* kReadSparse = "SELECT fid, numofpts, entity, eminx, eminy, emaxx, emaxy from gisdb.EDITOR1.f7";
constexpr const char* kInsert = "INSERT INTO gisdb.EDITOR1.s7 VALUES ( ?, ?, ?, ?, ?, ?, ? )";

// Layer 7 with grid sizes 10 and 40 (100 and 400 system units).
class MssGridIndex : public msstest::GridLayerTest {
 protected:
  using GridLayer = msstest::GridLayer;
  void expect_release(const char* major, const char* minor) {
    odbc_.expect(kRelease);
    for (const char* column : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(column, SQL_INTEGER, 10, 0, false);
    odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    odbc_.row({major, minor, "0", "101000", "release", "100000"});
  }
  void expect_emptying() { odbc_.expect(kTruncate); }
  void expect_start(const char* major = "10", const char* minor = "1") {
    expect_emptying();
    odbc_.expect(kDropKey);
    odbc_.expect(kDropIndex);
    expect_release(major, minor);
  }
  void feature_columns(bool sparse) {
    odbc_.column("fid", SQL_INTEGER, 10, 0, false);
    if (sparse) {
      odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
      odbc_.column("entity", SQL_SMALLINT, 5, 0, false);
    }
    for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  }

  // The rebuild with its progress lines.
  int rebuild(std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    const int rc = DB_layer_generate_spix(stream_, layer_);
    const std::string lines = testing::internal::GetCapturedStdout();
    if (out) *out = lines;
    return rc;
  }
};

TEST_F(MssGridIndex, RebuildByEnvelopesWritesEachFeaturesCells) {
  open_with(GridLayer());
  expect_start();
  odbc_.expect(kReadEnvelopes);
  feature_columns(false);
  odbc_.row({"1", "15", "25", "15", "25"});    // a point: cell (1, 2)
  odbc_.row({"2", "5", "5", "45", "5"});       // 5 level-1 cells: level 2
  odbc_.row({"3", "20", "0", "10", "0"});      // empty: no rows
  odbc_.row({"4", "5", "5", "15", "15"});      // 4 level-1 cells
  odbc_.expect(kInsert);
  odbc_.binds({"1", "1", "2", "150", "250", "150", "250"});
  odbc_.binds({"2", "16777216", "16777216", "50", "50", "450", "50"});
  odbc_.binds({"2", "16777217", "16777216", "50", "50", "450", "50"});
  odbc_.binds({"4", "0", "0", "50", "50", "150", "150"});
  odbc_.binds({"4", "0", "1", "50", "50", "150", "150"});
  odbc_.binds({"4", "1", "0", "50", "50", "150", "150"});
  odbc_.binds({"4", "1", "1", "50", "50", "150", "150"});
  std::string out;
  ASSERT_EQ(rebuild(&out), 0);
  EXPECT_EQ(out, "Removing Old Spatial Index Records . . .\nGenerated Spatial Index for 4 feature(s)\n");
  const std::string L2 = "16777216", L2b = "16777217";
  const std::string expected = "1=1;2=1;3=2;4=150;5=250;6=150;7=250;\n"
                               "1=2;2=" + L2 + ";3=" + L2 + ";4=50;5=50;6=450;7=50;\n"
                               "1=2;2=" + L2b + ";3=" + L2 + ";4=50;5=50;6=450;7=50;\n"
                               "1=4;2=0;3=0;4=50;5=50;6=150;7=150;\n"
                               "1=4;2=0;3=1;4=50;5=50;6=150;7=150;\n"
                               "1=4;2=1;3=0;4=50;5=50;6=150;7=150;\n"
                               "1=4;2=1;3=1;4=50;5=50;6=150;7=150;\n";
  EXPECT_NE(odbc_.params_log().find(expected), std::string::npos) << odbc_.params_log();
}

// 501 points: the reader's batches of 250, the insert's full arrays sent as they fill,
// and a progress line at 500.
TEST_F(MssGridIndex, RebuildInBatchesAndFullArrays) {
  open_with(GridLayer());
  expect_start();
  odbc_.expect(kReadEnvelopes);
  feature_columns(false);
  std::string want;
  for (int i = 1; i <= 501; ++i) {
    const std::string id = std::to_string(i), x = std::to_string(i % 90 + 1);  // cell (x / 10, 0)
    odbc_.row({id.c_str(), x.c_str(), "5", x.c_str(), "5"});
    const std::string sx = std::to_string((i % 90 + 1) * 10);
    want += "1=" + id + ";2=" + std::to_string((i % 90 + 1) / 10) + ";3=0;4=" + sx + ";5=50;6=" + sx + ";7=50;\n";
  }
  odbc_.expect(kInsert);
  msstest::binds_log(odbc_, want);
  std::string out;
  ASSERT_EQ(rebuild(&out), 0);
  EXPECT_EQ(out,
            "Removing Old Spatial Index Records . . .\nGenerated Spatial Index for 500 feature(s)\n"
            "Generated Spatial Index for 501 feature(s)\n");
  const std::string log = odbc_.params_log();
  ASSERT_GE(log.size(), want.size());
  EXPECT_EQ(log.substr(log.size() - want.size()), want) << "every row once, in order, across the full arrays";
}

// An L of 7 cells inside its envelope's 16, its points as OGC WKB in layer units.
std::string ell_wkb() {
  KxCoordRef* ref = nullptr;
  EXPECT_EQ(KxCoordRefCreate(&ref), 0);
  EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 10, 0, 1, 0, 1), 0);
  KxShape s = nullptr;
  EXPECT_EQ(KxShapeCreate(ref, &s), 0);
  int32_t kind = 0;
  EXPECT_EQ(KxShapeFromText(0, "POLYGON ((1 1, 39 1, 39 9, 9 9, 9 39, 1 39, 1 1))", &kind, s), 0);
  int32_t size = 0, len = 0;
  EXPECT_EQ(KxShapeGetWkbSize(s, &size), 0);
  std::string out(size_t(size), '\0');
  EXPECT_EQ(KxShapeToWkb(s, size, &len, reinterpret_cast<uint8_t*>(out.data())), 0);
  KxShapeFree(s);
  KxCoordRefFree(ref);
  return out;
}

TEST_F(MssGridIndex, RebuildByShapesReadsThePointsOfWideFeaturesOnly) {
  GridLayer g;
  g.gsize2 = 0;
  g.mask = kLayerMaskShapeExactGrid;
  open_with(g);
  expect_start();
  odbc_.expect(kReadSparse);
  feature_columns(true);
  odbc_.row({"5", "7", "8", "1", "1", "39", "39"});  // 16 cells: its shape decides
  odbc_.row({"6", "1", "1", "5", "5", "15", "5"});   // 2 cells: taken as they are
  odbc_.expect("SELECT points from gisdb.EDITOR1.f7 WHERE fid = ?");
  odbc_.binds({"5"});
  odbc_.column("points", SQL_VARBINARY, 0, 0, true);
  odbc_.row_bytes({ell_wkb()});
  std::string cells;  // the L's seven cells, then the two of feature 6
  for (const char* cell : {"2=0;3=0;", "2=0;3=1;", "2=0;3=2;", "2=0;3=3;", "2=1;3=0;", "2=2;3=0;", "2=3;3=0;"})
    cells += std::string("1=5;") + cell + "4=10;5=10;6=390;7=390;\n";
  cells += "1=6;2=0;3=0;4=50;5=50;6=150;7=50;\n1=6;2=1;3=0;4=50;5=50;6=150;7=50;\n";
  odbc_.expect(kInsert);
  msstest::binds_log(odbc_, cells);
  ASSERT_EQ(rebuild(), 0);
  const std::string expected = "1=5;\n" + cells;  // the points read first
  EXPECT_NE(odbc_.params_log().find(expected), std::string::npos) << odbc_.params_log();
}

// What a failing rebuild leaves: the index emptied again, the DBMS's error of the failure
// and the message of the step. The insert fails at its first full array (63 features of
// 4 cells), or at the last array, sent partly filled after the reader's last row (2
// features).
TEST_F(MssGridIndex, FailedRebuildEmptiesTheIndexAgain) {
  const struct {
    const char* what;
    const char* minor;
    int32_t max_grids;
    int features;
    bool insert_fails;
    int rc;
    const char* message;
  } cases[] = {
      {"the insert fails", "1", 8000, 63, true, QO_DB_IO_ERROR,
       "Error (-51), Inserting Spatial Index Records for layer 7"},
      {"the last array fails", "1", 8000, 2, true, QO_DB_IO_ERROR,
       "Error (-51), Inserting Spatial Index Records for layer 7"},
      {"release 10.0 has no overflow row", "0", 2, 1, false, QO_GRID_SIZE_TOO_SMALL,
       "Error (-60), Spatial Index grid size is too small"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GridLayer g;
    g.gsize2 = 0;
    g.max_grids = c.max_grids;
    open_with(g);
    expect_start("10", c.minor);
    odbc_.expect(kReadEnvelopes);
    feature_columns(false);
    for (int i = 1; i <= c.features; ++i)
      odbc_.row({std::to_string(i).c_str(), "5", "5", "15", "15"});  // 4 cells
    if (c.insert_fails) {
      odbc_.expect(kInsert);
      // every feature's four cells up to the failing array: the first full one (250 rows),
      // or the last one
      int rows = 0;
      for (int i = 1; i <= c.features; ++i)
        for (const char* cell : {"0", "1"})
          for (const char* row : {"0", "1"})
            if (rows++ < 250) odbc_.binds({std::to_string(i), cell, row, "50", "50", "150", "150"});
      odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint");
    }
    expect_emptying();
    EXPECT_EQ(rebuild(), c.rc);
    if (c.insert_fails) EXPECT_EQ(inst_->common.xerr.dbms_code, 2627) << "the emptying leaves the failure's error";
    EXPECT_NE(log_text().find(c.message), std::string::npos) << log_text();
    EXPECT_EQ(odbc_.faults(), "");
    release_stream();
    close();
    odbc_.reset();
  }
}

// A layer without a spatial index, and a layer without features: an empty index, 0.
TEST_F(MssGridIndex, RebuildsThatWriteNothing) {
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "no features" : "no spatial index");
    GridLayer g;
    if (!indexed) g.gsize1 = -1, g.gsize2 = 0;
    open_with(g);
    expect_emptying();
    odbc_.expect(kDropKey);
    odbc_.expect(kDropIndex);
    if (indexed) {
      expect_release("10", "1");
      odbc_.expect(kReadEnvelopes);
      feature_columns(false);
    }
    std::string out;
    EXPECT_EQ(rebuild(&out), 0);
    EXPECT_EQ(out, "Removing Old Spatial Index Records . . .\n");
    EXPECT_EQ(odbc_.faults(), "");
    release_stream();
    close();
    odbc_.reset();
  }
}

TEST_F(MssGridIndex, NativeLayersAndMissingStreamsAreAnsweredAtOnce) {
  GridLayer g;
  g.eflags = QO_STORAGE_GEOMETRY_TYPE | 0x10;
  open_with(g);
  EXPECT_EQ(DB_layer_generate_spix(stream_, layer_), 0);
  QO_SI_STATS stats;
  EXPECT_EQ(DB_layer_sp_stats(inst_, layer_, &stats), QO_OPERATION_NOT_AVAILABLE);
  double g1 = 1, g2 = 1, g3 = 1;
  EXPECT_EQ(DB_layer_calculate_grid_sizes(stream_, layer_, &g1, &g2, &g3), QO_NO_SPATIAL_COLUMN);
  EXPECT_EQ(g1 + g2 + g3, 0);
  layer_->eflags = 0x2000000 | 0x10;
  // Without a stream there is no connection to rebuild on, without an instance none to
  // count on.
  EXPECT_EQ(DB_layer_generate_spix(nullptr, layer_), QO_INVALID_POINTER);
  EXPECT_EQ(DB_layer_sp_stats(nullptr, layer_, &stats), QO_INVALID_POINTER);
}

TEST_F(MssGridIndex, StreamWritesAndDeletesIndexRowsWithItsFeatures) {
  open_with(GridLayer());
  odbc_.expect("INSERT INTO gisdb.EDITOR1.s7 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy)     VALUES ( ?, ?, ?, ?, ?, ?, ? )");
  odbc_.binds({"5000000000", "0", "0", "50", "50", "150", "50"});
  odbc_.binds({"5000000000", "1", "0", "50", "50", "150", "50"});
  odbc_.binds({"12", "2", "3", "250", "350", "250", "350"});
  ASSERT_EQ(db_init_insert_spix(stream_), 0);
  EXPECT_EQ(stream_->filter_envelope[0], INT64_MAX);
  expect_release("10", "1");
  COMPRESSED_FEATURE f{};
  f.fid = 5000000000;  // a 64-bit id goes as it is
  f.minx = 50, f.miny = 50, f.maxx = 150, f.maxy = 50;
  ASSERT_EQ(db_insert_feature_spix(stream_, &f), 0);
  EXPECT_EQ(stream_->spix_counters[0], 2);
  f.fid = 12, f.minx = f.maxx = 250, f.miny = f.maxy = 350;
  ASSERT_EQ(db_insert_feature_spix(stream_, &f), 0);
  ASSERT_EQ(db_execute_insert_spix(stream_), 0);
  EXPECT_EQ(stream_->spix_counters[0], 0);
  EXPECT_EQ(db_execute_insert_spix(stream_), 0);  // nothing buffered: nothing sent
  const std::string rows = "1=5000000000;2=0;3=0;4=50;5=50;6=150;7=50;\n1=5000000000;2=1;3=0;4=50;5=50;6=150;7=50;\n"
                           "1=12;2=2;3=3;4=250;5=350;6=250;7=350;\n";
  const std::string log = odbc_.params_log();
  ASSERT_GE(log.size(), rows.size());
  EXPECT_EQ(log.substr(log.size() - rows.size()), rows) << "one execution of both features' rows";

  odbc_.expect("DELETE FROM gisdb.EDITOR1.s7 WHERE sp_fid in ( ?, ?, ?)");
  odbc_.binds({"4", "5", "6"});
  ASSERT_EQ(db_init_delete_spix(stream_, 3), 0);
  const int64_t ids[3] = {4, 5, 6};
  EXPECT_EQ(db_execute_delete_spix(stream_, 2, ids), QO_INVALID_PARAM_VALUE);
  ASSERT_EQ(db_execute_delete_spix(stream_, 3, ids), 0);
  EXPECT_NE(odbc_.params_log().find("1=4;2=5;3=6;\n"), std::string::npos);

  // A closed stream keeps no buffered index rows and no prepared delete.
  f.fid = 13;
  ASSERT_EQ(db_insert_feature_spix(stream_, &f), 0);
  ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
  EXPECT_EQ(stream_->spix_counters[0], 0);
  EXPECT_EQ(db_execute_insert_spix(stream_), 0);
  EXPECT_EQ(db_execute_delete_spix(stream_, 3, ids), QO_INVALID_PARAM_VALUE);
}

TEST_F(MssGridIndex, FailedIndexInsertRollsBackAndKeepsItsRows) {
  open_with(GridLayer());
  odbc_.expect("INSERT INTO gisdb.EDITOR1.s7 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy)     VALUES ( ?, ?, ?, ?, ?, ?, ? )");
  odbc_.binds({"1", "1", "2", "150", "250", "150", "250"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint");
  ASSERT_EQ(db_init_insert_spix(stream_), 0);
  expect_release("10", "1");
  COMPRESSED_FEATURE f{};
  f.fid = 1, f.minx = f.maxx = 150, f.miny = f.maxy = 250;
  ASSERT_EQ(db_insert_feature_spix(stream_, &f), 0);
  const int rollbacks = odbc_.counts().rollbacks;
  EXPECT_EQ(db_execute_insert_spix(stream_), QO_DB_IO_ERROR);
  EXPECT_EQ(stream_->spix_counters[0], 1);
  EXPECT_EQ(odbc_.counts().rollbacks, rollbacks + 1);
  EXPECT_NE(log_text().find("db_execute_insert_spix Execute Error (2627)"), std::string::npos) << log_text();
}

// Rows in the order the statistics read them: two overflow rows, a one-cell feature, a
// four-cell feature (its first cell and three more), and at level 2 a feature of 6
// level-2 cells whose first cell holds a second feature too.
TEST_F(MssGridIndex, StatisticsCountFeaturesCellsAndRowsPerLevel) {
  open_with(GridLayer());
  odbc_.expect("SELECT gx,gy,eminx,eminy,emaxx,emaxy FROM gisdb.EDITOR1.s7 ORDER BY gx,gy");
  for (const char* c : {"gx", "gy", "eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  odbc_.row({"-1", "-1", "0", "0", "6553500", "6553500"});  // 65536 x 65536 cells: 2^32, counted in 64 bits
  odbc_.row({"-1", "-1", "0", "0", "80000", "80000"});
  odbc_.row({"0", "0", "50", "50", "150", "150"});  // first cell of the 4-cell feature
  odbc_.row({"0", "1", "50", "50", "150", "150"});
  odbc_.row({"1", "0", "50", "50", "150", "150"});
  odbc_.row({"1", "1", "50", "50", "150", "150"});
  odbc_.row({"1", "1", "120", "120", "130", "130"});  // a one-cell feature in a shared cell
  odbc_.row({"16777216", "16777216", "0", "0", "1000", "500"});
  odbc_.row({"16777216", "16777216", "10", "10", "20", "20"});
  odbc_.row({"16777217", "16777216", "0", "0", "1000", "500"});
  QO_SI_STATS stats;
  ASSERT_EQ(DB_layer_sp_stats(inst_, layer_, &stats), 0);
  EXPECT_EQ(msstest::N(stats.table), "gisdb.EDITOR1.PARCELS");
  EXPECT_EQ(msstest::N(stats.column), "SHAPE");
  EXPECT_EQ(stats.levels, 2);
  // features, rows, <5, >=5, >10, >25, >50, >100, >250, >500, most rows, cells, 1 cell
  // Level 1: the overflow rows continue the cell (-1, -1) and count as first cells of
  // features of 65536 x 65536 and 801 x 801 level-1 cells.
  const int64_t level1[13] = {4, 7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 1};
  // Level 2 (400 units): 3 x 2 cells, and a one-cell feature.
  const int64_t level2[13] = {2, 3, 1, 1, 0, 0, 0, 0, 0, 0, 2, 2, 1};
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(stats.level[0][i], level1[i]) << "level 1 value " << i;
    EXPECT_EQ(stats.level[1][i], level2[i]) << "level 2 value " << i;
    EXPECT_EQ(stats.level[2][i], 0);
  }
}

TEST_F(MssGridIndex, EmptyIndexHasNoCountsAndItsLevels) {
  open_with(GridLayer());
  odbc_.expect("SELECT gx,gy,eminx,eminy,emaxx,emaxy FROM gisdb.EDITOR1.s7 ORDER BY gx,gy");
  for (const char* c : {"gx", "gy", "eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  QO_SI_STATS stats;
  ASSERT_EQ(DB_layer_sp_stats(inst_, layer_, &stats), 0);
  EXPECT_EQ(stats.levels, 2);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 13; ++i) EXPECT_EQ(stats.level[k][i], 0);
}

TEST_F(MssGridIndex, GridSizesOfPointLayersAndByTheEstimator) {
  GridLayer points;
  points.eflags = 0x2000000 | 0x2;
  open_with(points);
  // 4 points over 1000 x 1000: cells of 500 (5000 system units).
  odbc_.expect("select count(*) from gisdb.EDITOR1.f7");
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"4"});
  double g1 = 0, g2 = 0, g3 = 0;
  ASSERT_EQ(DB_layer_calculate_grid_sizes(stream_, layer_, &g1, &g2, &g3), 0);
  EXPECT_EQ(g1, 500);
  EXPECT_EQ(g2, 0);
  EXPECT_EQ(g3, 0);
  odbc_.expect("select count(*) from gisdb.EDITOR1.f7");
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  EXPECT_EQ(DB_layer_calculate_grid_sizes(stream_, layer_, &g1, &g2, &g3), QO_NO_SPATIAL_COLUMN);

  // Areas go to the estimator, which sees every envelope.
  layer_->eflags = 0x2000000 | 0x10;
  const std::string read = "SELECT  eminx, eminy, emaxx, emaxy from gisdb.EDITOR1.f7";
  odbc_.expect(read.c_str());
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  const double envelopes[3][4] = {{0, 0, 10, 10}, {100, 100, 130, 110}, {500, 500, 501, 502}};
  MUB_LAYER_GRID* grid = nullptr;
  ASSERT_EQ(MUB_LayerGrid_create_from_coordref(layer_->coordref, &grid), 0);
  for (const auto& e : envelopes) {
    std::vector<std::string> text;
    for (double v : e) text.push_back(std::to_string(int(v)));
    odbc_.row({text[0].c_str(), text[1].c_str(), text[2].c_str(), text[3].c_str()});
    ASSERT_EQ(MUB_LayerGrid_apply_envelope(grid, e[0], e[1], e[2], e[3]), 0);
  }
  double want[3] = {};
  ASSERT_EQ(MUB_LayerGrid_get_grid_sizes(grid, &want[0], &want[1], &want[2]), 0);
  MUB_LayerGrid_free(grid);
  ASSERT_EQ(DB_layer_calculate_grid_sizes(stream_, layer_, &g1, &g2, &g3), 0);
  EXPECT_GT(g1, 0);
  EXPECT_EQ(g1, want[0]);
  EXPECT_EQ(g2, want[1]);
  EXPECT_EQ(g3, want[2]);
  odbc_.expect(read.c_str());
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  EXPECT_EQ(DB_layer_calculate_grid_sizes(stream_, layer_, &g1, &g2, &g3), QO_NO_SPATIAL_COLUMN);
}

}  // namespace
