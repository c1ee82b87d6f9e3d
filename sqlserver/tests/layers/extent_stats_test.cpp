// Extent statistics through the scripted driver: the method each request takes, the
// refusals of a malformed request, and the stored totals of a whole-extent request of
// one cell, kept for a repeated request when asked.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../layer_rows_script.h"
#include "../mss_session_script.h"
#include "../versioning/version_rows.h"
#include "../stream/stream_fixture.h"
#include "layers/mss_extent_stats.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace {

using msstest::Scripted;
using vyr::sqlserver::db_extent_stats_cache_free;
using vyr::sqlserver::db_extent_stats_method;

constexpr double kExtentInvalid = 1;  // minx above maxx: the whole data extent

DB_EXTENT_REQUEST whole_extent(int32_t nx = 1, int32_t ny = 1) { return {kExtentInvalid, 0, 0, 0, nx, ny}; }
DB_EXTENT_REQUEST box_extent(int32_t nx = 1, int32_t ny = 1) { return {0, 0, 5, 5, nx, ny}; }

TEST(MssExtentStatsMethod, FlagsExtentsAndStorageChooseIt) {
  struct Case {
    const char* why;
    bool binary;
    int32_t flags;
    std::vector<DB_EXTENT_REQUEST> extents;
    int32_t method;
  } cases[] = {
      {"stored totals of the whole extent", false, 1, {whole_extent()}, 0},
      {"stored totals cannot split two extents", false, 1, {whole_extent(), whole_extent()}, 1},
      {"an envelope asks for a count", false, 1, {box_extent()}, 1},
      {"an envelope of a binary layer scans", true, 1, {box_extent()}, 3},
      {"estimate", false, 2, {whole_extent()}, 1},
      {"estimate in an envelope of a binary layer", true, 2, {box_extent()}, 3},
      {"count and points", false, 0, {box_extent()}, 2},
      {"count and points of a binary layer in the whole extent", true, 0, {whole_extent()}, 2},
      {"a grid scans", false, 1, {whole_extent(2, 1)}, 3},
      {"a grid in any extent scans", false, 0, {box_extent(), whole_extent(1, 3)}, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db_extent_stats_method(c.binary, c.flags, int32_t(c.extents.size()), c.extents.data()), c.method)
        << c.why;
}

class MssExtentStats : public Scripted {
 protected:
  void TearDown() override {
    if (s_) msstest::free_stream(s_);
    Scripted::TearDown();
  }
  // An open instance, a stream, and a query of the one table PARCELS.
  DB_QUERYINFO open_parcels() {
    open_ready();
    s_ = msstest::make_stream(inst_, 10);
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = tables_;
    return q;
  }
  // PARCELS as the geometry layer 12 (extent 0 0 10 10) in the instance's layer cache.
  void cache_parcels_layer() {
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    QO_LAYER l{};
    l.layer_id = 12;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.eflags = 0x8000000;
    l.maxx = l.maxy = 10;
    l.privileges = QO_PRIV_SELECT;
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  }
  // An open instance, a stream, and a query of the geometry layer ROADS, registered
  // with the row-id column OBJECTID.
  DB_QUERYINFO roads(const VYRWCHAR* table = u"ROADS") {
    open_ready();
    config_.layer_cache_size = 10;
    EXPECT_EQ(DB_instance_init(inst_, &config_), 0);
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
      *out = DB_REGINFO{};
      out->registration_id = 9;
      vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
      return 0;
    };
    struct Layer {
      int32_t id;
      const char16_t* table;
      int32_t eflags;
    };
    for (const Layer& f : {Layer{9, u"ROADS", 0x8000000 | 0x4}, Layer{7, u"BLOCKS", 0x1000000 | 0x10}}) {
      QO_LAYER l{};
      db_coordref_create_with_text(&l.coordref, 1024);
      KxCoordRefSetOriginsUnits(l.coordref, -400, -400, 1000, 0, 1, 0, 1);
      l.layer_id = f.id;
      vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
      vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
      vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, f.table);
      vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
      l.eflags = f.eflags;
      l.maxx = l.maxy = 10;
      l.gsize1 = 100;
      l.privileges = QO_PRIV_SELECT;
      QO_LAYER* cached = nullptr;
      EXPECT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
      db_coordref_free_with_text(l.coordref);
    }
    s_ = msstest::make_stream(inst_, 10);
    DB_QUERYINFO q{};
    q.table_count = 1;
    roads_[0] = table;
    q.tables = roads_;
    return q;
  }
  const VYRWCHAR* tables_[1] = {u"gisdb.editor1.parcels"};
  const VYRWCHAR* roads_[1] = {u"ROADS"};
  DB_SERVER_CONFIG config_{};  // the instance keeps the configuration it is given
  DB_STREAM* s_ = nullptr;
};

