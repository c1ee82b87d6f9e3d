// Extent statistics of a layer query over the scripted client: refusals before any
// statement, the mode a request asks for, a whole-extent cell from the layer's stored
// statistics answered again from the connection without SQL, one aggregate over the
// whole extent, and a window's features read one at a time into cells of 3, 3 and 4
// system units with a feature on a border counted in both cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_stats_rows.h"
#include "stream/ora_extent_stats.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

const char* kExtentStatsRead =
    "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
    "VYR.vyr_layer_stats WHERE layer_id = 7 AND version_id IS NULL";

int extent_registration(void*, const VYRWCHAR*, DB_REGINFO* reg) {
  *reg = DB_REGINFO{};
  reg->registration_id = 4;
  vyr::core::wcopy(reg->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

DB_EXTENT_REQUEST whole(int32_t nx = 1, int32_t ny = 1) { return {1, 1, 0, 0, nx, ny}; }

class OraExtentStatsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.schema_name = u"VYR";
    inst.dbms_release = 19;
    inst.common.backend = services();
    inst.common.hooks.registration_by_name_hook = extent_registration;
    inst.layer_stats_totals = &db_layer_stats_totals;
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = 0x8000000;  // SDO_GEOMETRY
    row.privileges = QO_PRIV_SELECT;
    row.minx = 0, row.miny = 0, row.maxx = 10, row.maxy = 4;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    // One system unit a plane unit from the origin.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(row.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 1;
    query.columns = columns;
  }
  void TearDown() override {
    DB_stream_free(stream);
    std::free(stream);
    db_extent_stats_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void stats_row(const char* features, const char* points) {
    script.expect(kExtentStatsRead);
    for (const char* c : {"MINX", "MINY", "MAXX", "MAXY", "MINZ", "MAXZ", "MINM", "MAXM", "TOTAL_FEATURES",
                          "TOTAL_POINTS", "LAST_ANALYZED"})
      script.column(c, SQLT_NUM, 22, 38, 8);
    script.row({"0", "0", "10", "4", nullptr, nullptr, nullptr, nullptr, features, points, nullptr});
  }
  int run(int32_t flags, std::vector<DB_EXTENT_REQUEST> extents) {
    std::free(cells);
    cells = nullptr;
    return DB_stream_calculate_extent_stats(stream, &query, nullptr, flags, int32_t(extents.size()), extents.data(),
                                            &count, &cells);
  }
  std::string cell(int32_t i) const {
    const DB_EXTENT_CELL& c = cells[i];
    return std::to_string(int(c.minx)) + "," + std::to_string(int(c.miny)) + "," + std::to_string(int(c.maxx)) +
           "," + std::to_string(int(c.maxy)) + ":" + std::to_string(c.features) + "/" + std::to_string(c.points);
  }
  DB_STREAM* stream = nullptr;
  const VYRWCHAR* tables[1] = {u"ROADS"};
  const VYRWCHAR* columns[1] = {u"OBJECTID"};
  DB_QUERYINFO query{};
  int32_t count = -1;
  DB_EXTENT_CELL* cells = nullptr;

 public:
  ~OraExtentStatsTest() override { std::free(cells); }
};

TEST_F(OraExtentStatsTest, RefusalsBeforeAnyStatement) {
  DB_EXTENT_REQUEST one = whole();
  EXPECT_EQ(DB_stream_calculate_extent_stats(stream, &query, nullptr, 0, 1, nullptr, &count, &cells),
            QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_calculate_extent_stats(stream, &query, nullptr, 0, 1, &one, nullptr, &cells),
            QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_calculate_extent_stats(stream, nullptr, nullptr, 0, 1, &one, &count, &cells),
            QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_calculate_extent_stats(stream, &query, nullptr, 0, 0, &one, &count, &cells),
            QO_INVALID_PARAM_VALUE);
  struct Case {
    const char* what;
    int32_t flags;
    DB_EXTENT_REQUEST extent;
  } cases[] = {
      {"a flag of 0xfffff0", 0x10, whole()},
      {"a high flag", 0x800000, whole()},
      {"no columns of cells", 0, whole(0, 1)},
      {"negative rows of cells", 0, whole(1, -2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.flags, {c.extent}), QO_INVALID_PARAM_VALUE);
  }
  // 0x4 is taken and changes nothing.
  stats_row("2", "8");
  EXPECT_EQ(run(0x5, {whole()}), 0);
  EXPECT_EQ(script.faults(), "");
  // Without the layers code's read of the stored totals nothing is made up.
  inst.layer_stats_totals = nullptr;
  EXPECT_EQ(run(0x1, {whole()}), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraExtentStatsTest, ModeOfARequest) {
  const DB_EXTENT_REQUEST window{0, 0, 5, 5, 1, 1}, grid{0, 0, 5, 5, 2, 2};
  struct Case {
    const char* what;
    int32_t flags;
    std::vector<DB_EXTENT_REQUEST> extents;
    int32_t mode;
  } cases[] = {
      {"statistics for one whole extent", 0x1, {whole()}, vyr::common::kExtentStatsLayerStats},
      {"statistics asked for a window count it", 0x1, {window}, vyr::common::kExtentStatsEstimate},
      {"statistics asked for two extents count them", 0x1, {whole(), whole()}, vyr::common::kExtentStatsEstimate},
      {"estimated points", 0x2, {window}, vyr::common::kExtentStatsEstimate},
      {"counted points", 0, {whole()}, vyr::common::kExtentStatsCount},
      {"a grid of cells anywhere distributes every feature", 0x1, {whole(), grid}, vyr::common::kExtentStatsCells},
      {"one row of two cells", 0x2, {{0, 0, 5, 5, 2, 1}}, vyr::common::kExtentStatsCells},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vyr::common::db_extent_stats_method(c.flags, int32_t(c.extents.size()), c.extents.data()), c.mode);
  }
}

// One whole extent under flag 0x1: the stored totals over the layer's extent, no query
// of the rows; saved under 0x8, the same request again sends nothing, another one reads.
TEST_F(OraExtentStatsTest, WholeExtentFromTheLayerStatisticsAnsweredAgainWithoutSql) {
  stats_row("3000000000", "12");
  ASSERT_EQ(run(0x1 | 0x8, {whole()}), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(cell(0), "0,0,10,4:3000000000/12");
  EXPECT_EQ(script.faults(), "");
  const auto executes = script.counts().executes;
  ASSERT_EQ(run(0x1 | 0x8, {whole()}), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(cell(0), "0,0,10,4:3000000000/12");
  EXPECT_EQ(script.counts().executes, executes) << "a saved answer sends nothing";
  // Without 0x8 in the request nothing saved is used.
  stats_row("5", "6");
  ASSERT_EQ(run(0x1, {whole()}), 0);
  EXPECT_EQ(cell(0), "0,0,10,4:5/6");
  EXPECT_EQ(script.faults(), "");
}

// Counted points over the whole extent: one aggregate for a group of equal envelopes.
TEST_F(OraExtentStatsTest, WholeExtentCountedByOneAggregate) {
  script.expect("SELECT count(OBJECTID), sum(SDO_UTIL.GETNUMVERTICES(SHAPE)) FROM ROADS");
  script.column("COUNT(OBJECTID)", SQLT_NUM, 22, 0, -127);
  script.column("SUM", SQLT_NUM, 22, 0, -127);
  script.row({"5", "40"});
  ASSERT_EQ(run(0, {whole(), whole()}), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(cell(0), "0,0,10,4:5/40");
  EXPECT_EQ(cell(1), "0,0,10,4:5/40");
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.faults(), "");
}

// A window of 3 x 1 cells over 10 system units: widths 3, 3 and 4; a feature across the
// border of two cells counts in both, one outside the window in none.
TEST_F(OraExtentStatsTest, WindowFeaturesDistributedOverCells) {
  script.expect(
      "SELECT SDO_UTIL.GETNUMVERTICES(SHAPE), SDO_GEOM.SDO_MIN_MBR_ORDINATE(SHAPE, 1), "
      "SDO_GEOM.SDO_MIN_MBR_ORDINATE(SHAPE, 2), SDO_GEOM.SDO_MAX_MBR_ORDINATE(SHAPE, 1), "
      "SDO_GEOM.SDO_MAX_MBR_ORDINATE(SHAPE, 2) FROM ROADS");
  for (const char* c : {"N", "MINX", "MINY", "MAXX", "MAXY"}) script.column(c, SQLT_NUM, 22, 0, -127);
  script.row({"1", "1", "1", "1", "1"});    // first cell
  script.row({"4", "2", "1", "4", "2"});    // across the first border
  script.row({"7", "8", "0", "9", "3"});    // last cell
  script.row({"2", "20", "0", "30", "1"});  // right of the window
  ASSERT_EQ(run(0, {{0, 0, 10, 4, 3, 1}}), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(cell(0), "0,0,3,4:2/5");
  EXPECT_EQ(cell(1), "3,0,6,4:1/4");
  EXPECT_EQ(cell(2), "6,0,10,4:1/7");
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
