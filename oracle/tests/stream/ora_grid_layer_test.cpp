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
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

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

int32_t g_registration_flags = 0;
int grid_registration_hook(void*, const VYRWCHAR* name, DB_REGINFO* out) {
  if (std::u16string(name) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 7;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  out->object_flags = g_registration_flags;
  return 0;
}

// The native kinds: ST_Geometry values give their envelopes from their attributes (a
// multiversioned table's adds rows that no delete hides with them, a layer of points
// its extent, whose NULLs are no envelope); a layer of evenly spread points counts the
// business table's rows, SDO_GEOMETRY's too.
TEST_F(OraGridLayerTest, NativeLayersReadTheirValuesEnvelopes) {
  inst.common.hooks.registration_by_name_hook = &grid_registration_hook;
  const char* kPlain = "SELECT b.SHAPE.minx,b.SHAPE.miny,b.SHAPE.maxx,b.SHAPE.maxy FROM GIS.ROADS b WHERE b.SHAPE IS NOT NULL";
  const std::vector<std::vector<const char*>> kAreas = {
      {"0", "0", "10", "10"}, {"100", "100", "130", "120"}, {"500", "500", "520", "510"}};
  struct Case {
    const char* what;
    int32_t eflags;
    int32_t registration_flags;
    std::string sql;
    std::vector<std::vector<const char*>> rows;
    int rc;
    double g1;  // -1: any size above 0
  } cases[] = {
      {"ST areas", 0x4000000 | 0x10, 0x1, kPlain, kAreas, 0, -1},
      {"ST areas of a multiversioned table", 0x4000000 | 0x10, 0x1 | 0x8,
       std::string(kPlain) +
           " UNION ALL SELECT a.SHAPE.minx,a.SHAPE.miny,a.SHAPE.maxx,a.SHAPE.maxy FROM GIS.A7 a WHERE a.SHAPE IS NOT NULL "
           "AND (a.OBJECTID, a.vyr_state_id) NOT IN (SELECT vyr_deletes_row_id, vyr_state_id FROM GIS.D7)",
       kAreas, 0, -1},
      {"ST points and lines: the extent", 0x4000000 | 0x2 | 0x4, 0x1,
       "SELECT MIN(b.SHAPE.minx),MIN(b.SHAPE.miny),MAX(b.SHAPE.maxx),MAX(b.SHAPE.maxy) FROM GIS.ROADS b WHERE b.SHAPE IS NOT NULL",
       {{"0", "0", "520", "510"}}, 0, -1},
      {"ST points and lines without values", 0x4000000 | 0x2 | 0x4, 0x1,
       "SELECT MIN(b.SHAPE.minx),MIN(b.SHAPE.miny),MAX(b.SHAPE.maxx),MAX(b.SHAPE.maxy) FROM GIS.ROADS b WHERE b.SHAPE IS NOT NULL",
       {{nullptr, nullptr, nullptr, nullptr}}, QO_NO_SPATIAL_COLUMN, 0},
      {"ST points spread evenly", 0x4000000 | 0x2, 0x1, "SELECT COUNT(*) FROM GIS.ROADS", {{"10000"}}, 0, 10},
      {"SDO points spread evenly", 0x8000000 | 0x2, 0x1, "SELECT COUNT(*) FROM GIS.ROADS", {{"10000"}}, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.reset();
    g_registration_flags = c.registration_flags;
    l.eflags = c.eflags;
    script.expect(c.sql.c_str());
    if (c.sql.rfind("SELECT COUNT", 0) != 0)
      for (const char* name : {"MINX", "MINY", "MAXX", "MAXY"}) script.column(name, SQLT_FLT, 8);
    for (const auto& r : c.rows) script.row(r);
    double g[3] = {-1, -1, -1};
    EXPECT_EQ(DB_layer_calculate_grid_sizes(&stream, &l, &g[0], &g[1], &g[2]), c.rc);
    if (c.g1 < 0) {
      EXPECT_GT(g[0], 0);
    } else {
      EXPECT_EQ(g[0], c.g1);
    }
    EXPECT_EQ(script.faults(), "");
  }
  // A table the registry does not know gives no envelopes to read.
  script.reset();
  l.eflags = 0x4000000 | 0x10;
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  double g[3] = {};
  EXPECT_EQ(DB_layer_calculate_grid_sizes(&stream, &l, &g[0], &g[1], &g[2]), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(script.statements(), "");
  inst.common.hooks.registration_by_name_hook = nullptr;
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
  ASSERT_EQ(DB_layer_sp_stats(&inst, &l, &stats), 0);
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

// The type's index table of an ST_Geometry layer, as the layers code names it.
int st_index_table(DB_INSTANCE*, const VYRWCHAR* owner, const VYRWCHAR* table, std::u16string* out) {
  if (std::u16string(owner) != u"GIS" || std::u16string(table) != u"ROADS") return QO_TABLE_NOEXIST;
  *out = u"GIS.S31_IDX$";
  return 0;
}

// An ST_Geometry layer's statistics read the type's index table, whose envelope columns
// are minx..maxy; without the layers code's lookup nothing is read.
TEST_F(OraGridLayerTest, StatisticsOfAnStGeometryLayerReadTheTypesIndexTable) {
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
  l.gsize1 = 100;
  l.eflags = 0x4000000 | 0x10;
  QO_SI_STATS stats{};
  EXPECT_EQ(DB_layer_sp_stats(&inst, &l, &stats), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.statements(), "");
  inst.stgeom_spix_table = &st_index_table;
  script.expect("SELECT gx,gy,minx,miny,maxx,maxy FROM GIS.S31_IDX$ ORDER BY gx,gy");
  script.row({"0", "0", "10", "10", "20", "20"});
  script.row({"0", "0", "30", "30", "40", "40"});
  script.row({"1", "0", "110", "10", "120", "20"});
  ASSERT_EQ(DB_layer_sp_stats(&inst, &l, &stats), 0);
  EXPECT_EQ(stats.levels, 1);
  EXPECT_EQ(vyr::core::narrow(stats.table), "GIS.ROADS");
  const int64_t* l1 = stats.level[0];
  EXPECT_EQ(l1[vyr::common::kGridStatFeatures], 3);
  EXPECT_EQ(l1[vyr::common::kGridStatRows], 3);
  EXPECT_EQ(l1[vyr::common::kGridStatCells], 2);
  EXPECT_EQ(l1[vyr::common::kGridStatMaxRows], 2);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The lookup's failure is the answer.
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  EXPECT_EQ(DB_layer_sp_stats(&inst, &l, &stats), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.statements(), "");
  inst.stgeom_spix_table = nullptr;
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

namespace {

const char* kRebuildRead = "SELECT fid, eminx, eminy, emaxx, emaxy from F12 ORDER BY fid";
const char* kRebuildInsert = "INSERT INTO S12 VALUES ( :fid, :gx, :gy, :eminx, :eminy, :emaxx, :emaxy )";

std::string n(int64_t v) { return std::to_string(v); }

// The rebuild by envelope: S12 emptied, its indexes dropped, one row per cell of each
// feature, the commit cadence, the restart after ORA-1555, and a failed write that
// keeps the rows written and says the index is partial.
class OraGridRebuildTest : public OraGridLayerTest {
 protected:
  void SetUp() override {
    OraGridLayerTest::SetUp();
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // Without the server's stamps a cached layer goes stale at every second.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
    inst.release.release = 103006;
    inst.release.major = 10, inst.release.minor = 1;
    l.eflags = 0x1000000 | 0x10;
    l.gsize1 = 100;
    QO_LAYER row = l;
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(row.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraGridLayerTest::TearDown();
  }
  void start() {
    script.expect("TRUNCATE TABLE S12 REUSE STORAGE");
    script.expect("DROP INDEX S12_ix1");
    script.expect("DROP INDEX S12_ix2");
  }
  void read_columns() {
    script.column("FID", SQLT_NUM, 22, 38, 0);
    for (const char* c : {"EMINX", "EMINY", "EMAXX", "EMAXY"}) script.column(c, SQLT_FLT, 8);
  }
  // One cell at level 1 of a feature inside it.
  void insert(int64_t fid, int64_t gx, int64_t gy, int64_t x, int64_t y) {
    script.binds({":fid 3/8=" + n(fid), ":gx 3/8=" + n(gx), ":gy 3/8=" + n(gy), ":eminx 3/8=" + n(x),
                  ":eminy 3/8=" + n(y), ":emaxx 3/8=" + n(x + 10), ":emaxy 3/8=" + n(y + 10)});
  }
};

TEST_F(OraGridRebuildTest, RowsByEnvelopeAndTheCommits) {
  start();
  script.expect(kRebuildRead);
  read_columns();
  script.row({"1", "10", "10", "20", "20"});
  script.row({"2", "150", "150", "250", "250"});  // 4 cells at level 1
  script.row({"3", "30", "30", "20", "40"});      // no envelope: no rows
  script.expect(kRebuildInsert);
  script.binds({":fid 3/8=1", ":gx 3/8=0", ":gy 3/8=0", ":eminx 3/8=10", ":eminy 3/8=10", ":emaxx 3/8=20",
                ":emaxy 3/8=20"});
  for (auto [gx, gy] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}})
    script.binds({":fid 3/8=2", ":gx 3/8=" + n(gx), ":gy 3/8=" + n(gy), ":eminx 3/8=150", ":eminy 3/8=150",
                  ":emaxx 3/8=250", ":emaxy 3/8=250"});
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 1) << "at the end";
}

TEST_F(OraGridRebuildTest, TenThousandAndOneFeaturesCommitAfterTenThousandAndAtTheEnd) {
  start();
  script.expect(kRebuildRead);
  read_columns();
  std::vector<std::string> values;
  for (int64_t fid = 1; fid <= 10001; ++fid) {
    const int64_t x = (fid % 100) * 100 + 10, y = (fid / 100) * 100 + 10;
    script.row({n(fid).c_str(), n(x).c_str(), n(y).c_str(), n(x + 10).c_str(), n(y + 10).c_str()});
  }
  script.expect(kRebuildInsert);
  for (int64_t fid = 1; fid <= 10001; ++fid) {
    const int64_t x = (fid % 100) * 100 + 10, y = (fid / 100) * 100 + 10;
    insert(fid, fid % 100, fid / 100, x, y);
  }
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), 0);
  EXPECT_EQ(script.faults(), "");
  // Every 2,500 rows (four times), after 10,000 features, and at the end.
  EXPECT_EQ(script.counts().commits, 6);
}

// 150 features: read in fetches of 100 rows, their index rows sent in two array
// executions (100, then the 50 left at the end).
TEST_F(OraGridRebuildTest, AHundredFeaturesAFetchAndAHundredRowsAnInsert) {
  start();
  script.expect(kRebuildRead);
  read_columns();
  script.fetch_rows(100);
  for (int64_t fid = 1; fid <= 150; ++fid) {
    const int64_t x = (fid % 10) * 100 + 10, y = (fid / 10) * 100 + 10;
    script.row({n(fid).c_str(), n(x).c_str(), n(y).c_str(), n(x + 10).c_str(), n(y + 10).c_str()});
  }
  script.expect(kRebuildInsert);
  for (int64_t fid = 1; fid <= 150; ++fid) insert(fid, fid % 10, fid / 10, (fid % 10) * 100 + 10, (fid / 10) * 100 + 10);
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), 0);
  EXPECT_EQ(script.faults(), "");
  // The truncate, two index drops, the read, and two inserts.
  EXPECT_EQ(script.counts().executes, 6);
}