TEST_F(MssExtentStats, MalformedRequestsAreRefused) {
  const DB_QUERYINFO q = open_parcels();
  DB_QUERYINFO no_tables{};
  const DB_EXTENT_REQUEST one = whole_extent(), flat = whole_extent(0, 1);
  int32_t n = -1;
  DB_EXTENT_CELL* cells = nullptr;
  struct Case {
    const char* why;
    const DB_QUERYINFO* query;
    int32_t flags, count;
    const DB_EXTENT_REQUEST* extents;
    int rc;
  } cases[] = {
      {"no extents", &q, 1, 1, nullptr, QO_INVALID_POINTER},
      {"no query", nullptr, 1, 1, &one, QO_INVALID_POINTER},
      {"a query without tables", &no_tables, 1, 1, &one, QO_INVALID_POINTER},
      {"no extent counted", &q, 1, 0, &one, QO_INVALID_PARAM_VALUE},
      {"an unknown flag", &q, 0x10, 1, &one, QO_INVALID_PARAM_VALUE},
      {"a grid without columns", &q, 1, 1, &flat, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DB_stream_calculate_extent_stats(s_, c.query, nullptr, c.flags, c.count, c.extents, &n, &cells), c.rc)
        << c.why;
  EXPECT_EQ(cells, nullptr);
}

const char* kExtentStatsRow =
    "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
    "gisdb.vyr.VYR_layer_stats WHERE layer_id = 12 AND version_id IS NULL";


// One whole-extent cell with flag 1 is the layer's stored totals over its extent; with
// flag 8 the repeat is answered from the kept cells without a statement, until the
// cache is freed. A layer without stored statistics gives -267; the counting methods
// are not answered here (-1008).
TEST_F(MssExtentStats, StoredTotalsAndTheirCache) {
  const DB_QUERYINFO q = open_parcels();
  const DB_EXTENT_REQUEST one = whole_extent();
  cache_parcels_layer();
  odbc_.expect(kExtentStatsRow);
  msstest::describe_layer_stats_columns(odbc_);
  odbc_.row({"0", "0", "10", "10", nullptr, nullptr, nullptr, nullptr, "40", "300", "1700000000"});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    int32_t n = 0;
    DB_EXTENT_CELL* cells = nullptr;
    ASSERT_EQ(DB_stream_calculate_extent_stats(s_, &q, nullptr, 1 | 8, 1, &one, &n, &cells), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(cells[0].features, 40);
    EXPECT_EQ(cells[0].points, 300);
    EXPECT_EQ(cells[0].minx, 0);
    EXPECT_EQ(cells[0].maxx, 10);
    EXPECT_EQ(cells[0].maxy, 10);
    std::free(cells);
  }
  db_extent_stats_cache_free(inst_);
  odbc_.expect(kExtentStatsRow);
  msstest::describe_layer_stats_columns(odbc_);
  int32_t n = 0;
  DB_EXTENT_CELL* cells = nullptr;
  EXPECT_EQ(DB_stream_calculate_extent_stats(s_, &q, nullptr, 1 | 8, 1, &one, &n, &cells), QO_NO_STATISTICS);
  EXPECT_EQ(cells, nullptr);
}

// A versioned read takes the stored totals of the administrator's DEFAULT version: the
// version is read by its owner and name, and its id keys the statistics row.
TEST_F(MssExtentStats, StoredTotalsOfAVersionedReadAreTheDefaultVersions) {
  const DB_QUERYINFO q = open_parcels();
  const DB_EXTENT_REQUEST one = whole_extent();
  cache_parcels_layer();
  odbc_.expect(
      "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
      "creation_time FROM gisdb.vyr.VYR_versions WITH (READCOMMITTED) WHERE owner = ? AND name = ?");
  odbc_.binds({"VYR", "DEFAULT"});
  msstest::version_columns(odbc_);
  odbc_.row({"DEFAULT", "VYR", "3", "1", "9", nullptr, nullptr, nullptr, nullptr, "2026-01-01 10:00:00"});
  odbc_.expect(
      "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
      "gisdb.vyr.VYR_layer_stats WHERE layer_id = 12 AND version_id = 3 ");
  msstest::describe_layer_stats_columns(odbc_);
  odbc_.row({"0", "0", "10", "10", nullptr, nullptr, nullptr, nullptr, "25", "90", "1700000000"});
  DB_STATE_SELECT ss{};
  ss.state_id = 9;
  int32_t n = 0;
  DB_EXTENT_CELL* cells = nullptr;
  ASSERT_EQ(DB_stream_calculate_extent_stats(s_, &q, &ss, 1, 1, &one, &n, &cells), 0) << odbc_.faults();
  EXPECT_EQ(msstest::bound_values(odbc_).front(), "1=VYR;2=DEFAULT;");
  ASSERT_EQ(n, 1);
  EXPECT_EQ(cells[0].features, 25);
  EXPECT_EQ(cells[0].points, 90);
  std::free(cells);
}

const char* kRoadsStatsRow =
    "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
    "gisdb.vyr.VYR_layer_stats WHERE layer_id = 9 AND version_id IS NULL";

// The counting methods run a layer query of their own over the geometry layer ROADS
// (extent 0 0 10 10, one system unit a thousandth): the cells a client gets carry the
// counts and envelopes of the rows the script answers; an estimate scales the count by
// the stored points per feature, or counts the points when no totals are kept; extents
// of one envelope share one query; a failed statement ends the call with its code and
// no cells.
TEST_F(MssExtentStats, CountsOfTheRowsOfALayerQuery) {
  using Row = std::vector<const char*>;
  struct Cell {
    double minx, miny, maxx, maxy;
    int64_t features, points;
  };
  struct Case {
    const char* why;
    const VYRWCHAR* table;
    int32_t flags;
    std::vector<DB_EXTENT_REQUEST> extents;
    const char* stats;  // the stored totals read first: features, points; "" none kept
    const char* sql;
    std::vector<std::pair<const char*, int>> columns;  // name, SQL type
    std::vector<Row> rows;
    bool fails;
    std::vector<Cell> cells;
    // The describe of the select list (the describe cache asks the DBMS: the server's records
    // hold no aggregates); a describe the DBMS refuses for a feature-table column is made
    // again with the feature table in the FROM list, and the statement joins it.
    const char* describe;
    bool describe_joined = false;
  };
  const char* count_describe =
      "SELECT COUNT_BIG(gisdb.editor1.ROADS.OBJECTID),sum(ROADS.SHAPE.STNumPoints()) FROM gisdb.editor1.ROADS";
  const char* scan_describe =
      "SELECT ROADS.SHAPE.STNumPoints(),((ROADS.SHAPE.STEnvelope()).STPointN(1)).STX,"
      "((ROADS.SHAPE.STEnvelope()).STPointN(1)).STY,((ROADS.SHAPE.STEnvelope()).STPointN(3)).STX,"
      "((ROADS.SHAPE.STEnvelope()).STPointN(3)).STY FROM gisdb.editor1.ROADS";
  const std::vector<std::pair<const char*, int>> counts = {{"nfeatures", SQL_BIGINT}, {"npoints", SQL_INTEGER}};
  const std::vector<std::pair<const char*, int>> scan = {{"nfeatures", SQL_INTEGER}, {"minx", SQL_DOUBLE},
                                                         {"miny", SQL_DOUBLE}, {"maxx", SQL_DOUBLE},
                                                         {"maxy", SQL_DOUBLE}};
  const char* count_sql = "select  COUNT_BIG(ROADS.OBJECTID),  sum(ROADS.SHAPE.STNumPoints())  from  ROADS  ";
  const char* count_box_sql =
      "select  COUNT_BIG(ROADS.OBJECTID),  sum(ROADS.SHAPE.STNumPoints())  from  ROADS  WHERE  "
      "ROADS.SHAPE.Filter (?) =  1";
  const char* scan_sql =
      "select  ROADS.SHAPE.STNumPoints(),  ((ROADS.SHAPE.STEnvelope()).STPointN(1)).STX,  "
      "((ROADS.SHAPE.STEnvelope()).STPointN(1)).STY,  ((ROADS.SHAPE.STEnvelope()).STPointN(3)).STX,  "
      "((ROADS.SHAPE.STEnvelope()).STPointN(3)).STY  from  ROADS  WHERE  ROADS.SHAPE.Filter (?) =  1";
  const char* count_only_sql = "select  COUNT_BIG(OBJECTID)  from  ROADS  WHERE  ROADS.SHAPE.Filter (?) =  1";
  const std::vector<Row> two_features = {{"4", "1", "1", "4", "2"}, {"2", "0.5", "0.5", "1", "1"}};
  const std::vector<Case> cases = {
      {"no filter: the whole layer", u"ROADS", 0, {whole_extent()}, nullptr, count_sql, counts, {{"3", "17"}}, false,
       {{0, 0, 10, 10, 3, 17}}, count_describe},
      {"a box", u"ROADS", 0, {box_extent()}, nullptr, count_box_sql, counts, {{"2", "9"}}, false, {{0, 0, 5, 5, 2, 9}},
       count_describe},
      {"an empty result", u"ROADS", 0, {box_extent()}, nullptr, count_box_sql, counts, {{"0", nullptr}}, false,
       {{0, 0, 5, 5, 0, 0}}, count_describe},
      {"a failed statement", u"ROADS", 0, {box_extent()}, nullptr, count_box_sql, counts, {}, true, {}, count_describe},
      {"an estimate: the count times the stored points per feature", u"ROADS", 2, {box_extent()}, "40,300", count_only_sql,
       {{"count", SQL_BIGINT}}, {{"4"}}, false, {{0, 0, 5, 5, 4, 30}},
       "SELECT COUNT_BIG(OBJECTID) FROM gisdb.editor1.ROADS"},
      {"an estimate without stored totals counts the points", u"ROADS", 2, {box_extent()}, "", count_box_sql, counts,
       {{"4", "11"}}, false, {{0, 0, 5, 5, 4, 11}}, count_describe},
      {"a grid: a feature in each cell it meets", u"ROADS", 0, {box_extent(2, 1)}, nullptr, scan_sql, scan, two_features,
       false, {{0, 0, 2.5, 5, 2, 6}, {2.5, 0, 5, 5, 1, 4}}, scan_describe},
      {"one query for two grids over the same envelope", u"ROADS", 0, {box_extent(2, 1), box_extent()}, nullptr, scan_sql,
       scan, two_features, false, {{0, 0, 2.5, 5, 2, 6}, {2.5, 0, 5, 5, 1, 4}, {0, 0, 5, 5, 2, 6}}, scan_describe},
      {"a binary layer's points from its feature table", u"BLOCKS", 0, {whole_extent()}, nullptr,
       "select  COUNT_BIG(BLOCKS.OBJECTID),  sum(SHAPE.numofpts)  from  BLOCKS  LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON "
       "SHAPE.fid = BLOCKS.SHAPE  ",
       counts, {{"5", "40"}}, false, {{0, 0, 10, 10, 5, 40}},
       "SELECT COUNT_BIG(gisdb.editor1.BLOCKS.OBJECTID),sum(SHAPE.numofpts) FROM gisdb.editor1.BLOCKS", true},
  };
  // The box (0 0, 5 5) as a filter's search shape: under the layer's SRID in SQL Server
  // (4326), SQL Server's form.
  const std::string box_shape = std::string("\xe6\x10\x00\x00\x01\x04\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x14\x40\x00\x00\x00\x00\x00\x00\x14\x40\x00\x00\x00\x00\x00\x00\x14\x40\x00\x00\x00\x00\x00\x00\x14\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00\x01\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00\x03", 112);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_QUERYINFO q = roads(c.table);
    if (c.stats) {
      odbc_.expect(kRoadsStatsRow);
      msstest::describe_layer_stats_columns(odbc_);
      const std::string st = c.stats;
      const std::string f = st.substr(0, st.find(',')), p = st.empty() ? "" : st.substr(st.find(',') + 1);
      if (!st.empty()) odbc_.row({"0", "0", "10", "10", nullptr, nullptr, nullptr, nullptr, f.c_str(), p.c_str(), "1"});
    }
    odbc_.expect(c.describe);
    if (c.describe_joined) {
      odbc_.fail_prepare("42S22", 207, "Invalid column name 'numofpts'.");
      odbc_.expect((std::string(c.describe) + ",gisdb.EDITOR1.f7 SHAPE").c_str());
    }
    for (const auto& col : c.columns) odbc_.column(col.first, col.second, 19, 0, true);
    // a filtered count binds the box (0 0, 5 5) as the search shape (SQL Server's form),
    // under the layer's SRID there, asked as the box is bound
    const bool filtered = std::string(c.sql).find("Filter (?)") != std::string::npos;
    odbc_.expect(c.sql);
    if (filtered) odbc_.binds({box_shape});
    for (const auto& col : c.columns) odbc_.column(col.first, col.second, 19, 0, true);
    if (c.fails) odbc_.fail("42000", 8114, "Error converting data type");
    for (const Row& r : c.rows) odbc_.row(r);
    if (filtered) msstest::expect_layer_srid(odbc_, "9", "4326");
    int32_t n = -1;
    DB_EXTENT_CELL* cells = nullptr;
    const int rc = DB_stream_calculate_extent_stats(s_, &q, nullptr, c.flags, int32_t(c.extents.size()),
                                                    c.extents.data(), &n, &cells);
    if (c.fails) {
      EXPECT_EQ(rc, QO_DB_IO_ERROR) << odbc_.faults();
      EXPECT_EQ(cells, nullptr);
      EXPECT_EQ(s_->common.xerr.dbms_code, 8114);
    } else {
      ASSERT_EQ(rc, 0) << odbc_.faults() << odbc_.statements();
      ASSERT_EQ(n, int32_t(c.cells.size()));
      for (size_t i = 0; i < c.cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(cells[i].minx, c.cells[i].minx);
        EXPECT_DOUBLE_EQ(cells[i].miny, c.cells[i].miny);
        EXPECT_DOUBLE_EQ(cells[i].maxx, c.cells[i].maxx);
        EXPECT_DOUBLE_EQ(cells[i].maxy, c.cells[i].maxy);
        EXPECT_EQ(cells[i].features, c.cells[i].features);
        EXPECT_EQ(cells[i].points, c.cells[i].points);
      }
    }
    std::free(cells);
    msstest::free_stream(s_);
    s_ = nullptr;
    odbc_.reset();
    close();
  }
}

}  // namespace
