// A binary layer's grid sizes and grid statistics over the scripted client: the
// point-density grid of evenly spread points, an empty layer's -47, the estimator fed
// every envelope, and the statistics of one feature a cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/ora_stream.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/grid_stats.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

class OraGridLayerTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    stream.common.instance = &inst;
    ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1000, 0, 1, 0, 1), 0);
    l.layer_id = 12;
    l.eflags = 0x1000000 | 0x2;
    l.minx = l.miny = 0;
    l.maxx = l.maxy = 1000;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.coordref = ref;
  }
  void TearDown() override {
    db_coordref_free_with_text(ref);
    OraInstanceTest::TearDown();
  }
  void count(const char* rows) {
    script.expect("SELECT COUNT(*) FROM F12");
    script.row({rows});
  }
  DB_STREAM stream{};
  KxCoordRef* ref = nullptr;
  QO_LAYER l{};
};

TEST_F(OraGridLayerTest, PointDensityEmptyAndEstimated) {
  double g[3] = {-1, -1, -1};
  count("10000");
  EXPECT_EQ(DB_layer_calculate_grid_sizes(&stream, &l, &g[0], &g[1], &g[2]), 0);
  EXPECT_EQ(g[0], 10);
  EXPECT_EQ(g[1], 0);
  EXPECT_EQ(g[2], 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  count("0");
  EXPECT_EQ(DB_layer_calculate_grid_sizes(&stream, &l, &g[0], &g[1], &g[2]), QO_NO_SPATIAL_COLUMN);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Areas: the estimator sees every envelope; without any it is -47.
  l.eflags = 0x1000000 | 0x10;
  script.expect("SELECT  eminx, eminy, emaxx, emaxy from F12");
  script.row({"0", "0", "10", "10"});
  script.row({"100", "100", "130", "120"});
  script.row({"500", "500", "520", "510"});
  EXPECT_EQ(DB_layer_calculate_grid_sizes(&stream, &l, &g[0], &g[1], &g[2]), 0);
  EXPECT_GT(g[0], 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  script.expect("SELECT  eminx, eminy, emaxx, emaxy from F12");
  script.column("EMINX", SQLT_FLT, 8);
  script.column("EMINY", SQLT_FLT, 8);
  script.column("EMAXX", SQLT_FLT, 8);
  script.column("EMAXY", SQLT_FLT, 8);
  EXPECT_EQ(DB_layer_calculate_grid_sizes(&stream, &l, &g[0], &g[1], &g[2]), QO_NO_SPATIAL_COLUMN);
  script.reset();
  script.expect("SELECT  eminx, eminy, emaxx, emaxy from F12");
  script.fail(1555, "ORA-01555: snapshot too old");
  EXPECT_EQ(DB_layer_calculate_grid_sizes(&stream, &l, &g[0], &g[1], &g[2]), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("DB_layer_calculate_grid_sizes Error (1555)"), std::string::npos);
  script.reset();

  l.eflags = 0x8000000 | 0x10;
  EXPECT_EQ(DB_layer_calculate_grid_sizes(&stream, &l, &g[0], &g[1], &g[2]), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.statements(), "");
}

// One level, one feature a cell, no two in a cell: features, rows, small features,
// cells and one-cell features all equal the count; the fullest cell has one row.
TEST_F(OraGridLayerTest, StatisticsOfOneFeatureACell) {
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
  l.gsize1 = 100;
  script.expect("SELECT gx,gy,eminx,eminy,emaxx,emaxy FROM S12 ORDER BY gx,gy");
  script.row({"0", "0", "10", "10", "20", "20"});
  script.row({"0", "2", "10", "210", "20", "220"});
  script.row({"1", "0", "110", "10", "120", "20"});
  QO_SI_STATS stats{};
  ASSERT_EQ(DB_layer_sp_stats(&stream, &l, &stats), 0);
  EXPECT_EQ(stats.levels, 1);
  EXPECT_EQ(vyr::core::narrow(stats.table), "GIS.ROADS");
  EXPECT_EQ(vyr::core::narrow(stats.column), "SHAPE");
  const int64_t* l1 = stats.level[0];
  for (int i : {vyr::common::kGridStatFeatures, vyr::common::kGridStatRows, vyr::common::kGridStatUnder5,
                vyr::common::kGridStatCells, vyr::common::kGridStatOneCell})
    EXPECT_EQ(l1[i], 3) << "counter " << i + 1;
  EXPECT_EQ(l1[vyr::common::kGridStatMaxRows], 1);
  EXPECT_EQ(l1[vyr::common::kGridStatFrom5], 0);
  for (int v = 0; v < QO_SI_STATS_VALUES; ++v) {
    EXPECT_EQ(stats.level[1][v], 0);
    EXPECT_EQ(stats.level[2][v], 0);
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace

namespace {

TEST(OraStreamSearchStateTest, CursorTypesRefusedAndAResetSearchIsNoLongerPending) {
  DB_STREAM stream{};
  EXPECT_EQ(DB_stream_set_cursor_type(&stream, 1), QO_OPERATION_NOT_AVAILABLE);
  stream.filters.search_pending = 1;
  DB_reset_search_query(&stream);
  EXPECT_EQ(stream.filters.search_pending, 0);
  DB_reset_search_query(nullptr);
}

}  // namespace