// The shape-tested method: a feature within two first-level cells is filed without its
// points; a wider one has its points read by its row id and is filed in the cells its
// shape meets (3 of 9 for the diagonal points), its envelope in each row.
TEST_F(OraGridRebuildTest, ShapeTestedCellsReadOnlyTheWideFeaturesPoints) {
  l.layer_mask = 0x20;
  KxShape shape = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t kind = 0;
  ASSERT_EQ(KxShapeFromText(0, "MULTIPOINT ((10 10), (150 150), (290 290))", &kind, shape), 0);
  COMPRESSED_FEATURE points{};
  points.coordref = ref;
  ASSERT_EQ(MUB_comp_feature_alloc2(&points, shape), 0);
  ASSERT_EQ(KxsShapeMemcpy(&points, shape), 0);
  ASSERT_EQ(MUB_feature_compress(&points, 0), 0);
  KxShapeFree(shape);
  const std::string bytes(reinterpret_cast<const char*>(points.data), size_t(points.data_size));
  start();
  script.expect("SELECT fid,numofpts,entity,eminx,eminy,emaxx,emaxy,ROWID FROM F12 ORDER BY fid");
  script.column("FID", SQLT_NUM, 22, 38, 0);
  script.column("NUMOFPTS", SQLT_NUM, 22, 38, 0);
  script.column("ENTITY", SQLT_NUM, 22, 38, 0);
  for (const char* c : {"EMINX", "EMINY", "EMAXX", "EMAXY"}) script.column(c, SQLT_FLT, 8);
  script.column("ROWID", SQLT_CHR, 18);
  script.row({"1", "5", "8", "10", "10", "120", "20", "AAAR3sAAEAAAACXAAA"});  // 2 cells: no read
  script.row({"2", "3", n(points.entity).c_str(), "10", "10", "290", "290", "AAAR3sAAEAAAACXAAB"});
  // The insert is prepared with the first feature's rows, the points select after it.
  script.expect(kRebuildInsert);
  for (int gx : {0, 1})
    script.binds({":fid 3/8=1", ":gx 3/8=" + n(gx), ":gy 3/8=0", ":eminx 3/8=10", ":eminy 3/8=10", ":emaxx 3/8=120",
                  ":emaxy 3/8=20"});
  for (int c : {0, 1, 2})
    script.binds({":fid 3/8=2", ":gx 3/8=" + n(c), ":gy 3/8=" + n(c), ":eminx 3/8=10", ":eminy 3/8=10",
                  ":emaxx 3/8=290", ":emaxy 3/8=290"});
  script.expect("SELECT points from F12 WHERE ROWID = :row_id");
  script.binds({":row_id 1/36=AAAR3sAAEAAAACXAAB"});
  script.column("POINTS", SQLT_LBI, 0);
  script.row({""});
  script.row_bytes(0, bytes);
  script.pieces({"@1 first " + n(int64_t(bytes.size()))});
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  MUB_comp_feature_free(&points);
}

