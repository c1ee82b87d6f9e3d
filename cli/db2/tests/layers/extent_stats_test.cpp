// Extent statistics of a DB2 layer query: the stored totals of the layer in one cell,
// kept for the connection under option 8 and read again once forgotten, -267 without a
// statistics row, and the cells of a grid counted from the features' envelopes.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace {

using db2test::scripted_db2;

constexpr double kWhole = 1e38;  // a minimum above its maximum: the layer's whole extent
constexpr const char* kStatsRow =
    "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
    "GISDB.VYR.vyr_layer_stats WHERE layer_id = 12 AND version_id IS NULL";

int32_t es_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 9;
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | 0x4;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

class Db2ExtentStats : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
    QO_LAYER l{};
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    // One system unit a map unit, from the origin.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    l.layer_id = 12;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"GISDB");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.eflags = 0x4;
    l.maxx = 10, l.maxy = 10;
    l.privileges = QO_PRIV_SELECT;
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
    inst_->common.hooks.registration_by_name_hook = es_registration;
    const DB_STREAM_CALLER caller{u"GIS", nullptr};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, nullptr), 0);
    query_.table_count = 1;
    query_.tables = tables_;
  }
  void TearDown() override {
    if (stream_) DB_stream_free(stream_), std::free(stream_);
    Db2OpenTest::TearDown();
  }
  void expect_stats(std::vector<const char*> row) {
    scripted_db2().expect(kStatsRow);
    for (const char* c : {"MINX", "MINY", "MAXX", "MAXY", "MINZ", "MAXZ", "MINM", "MAXM"})
      scripted_db2().column(c, SQL_DOUBLE, 15, 0, true);
    scripted_db2().column("TOTAL_FEATURES", SQL_BIGINT, 19, 0, true);
    scripted_db2().column("TOTAL_POINTS", SQL_BIGINT, 19, 0, true);
    scripted_db2().column("LAST_ANALYZED", SQL_TYPE_TIMESTAMP, 26, 6, true);
    if (!row.empty()) scripted_db2().row(row);
  }
  // The layer's features, their points and envelopes: a small one in the first column,
  // one in the last, one over the whole rectangle.
  void expect_features() {
    scripted_db2().expect(
        "select DB2GSE.ST_NumPoints(ROADS.SHAPE), DB2GSE.ST_MinX(ROADS.SHAPE), DB2GSE.ST_MinY(ROADS.SHAPE), "
        "DB2GSE.ST_MaxX(ROADS.SHAPE), DB2GSE.ST_MaxY(ROADS.SHAPE) from GISDB.GIS.ROADS  ");
    scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
    for (const char* c : {"2", "3", "4", "5"}) scripted_db2().column(c, SQL_DOUBLE, 15, 0, true);
    scripted_db2().row({"5", "0.5", "0.5", "1", "1"});
    scripted_db2().row({"3", "7", "1", "9", "2"});
    scripted_db2().row({"2", "0", "0", "10", "10"});
  }
  const VYRWCHAR* tables_[1] = {u"ROADS"};
  DB_QUERYINFO query_{};
  DB_STREAM* stream_ = nullptr;
};

TEST_F(Db2ExtentStats, StoredTotalsAreKeptUnderOption8AndMissingOnesAnswer267) {
  const DB_EXTENT_REQUEST whole{kWhole, 0, 0, 0, 1, 1};
  expect_stats({"0", "0", "10", "10", nullptr, nullptr, nullptr, nullptr, "40", "300", nullptr});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    int32_t n = 0;
    DB_EXTENT_CELL* cells = nullptr;
    ASSERT_EQ(DB_stream_calculate_extent_stats(stream_, &query_, nullptr, 1 | 8, 1, &whole, &n, &cells), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(cells[0].features, 40);
    EXPECT_EQ(cells[0].points, 300);
    EXPECT_EQ(cells[0].maxx, 10);
    std::free(cells);
  }
  // Forgotten, the answer is read again: without a row, -267 and no cells.
  inst_->extent_stats_cache.reset();
  expect_stats({});
  int32_t n = 0;
  DB_EXTENT_CELL* cells = nullptr;
  EXPECT_EQ(DB_stream_calculate_extent_stats(stream_, &query_, nullptr, 1 | 8, 1, &whole, &n, &cells),
            QO_NO_STATISTICS);
  EXPECT_EQ(cells, nullptr);
}

// A rectangle 10 units wide in 4 columns: cells 2 units wide, the last one 4. Each
// feature counts once in every cell its envelope meets, with its points.
TEST_F(Db2ExtentStats, AGridIsCountedFromTheFeaturesEnvelopes) {
  const DB_EXTENT_REQUEST grid{0, 0, 10, 10, 4, 1};
  expect_features();
  int32_t n = 0;
  DB_EXTENT_CELL* cells = nullptr;
  ASSERT_EQ(DB_stream_calculate_extent_stats(stream_, &query_, nullptr, 0, 1, &grid, &n, &cells), 0);
  ASSERT_EQ(n, 4);
  struct Cell {
    double minx, maxx;
    int64_t features, points;
  };
  const Cell expected[] = {{0, 2, 2, 7}, {2, 4, 1, 2}, {4, 6, 1, 2}, {6, 10, 2, 5}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i].minx, expected[i].minx);
    EXPECT_EQ(cells[i].maxx, expected[i].maxx);
    EXPECT_EQ(cells[i].features, expected[i].features);
    EXPECT_EQ(cells[i].points, expected[i].points);
  }
  std::free(cells);
}

// Two filters of one rectangle, grids 2 x 2 and 1 x 1: one query fills five cells.
TEST_F(Db2ExtentStats, FiltersOfOneRectangleShareTheirQuery) {
  const DB_EXTENT_REQUEST filters[] = {{0, 0, 10, 10, 2, 2}, {0, 0, 10, 10, 1, 1}};
  expect_features();
  int32_t n = 0;
  DB_EXTENT_CELL* cells = nullptr;
  ASSERT_EQ(DB_stream_calculate_extent_stats(stream_, &query_, nullptr, 0, 2, filters, &n, &cells), 0);
  ASSERT_EQ(n, 5);
  const int64_t features[] = {2, 2, 1, 1, 3}, points[] = {7, 5, 2, 2, 10};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i].features, features[i]);
    EXPECT_EQ(cells[i].points, points[i]);
  }
  EXPECT_EQ(cells[1].minx, 5) << "row by row: the second cell is the first row's second column";
  std::free(cells);
}

}  // namespace
