// Extent statistics of an Informix layer query: the stored totals of the layer in one
// cell, kept for the connection under option 8 and read again once forgotten, -267
// without a statistics row, and the cells of a grid counted from the features' points
// and envelopes as the spatial type's functions give them.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace {

constexpr double kWhole = 1e38;  // a minimum above its maximum: the layer's whole extent

int32_t es_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 9;
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | 0x4;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"roads");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

class InformixExtentStats : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
    QO_LAYER l{};
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    // One system unit a map unit, from the origin.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    l.coordref->srid = 4326;
    l.layer_id = 12;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"editor1");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"roads");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    l.eflags = 0x4;
    l.maxx = 10, l.maxy = 10;
    l.privileges = QO_PRIV_SELECT;
    // The cache reads the connected user's rights on the layer's table.
    expect(ifxtest::kTableGrants);
    odbc_.binds({"editor1", "roads", "editor1", "editor1", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    odbc_.row({"s---------"});
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
    inst_->common.hooks.registration_by_name_hook = es_registration;
    const DB_STREAM_CALLER caller{u"editor1", nullptr};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, nullptr), 0);
    query_.table_count = 1;
    query_.tables = tables_;
  }
  void TearDown() override {
    if (stream_) DB_stream_free(stream_), std::free(stream_);
    ScriptedEngine::TearDown();
  }
  void expect_stats(std::vector<const char*> row) {
    expect("SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
           "VYRSCRIPT:vyr.vyr_layer_stats WHERE layer_id = 12 AND version_id IS NULL");
    for (const char* c : {"minx", "miny", "maxx", "maxy", "minz", "maxz", "minm", "maxm"})
      odbc_.column(c, SQL_DOUBLE, 15, 0, true);
    odbc_.column("total_features", SQL_BIGINT, 19, 0, true);
    odbc_.column("total_points", SQL_BIGINT, 19, 0, true);
    odbc_.column("last_analyzed", SQL_TYPE_TIMESTAMP, 26, 6, true);
    if (!row.empty()) odbc_.row(row);
  }
  const VYRWCHAR* tables_[1] = {u"editor1.roads"};
  DB_QUERYINFO query_{};
  DB_STREAM* stream_ = nullptr;
};

TEST_F(InformixExtentStats, StoredTotalsAreKeptUnderOption8AndMissingOnesAnswer267) {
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
TEST_F(InformixExtentStats, AGridIsCountedFromTheFeaturesEnvelopes) {
  const DB_EXTENT_REQUEST grid{0, 0, 10, 10, 4, 1};
  // Per feature its points and envelope through the spatial type's functions: the list
  // described first, then the layer query's rows, those the R-tree's envelope test passes
  // for the rectangle.
  expect("select  ST_NumPoints(roads.shape),  QO_Xmin(roads.shape),  QO_Ymin(roads.shape),  QO_Xmax(roads.shape),  "
         "QO_Ymax(roads.shape)  from  editor1.roads  ");
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
  for (const char* c : {"(expression)", "(expression)", "(expression)", "(expression)"})
    odbc_.column(c, SQL_DOUBLE, 15, 0, true);
  expect("select  ST_NumPoints(roads.shape),  QO_Xmin(roads.shape),  QO_Ymin(roads.shape),  QO_Xmax(roads.shape),  "
         "QO_Ymax(roads.shape)  , editor1.roads.objectid from  editor1.roads   where "
         "QO_EnvelopesIntersect(editor1.roads.shape, QO_GeomFromVyr(?, NULL, 4326)) ");
  // The rectangle in the transfer form: 5 points of an area, then the compressed shape.
  static const char kRectangle[] =
      "\x05\0\0\0\x08\0\0\0\x10\0\0\0\0\0\x01\0\x10\x0a\x02\x02\x02\x0a\0\0\0\x14\x14\0\0\x13\x13\0";
  odbc_.binds({std::string(kRectangle, sizeof kRectangle - 1)});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
  for (const char* c : {"(expression)", "(expression)", "(expression)", "(expression)"})
    odbc_.column(c, SQL_DOUBLE, 15, 0, true);
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"5", "0.5", "0.5", "1", "1", "1"});
  odbc_.row({"3", "7", "1", "9", "2", "2"});
  odbc_.row({"2", "0", "0", "10", "10", "3"});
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

}  // namespace