// An ST_Geometry layer: its rows' envelopes read from the table by the registration's row
// id (a NULL value gets no rows), filed into the type's index table, the read restarted
// after the last id on ORA-1555. The shape-tested method needs a feature table and is
// refused; a table the registry does not know is its code, nothing touched.
TEST_F(OraGridRebuildTest, AnStGeometryLayerIsFiledFromItsValuesIntoTheTypesIndexTable) {
  inst.common.hooks.registration_by_name_hook = &grid_registration_hook;
  inst.stgeom_spix_table = &st_index_table;
  l.eflags = 0x4000000 | 0x10;
  const char* read =
      "SELECT OBJECTID, a.SHAPE.minx,a.SHAPE.miny,a.SHAPE.maxx,a.SHAPE.maxy FROM GIS.ROADS a ORDER BY OBJECTID";
  const char* insert = "INSERT INTO GIS.S31_IDX$ VALUES ( :fid, :gx, :gy, :eminx, :eminy, :emaxx, :emaxy )";
  auto columns = [&] {
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
    for (const char* c : {"A.SHAPE.MINX", "A.SHAPE.MINY", "A.SHAPE.MAXX", "A.SHAPE.MAXY"}) script.column(c, SQLT_FLT, 8);
  };
  script.expect("TRUNCATE TABLE GIS.S31_IDX$ REUSE STORAGE");
  script.expect("DROP INDEX S12_ix1");
  script.expect("DROP INDEX S12_ix2");
  script.expect(read);
  script.fail(1555, "ORA-01555: snapshot too old");
  script.expect(
      "SELECT OBJECTID, t.SHAPE.minx,t.SHAPE.miny,t.SHAPE.maxx,t.SHAPE.maxy FROM GIS.ROADS t WHERE t.OBJECTID > 0 "
      "ORDER BY OBJECTID");
  columns();
  script.row({"4", "10", "10", "20", "20"});
  script.row({"5", nullptr, nullptr, nullptr, nullptr});  // no value: no rows
  script.row({"6", "150", "10", "250", "20"});            // 2 cells
  script.expect(insert);
  script.binds({":fid 3/8=4", ":gx 3/8=0", ":gy 3/8=0", ":eminx 3/8=10", ":eminy 3/8=10", ":emaxx 3/8=20",
                ":emaxy 3/8=20"});
  for (int gx : {1, 2})
    script.binds({":fid 3/8=6", ":gx 3/8=" + n(gx), ":gy 3/8=0", ":eminx 3/8=150", ":eminy 3/8=10", ":emaxx 3/8=250",
                  ":emaxy 3/8=20"});
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 1) << "at the end";
  script.reset();

  l.layer_mask = 0x20;
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), QO_OPERATION_NOT_AVAILABLE);
  l.layer_mask = 0;
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.statements(), "");
  inst.stgeom_spix_table = nullptr;
  inst.common.hooks.registration_by_name_hook = nullptr;
}

TEST_F(OraGridRebuildTest, RestartAfterASnapshotTooOldAndAFailedWrite) {
  start();
  script.expect(kRebuildRead);
  script.fail(1555, "ORA-01555: snapshot too old");
  script.expect("SELECT fid, eminx, eminy, emaxx, emaxy from F12 where fid > 0 order by fid");
  read_columns();
  script.row({"1", "10", "10", "20", "20"});
  script.expect(kRebuildInsert);
  insert(1, 0, 0, 10, 10);
  script.fail(1653, "ORA-01653: unable to extend table");
  // The index is not emptied again: the failure says it is partial, its cause kept.
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), QO_GRID_REBUILD_INCOMPLETE);
  EXPECT_NE(log_text().find("Error (-51), Inserting Spatial Index Records for layer 12"), std::string::npos);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1653);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 0);
  script.reset();

  // Too small a grid under a release without the overflow row keeps its own code, and
  // the rows of the features before it.
  inst.release.minor = 0;
  start();
  script.expect(kRebuildRead);
  read_columns();
  script.row({"1", "10", "10", "20", "20"});
  script.row({"2", "0", "0", "9000", "9000"});  // 91 x 91 cells
  script.expect(kRebuildInsert);
  insert(1, 0, 0, 10, 10);
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), QO_GRID_SIZE_TOO_SMALL);
  EXPECT_NE(log_text().find("Error (-60), Spatial Index grid size is too small"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  inst.release.minor = 1;

  // Inside a user transaction the index is emptied with DELETE, which commits nothing.
  inst.own_trans.user_transaction = 1;
  l.gsize1 = -1;
  script.expect("DELETE FROM S12");
  script.expect("DROP INDEX S12_ix1");
  script.expect("DROP INDEX S12_ix2");
  EXPECT_EQ(DB_layer_generate_spix(&stream, &l), 0) << "no grid: the index stays empty";
  EXPECT_EQ(script.faults(), "");
  inst.own_trans.user_transaction = 0;
}

}  // namespace
