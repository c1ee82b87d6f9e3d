// DB_stream_init_query_layer through the scripted driver: the layer found in the cache,
// the statement prepared with its markers, bound in text order at the first fetch, the
// describe of a binary layer's shape column, the retry with the feature table joined,
// and the refusals; DB_stream_set_spatial_constraints and the in-process row test; the
// roads a query then takes: the grid-index search of an indexed binary layer, the
// feature-table reads of a shapes-only query, and the state's rows of a versioned read.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "../versioned_read_golden.h"
#include "connection/mss_trace.h"
#include "stream/mss_grid_search.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_version_sql.h"
#include "stream_fixture.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_files.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/relation.h"
#include "vyr/shape/shape.h"

namespace {

using msstest::free_stream;
using msstest::make_stream;
using msstest::Scripted;
using namespace vyr::sqlserver;
using U = std::u16string;

// The server's column records of the layer tables, as its column hook gives them to the
// describe cache: the row id, a name and the spatial column (a geometry value of the row
// for ROADS).
int32_t layer_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO records[3];
  const U t = table;
  if (t.find(u"OWNERS") != U::npos) return QO_TABLE_NOREGISTERED;
  const char16_t* name = t.find(u"ROADS") != U::npos ? u"ROADS" : t.find(u"BLOCKS") != U::npos ? u"BLOCKS" : u"PARCELS";
  struct Column {
    const char16_t* name;
    int32_t type, size, flags;
  };
  const int32_t shape_flags = 0x10000 | (U(name) == u"ROADS" ? 0x20000 : 0);
  const Column columns[] = {{u"OBJECTID", DB_CT_INTEGER, 10, DB_COLREG_ROWID},
                            {u"NAME", DB_CT_NSTRING, 40, DB_COLREG_NULLABLE},
                            {u"SHAPE", DB_CT_SHAPE, 0, shape_flags | DB_COLREG_NULLABLE}};
  for (int i = 0; i < 3; ++i) {
    records[i] = DB_COLUMN_REGINFO{};
    vyr::core::wcopy(records[i].database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(records[i].owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(records[i].table_name, DB_REGINFO_TABLE_LEN, name);
    vyr::core::wcopy(records[i].column_name, DB_COLREG_COLUMN_LEN, columns[i].name);
    records[i].vyr_type = columns[i].type;
    records[i].column_size = columns[i].size;
    records[i].object_flags = columns[i].flags;
  }
  *out = records;
  *count = 3;
  return 0;
}

// Two cached layers: PARCELS (binary, 7) and ROADS (geometry, 9), SELECT for the user
// unless `privileges` says otherwise.
class MssLayerQuery : public Scripted {
 protected:
  // The instance keeps the configuration it is given.
  DB_SERVER_CONFIG config_{};
  void cache_layers(int32_t privileges = QO_PRIV_SELECT) {
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    struct Fixture {
      int32_t id;
      const char16_t* table;
      int32_t eflags;
    };
    for (const Fixture& f : {Fixture{7, u"PARCELS", 0x1000000 | 0x10}, Fixture{9, u"ROADS", 0x8000000 | 0x4},
                             Fixture{15, u"BLOCKS", 0x1000000 | 0x40000000 | 0x10}}) {
      QO_LAYER l{};
      db_coordref_create_with_text(&l.coordref, 1024);
      KxCoordRefSetOriginsUnits(l.coordref, -400, -400, 1000, 0, 1, 0, 1);  // as the scripted rows
      l.layer_id = f.id;
      vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
      vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
      vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, f.table);
      vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
      l.eflags = f.eflags;
      l.gsize1 = 100;  // as the scripted rows
      l.privileges = privileges;
      QO_LAYER* cached = nullptr;
      EXPECT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
      db_coordref_free_with_text(l.coordref);
    }
    inst_->common.hooks.column_defs_hook = &layer_columns;
    inst_->common.hooks.column_defs_release = nullptr;
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
      const U t = table;
      if (t.find(u"OWNERS") != U::npos) return QO_TABLE_NOREGISTERED;
      *out = DB_REGINFO{};
      out->registration_id = t.find(u"ROADS") != U::npos ? 9 : 7;
      out->object_flags = 4;
      vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
      return 0;
    };
  }
};


// The layer cache's read of the layers of a query's one registered table.
const std::string& kLoadLayersSql = msstest::kLayerByTableSql;

// The layer cache reads the layer of the query's table: its row as VYR_layers holds it.
// The table is asked by the name the query gives (`asked`, the row's name by default).
void expect_layer_read(vyr::odbc::ScriptedOdbc& odbc, const char* id, const char* table, const char* eflags,
                       const char* asked = nullptr) {
  odbc.expect(kLoadLayersSql.c_str());
  odbc.binds({"gisdb", asked ? asked : table, "editor1"});
  msstest::describe_layer_columns(odbc);
  odbc.row(msstest::layer_row(id, table, "SHAPE", "editor1", false, eflags));
}

struct Query {
  std::vector<const VYRWCHAR*> tables, columns;
  const VYRWCHAR* where = u"";
  DB_QUERYINFO info() const {
    DB_QUERYINFO q{};
    q.table_count = int32_t(tables.size());
    q.tables = tables.data();
    q.column_count = int32_t(columns.size());
    q.columns = columns.data();
    q.where = where;
    return q;
  }
};


// The stream's layer query set up and described: the caller's column count, its
// definitions in *defs (the caller frees them).
int16_t init_and_describe(DB_STREAM* s, const Query& q, DB_COLUMN_DEF** defs) {
  const DB_QUERYINFO info = q.info();
  int16_t n = 0;
  *defs = nullptr;
  if (DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr) != 0) return -1;
  if (DB_stream_describe_sql(s, nullptr, &n, defs, nullptr, nullptr) != 0) return -1;
  return n;
}

std::string utf8(const VYRWCHAR* t) {
  std::string out;
  for (; t && *t; ++t) out += char(*t);
  return out;
}

// The log file's data id comes before the caller's value: the binding walks the markers
// as the text has them.
TEST_F(MssLayerQuery, MarkersBoundInTextOrder) {
  open_ready();
  cache_layers();
  const std::string sql =
      "select  name  from  gisdb.EDITOR1.VYR_logpool_3 LF_, PARCELS   where ( LF_.logfile_data_id = ? ) and (name = "
      "?) and (  LF_.vyr_row_id = PARCELS.OBJECTID )";
  expect_layer_read(odbc_, "7", "PARCELS", "16777232");
  odbc_.expect(sql.c_str());
  odbc_.binds({"41", "Main St"});
  odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
  odbc_.row({"Main St"});
  DB_STREAM* s = make_stream(inst_, 10);
  DB_INPUT_DESC params[] = {{DB_CT_STRING, 20}};
  VYRWCHAR name[] = u"Main St";
  DB_PARAM_VALUE values[] = {{name, DB_IND_VALUE}};
  DB_stream_set_parameter_info(s, 1, params, values);
  Query q{{u"PARCELS"}, {u"name"}, u"name = ?"};
  const DB_QUERYINFO info = q.info();
  const DB_LOGFILE_INFO log = msstest::parcels_log(DB_LOG_STANDALONE, 3);
  // The select list names no shape: the log file's layer is the caller's record.
  QO_LAYER* parcels = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 7, &parcels), 0);
  ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, &log, parcels), 0) << odbc_.faults();
  ASSERT_NE(s->common.layer, nullptr);
  EXPECT_EQ(s->common.layer->layer_id, 7);
  EXPECT_EQ(utf8(s->feature_table_name), "gisdb.EDITOR1.f7");
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  VYRWCHAR fetched[32] = {};
  void* row[] = {fetched};
  int16_t ind[1] = {};
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0);
  ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(fetched), "Main St");
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=41;2=Main St;");
  std::free(defs);
  free_stream(s);
}

// A binary layer's spatial column is the shape column of the describe; the feature-table
// columns behind it are the readers', not the caller's. The server's column records
// describe the select list, so the statement waits for the execution to be prepared.
TEST_F(MssLayerQuery, BinaryShapeColumnDescribedWithoutTheHiddenColumns) {
  open_ready();
  cache_layers();
  const std::string sql =
      "select  name,  SHAPE,  SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,SHAPE.points F_points "
      "from  PARCELS  LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE  ";
  expect_layer_read(odbc_, "7", "PARCELS", "16777232");
  DB_STREAM* s = make_stream(inst_, 10);
  Query q{{u"PARCELS"}, {u"name", u"SHAPE"}};
  const DB_QUERYINFO info = q.info();
  ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(s->filter_in_process, 1);
  EXPECT_EQ(utf8(s->statement_text), sql);
  EXPECT_EQ(odbc_.statements().find("LEFT JOIN"), std::string::npos) << "not prepared before its execution";
  ASSERT_NE(s->common.desc_entry, nullptr);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, &layers, nullptr), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(defs[0].type, DB_CT_NSTRING);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  EXPECT_EQ(utf8(defs[0].name), "name") << "the client's letter case";
  EXPECT_EQ(layers[1], s->common.layer);
  EXPECT_EQ(s->shape_column, 1);
  EXPECT_EQ(s->described_count, 6) << "the feature-table columns stand behind the caller's";
  odbc_.expect(sql.c_str());
  odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
  odbc_.column("F_fid", SQL_BIGINT, 19, 0, true);
  odbc_.column("F_numofpts", SQL_INTEGER, 10, 0, true);
  odbc_.column("F_entity", SQL_SMALLINT, 5, 0, true);
  odbc_.column("F_points", SQL_VARBINARY, 0, 0, true);
  COMPRESSED_FEATURE feature{};
  VYRWCHAR name[41] = {};
  void* row[] = {name, &feature};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
  EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(odbc_.faults(), "");
  std::free(defs);
  std::free(layers);
  free_stream(s);
}

// The same query again is served by the cached description (counted as a describe and
// a hit while the session trace counts); a query of a table the server does not know as
// registered has none and is prepared, described by the DBMS, at once.
TEST_F(MssLayerQuery, CachedDescriptionServesTheQueryAgain) {
  open_ready();
  cache_layers();
  MSS_SESSION_TRACE trace{};
  trace.state = 1;
  inst_->trace = &trace;
  DB_STREAM* s = make_stream(inst_, 10);
  Query q{{u"PARCELS"}, {u"name", u"SHAPE"}};
  const DB_QUERYINFO info = q.info();
  const DESC_CACHE_ENTRY* first = nullptr;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    expect_layer_read(odbc_, "7", "PARCELS", "16777232");
    ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    ASSERT_NE(s->common.desc_entry, nullptr);
    if (run == 0) first = s->common.desc_entry;
    EXPECT_EQ(s->common.desc_entry, first);
    DB_stream_close(s, 1, 1);
  }
  EXPECT_EQ(trace.current.describes, 2);
  EXPECT_EQ(trace.current.desc_hits, 1);
  inst_->trace = nullptr;

  Query owners{{u"OWNERS"}, {u"name"}};
  const DB_QUERYINFO owners_info = owners.info();
  odbc_.expect("select  name  from  OWNERS  ");
  odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
  ASSERT_EQ(DB_stream_init_query_layer(s, &owners_info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(s->common.desc_entry, nullptr);
  EXPECT_EQ(odbc_.faults(), "");
  free_stream(s);
}

// A column the server's records lack (a feature-table column named bare) is described by
// the DBMS, again with the feature table in the FROM list when the first describe does
// not know it; the statement then always joins the feature table. A column that neither
// describe knows is the answer -38; a described one is not described again.
TEST_F(MssLayerQuery, UnknownColumnRetriedWithTheFeatureTable) {
  open_ready();
  cache_layers();
  const std::string joined =
      "select  PARCELS.numofpts  from  PARCELS  LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE  ";
  auto expect_describes = [&](const char* column, bool known) {
    const std::string plain = std::string("SELECT ") + column + " FROM gisdb.editor1.PARCELS";
    odbc_.expect(plain.c_str());
    odbc_.fail_prepare("42S22", 207, "Invalid column name.");
    odbc_.expect((plain + ",gisdb.EDITOR1.f7 SHAPE").c_str());
    if (known) odbc_.column(column, SQL_INTEGER, 10, 0, true);
    else odbc_.fail_prepare("42S22", 207, "Invalid column name.");
  };
  expect_layer_read(odbc_, "7", "PARCELS", "16777232");
  expect_describes("numofpts", true);
  DB_STREAM* s = make_stream(inst_, 10);
  Query q{{u"PARCELS"}, {u"numofpts"}};
  const DB_QUERYINFO info = q.info();
  ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(s->statement_text), joined);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  std::free(defs);
  DB_stream_close(s, 1, 1);

  expect_layer_read(odbc_, "7", "PARCELS", "16777232");
  ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(s->statement_text), joined) << "the cached description keeps the join";
  DB_stream_close(s, 1, 1);

  Query unknown{{u"PARCELS"}, {u"nothere"}};
  const DB_QUERYINFO unknown_info = unknown.info();
  expect_layer_read(odbc_, "7", "PARCELS", "16777232");
  expect_describes("nothere", false);
  EXPECT_EQ(DB_stream_init_query_layer(s, &unknown_info, nullptr, nullptr, nullptr), QO_COLUMN_NOEXIST);
  free_stream(s);
}

TEST_F(MssLayerQuery, RefusedBeforeAnySql) {
  open_ready();
  cache_layers();
  DB_STREAM* s = make_stream(inst_, 10);
  EXPECT_EQ(DB_stream_init_query_layer(s, nullptr, nullptr, nullptr, nullptr), QO_NO_QUERY_INFO);
  Query owners{{u"OWNERS"}, {u"name"}};
  DB_QUERYINFO info = owners.info();
  DB_LOGFILE_INFO log = msstest::parcels_log(DB_LOG_STANDALONE, 3);
  EXPECT_EQ(DB_stream_init_query_layer(s, &info, nullptr, &log, nullptr), QO_WRONG_LAYER_OR_TABLE)
      << "a log file of another table";
  DB_stream_close(s, 1, 1);

  // The log file's layer is the caller's record, and the user may not read it.
  Query parcels{{u"PARCELS"}, {u"name"}};
  info = parcels.info();
  QO_LAYER unreadable{};
  vyr::core::wcopy(unreadable.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  unreadable.layer_id = 7;
  expect_layer_read(odbc_, "7", "PARCELS", "16777232");
  EXPECT_EQ(DB_stream_init_query_layer(s, &info, nullptr, &log, &unreadable), QO_NO_PERMISSIONS);
  DB_stream_close(s, 1, 1);
  info = owners.info();

  DB_STATE_SELECT versioned{};
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 3;
  versioned.table_count = 1;
  versioned.tables = &entry;
  EXPECT_EQ(DB_stream_init_query_layer(s, &info, &versioned, nullptr, nullptr), QO_INVALID_PARAM_VALUE)
      << "a versioned read of a kind without a generator";
  DB_stream_close(s, 1, 1);

  Query hostile{{u"OWNERS"}, {u"name"}, u"1=1) or (1=1"};
  info = hostile.info();
  EXPECT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(odbc_.statements().find("OWNERS"), std::string::npos) << odbc_.statements();
  free_stream(s);
}

QO_FILTER filter_on(const char16_t* table, COMPRESSED_FEATURE* shape, int32_t method, int32_t truth) {
  QO_FILTER f{};
  vyr::core::wcopy(f.table, QO_FILTER_TABLE_LEN, table);
  vyr::core::wcopy(f.column, QO_FILTER_COLUMN_LEN, u"SHAPE");
  f.filter_kind = 1;
  f.shape = shape;
  f.method = method;
  f.truth = truth;
  return f;
}

// The filters' layer becomes the stream's; the grid search is planned for binary storage
// with an index only, until a reset; a filter of another layer or without any is refused.
TEST_F(MssLayerQuery, SpatialConstraintsChooseTheSearch) {
  open_ready();
  cache_layers();
  DB_STREAM* s = make_stream(inst_, 10);
  const int64_t envelope[4] = {400000, 400000, 405000, 405000};
  const int64_t empty[4] = {1, 1, 0, 0};
  QO_FILTER parcels = filter_on(u"PARCELS", nullptr, 2, 1);
  ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &parcels, envelope, 0), 0);
  ASSERT_NE(s->common.layer, nullptr);
  EXPECT_EQ(s->common.layer->layer_id, 7);
  EXPECT_EQ(s->grid_search, 1);
  // A reset search runs the query's own statement next, its filters kept.
  DB_reset_search_query(s);
  EXPECT_EQ(s->grid_search, 0);
  EXPECT_EQ(s->filter_count, 1);
  EXPECT_EQ(s->filter_envelope[2], 405000);
  DB_reset_search_query(s);
  EXPECT_EQ(s->grid_search, 0) << "a second reset changes nothing";
  ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &parcels, envelope, 0), 0);
  EXPECT_EQ(s->grid_search, 1) << "new constraints plan the search again";
  ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &parcels, empty, 0), 0);
  EXPECT_EQ(s->grid_search, 0);
  EXPECT_EQ(s->filter_envelope[0], std::numeric_limits<int64_t>::max());
  QO_FILTER roads = filter_on(u"ROADS", nullptr, 2, 1);
  EXPECT_EQ(DB_stream_set_spatial_constraints(s, 1, &roads, envelope, 0), QO_WRONG_LAYER_OR_TABLE);
  DB_stream_close(s, 1, 1);

  ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &roads, envelope, 0), 0);
  EXPECT_EQ(s->grid_search, 0) << "geometry layers filter in the DBMS";
  DB_stream_close(s, 1, 1);

  QO_FILTER unnamed = filter_on(u"", nullptr, 2, 1);
  EXPECT_EQ(DB_stream_set_spatial_constraints(s, 1, &unnamed, envelope, 0), QO_FILTER_WITHOUT_LAYER);
  EXPECT_EQ(DB_stream_set_spatial_constraints(s, 0, nullptr, envelope, 0), 0) << "no filters, no layer needed";
  free_stream(s);
}

// A shape of the layer's coordinates, from its text; compressed as the feature table keeps it.
struct LayerShape {
  KxShape s = nullptr;
  LayerShape(const QO_LAYER* layer, const char* wkt, bool compressed, int64_t fid = 0) {
    EXPECT_EQ(KxShapeCreate(layer->coordref, &s), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
    s->fid = fid;
    if (compressed) {
      EXPECT_EQ(MUB_feature_compress(s, 0), 0);
    }
  }
  ~LayerShape() { KxShapeFree(s); }
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(s->data), size_t(s->data_size)); }
};

// The exact test of a fetched shape: rows that satisfy the relation pass, others do not,
// the truth flag turns it round, a NULL shape never passes; a shape that cannot be read
// and a filter that is no shape filter are errors of the row, never a silent miss. A row
// whose envelope lies inside the search shape's is proven by the envelope alone, and its
// result says so; one that only crosses it passes by its shape, its result 0.
TEST_F(MssLayerQuery, RowTestAgainstTheFilterShapes) {
  open_ready();
  cache_layers();
  DB_STREAM* s = make_stream(inst_, 10);
  QO_LAYER* layer = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 9, &layer), 0);
  LayerShape search(layer, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", false);
  LayerShape inside(layer, "POLYGON ((2 2, 2 3, 3 3, 3 2, 2 2))", true, 1);
  LayerShape away(layer, "POLYGON ((50 50, 50 60, 60 60, 60 50, 50 50))", true, 2);
  LayerShape crossing(layer, "POLYGON ((8 8, 8 12, 12 12, 12 8, 8 8))", true, 4);
  // A transfer form cut after its header.
  LayerShape cut(layer, "POLYGON ((2 2, 2 3, 3 3, 3 2, 2 2))", true, 3);
  cut.s->data_size = 9;
  const int64_t envelope[4] = {400000, 400000, 410000, 410000};
  struct RowCase {
    const char* name;
    int32_t kind, truth;
    KxShape row;
    int16_t indicator;
    int expected;
    bool proven;  // the row's result is the envelope's proof
  };
  const std::vector<RowCase> cases = {
      {"inside passes, proven by its envelope", 1, 1, inside.s, DB_IND_VALUE, 0, true},
      {"crossing passes by its shape", 1, 1, crossing.s, DB_IND_VALUE, 0, false},
      {"away fails", 1, 1, away.s, DB_IND_VALUE, -1, false},
      {"away passes the negation", 1, 0, away.s, DB_IND_VALUE, 0, false},
      {"inside fails the negation", 1, 0, inside.s, DB_IND_VALUE, -1, false},
      {"NULL never passes", 1, 1, inside.s, DB_IND_NULL, -1, false},
      {"unreadable shape", 1, 1, cut.s, DB_IND_VALUE, QO_INVALID_SHAPE, false},
      {"not a shape filter", 2, 1, inside.s, DB_IND_VALUE, QO_NOT_SHAPE_FILTER, false},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    QO_FILTER f = filter_on(u"ROADS", search.s, 2, c.truth);
    f.filter_kind = c.kind;
    ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &f, envelope, 0), 0);
    int32_t result[1] = {-7};
    EXPECT_EQ(db_stream_filter_row(s, c.row, c.indicator, result), c.expected);
    EXPECT_EQ(c.proven, result[0] == DB_SPATIAL_ENVELOPE_PROVEN);
    DB_stream_close(s, 1, 0);
  }
  free_stream(s);
}

// A binary layer without a spatial index: the query of its shapes alone reads them from
// the feature table, many rows a fetch, in the columns the query's own statement joins,
// and only the shapes that meet the filter are handed out. A log file of the layer takes
// the feature ids of those shapes; one keyed by the row-id column makes the query's own
// statement read the rows with that column appended behind the shape.
TEST_F(MssLayerQuery, BinaryRowsFetchedAndFilteredInProcess) {
  struct LogCase {
    const char* what;
    int32_t log_flags;  // 0: no log file
    bool own_statement;  // the query's own statement, with OBJECTID appended, reads the rows
    bool log_later;      // a first execution without the log file reads the feature table
  };
  const std::vector<LogCase> cases = {
      {"no log file", 0, false, false},
      {"the layer's log file", DB_LOG_LAYER, false, false},
      {"a row-id log file", DB_LOG_ROWID, true, false},
      {"a row-id log file at the second execution", DB_LOG_ROWID, true, true},
  };
  for (const LogCase& lc : cases) {
    SCOPED_TRACE(lc.what);
    open_ready();
    cache_layers();
    inst_->log_state = new vyr::common::LogFileState();
    inst_->log_state->enabled = 1;
    QO_LAYER* layer = nullptr;
    ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 15, &layer), 0);
    LayerShape search(layer, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", false);
    LayerShape inside(layer, "POLYGON ((2 2, 2 3, 3 3, 3 2, 2 2))", true, 1);
    LayerShape away(layer, "POLYGON ((50 50, 50 60, 60 60, 60 50, 50 50))", true, 2);
  LayerShape crossing(layer, "POLYGON ((8 8, 8 12, 12 12, 12 8, 8 8))", true, 4);
    const char* feature_columns =
        "SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,SHAPE.points F_points from  "
        "BLOCKS  LEFT JOIN gisdb.EDITOR1.f15 SHAPE ON SHAPE.fid = BLOCKS.SHAPE  ";
    auto expect_query = [&](bool with_id) {
      odbc_.expect((std::string("select  SHAPE,  ") + (with_id ? "OBJECTID,  " : "") + feature_columns).c_str());
      odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
      if (with_id) odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
      odbc_.column("F_fid", SQL_BIGINT, 19, 0, true);
      odbc_.column("F_numofpts", SQL_INTEGER, 10, 0, true);
      odbc_.column("F_entity", SQL_SMALLINT, 5, 0, true);
      odbc_.column("F_points", SQL_VARBINARY, 0, 0, true);
    };
    // The description comes from the server's records: the query's own statement is
    // prepared only when it reads the rows.
    expect_layer_read(odbc_, "15", "BLOCKS", "1090519056");
    if (!lc.own_statement || lc.log_later) {
      odbc_.expect("SELECT F_.fid,F_.numofpts,F_.entity,F_.points FROM gisdb.EDITOR1.f15 F_");
      odbc_.column("fid", SQL_BIGINT, 19, 0, false);
      odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
      odbc_.column("entity", SQL_SMALLINT, 5, 0, false);
      odbc_.column("points", SQL_VARBINARY, 0, 0, true);
      for (const LayerShape* f : {&away, &inside}) {
        const std::string id = std::to_string(f->s->fid);
        odbc_.row_bytes({id, std::to_string(f->s->numofpts), std::to_string(f->s->entity), f->bytes()});
      }
    }
    if (lc.own_statement) {
      expect_query(true);
      for (const LayerShape* f : {&away, &inside}) {
        const std::string id = std::to_string(f->s->fid);
        odbc_.row_bytes({id, std::to_string(100 + f->s->fid), id, std::to_string(f->s->numofpts),
                         std::to_string(f->s->entity), f->bytes()});
      }
    }
    vyr::common::LogFileEntry* log = nullptr;
    if (lc.log_flags) {
      DB_LOGFILE_INFO info = msstest::parcels_log(DB_LOG_STANDALONE | lc.log_flags, 0);
      vyr::core::wcopy(info.table_name, DB_LOG_TABLE_LEN, u"BLOCKS");
      info.layer_id = 15;
      log = vyr::common::db_log_entry_add(inst_->log_state, info, 1, 1);
      ASSERT_NE(log, nullptr);
    }
    DB_STREAM* s = make_stream(inst_, 10);
    s->settings.shapeptsbufsize = 80;  // 8 bytes for each row of an array
    QO_FILTER f = filter_on(u"BLOCKS", search.s, 2, 1);
    const int64_t envelope[4] = {400000, 400000, 410000, 410000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &f, envelope, 0), 0);
    EXPECT_EQ(s->grid_search, 0) << "no index to search";
    Query q{{u"BLOCKS"}, {u"SHAPE"}};
    const DB_QUERYINFO info = q.info();
    ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(s->shape_only, 1);
    EXPECT_EQ(s->array_business_join, 0);
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(defs[0].type, DB_CT_SHAPE);
    COMPRESSED_FEATURE feature{};
    void* row[] = {&feature};
    int16_t ind[1] = {};
    if (lc.log_later) {
      ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
      int64_t first = 0;
      ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, &first), 0) << odbc_.faults();
      EXPECT_EQ(first, 1);
      EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
      EXPECT_TRUE(log->inserts.empty()) << "nothing is logged before the log file is attached";
      MUB_comp_feature_free(&feature);
      feature = COMPRESSED_FEATURE{};
    }
    ASSERT_EQ(DB_stream_execute_query(s, log ? log->descriptor : 0, 0, nullptr, row), 0) << odbc_.faults();
    EXPECT_EQ(s->shape_only, lc.own_statement ? 0 : 1);
    int64_t id = 0;
    ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, &id), 0) << odbc_.faults();
    EXPECT_EQ(id, 1);
    EXPECT_EQ(ind[0], DB_IND_VALUE);
    if (lc.own_statement) {
      ASSERT_EQ(MUB_feature_uncompress(1, &feature, layer), 0);
    }
    EXPECT_EQ(feature.fid, 1);
    EXPECT_EQ(feature.numofpts, inside.s->numofpts);
    EXPECT_EQ(feature.minx, inside.s->minx);
    EXPECT_EQ(feature.maxy, inside.s->maxy);
    EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS) << "the far shape does not pass";
    // Exactly the handed-out row's id, as the log file keys it.
    if (log) {
      EXPECT_EQ(log->inserts, std::vector<int64_t>{lc.own_statement ? 101 : 1});
    }
    EXPECT_EQ(odbc_.faults(), "");
    MUB_comp_feature_free(&feature);
    std::free(defs);
    free_stream(s);
    close();
    odbc_.reset();
  }
}

// A binary layer with a grid index: the execution runs the index search in place of the
// query's statement (its text from the stream's query, the filter envelope's cells and
// envelope bound), and the fetch hands out exactly the candidates whose shapes meet the
// filter, with the business columns when the query has more than the shape. A log file
// receives the ids of exactly those rows: a layer's log file the feature ids, a row-id
// log file the OBJECTID values, which the search reads behind the query's columns from
// the business table (the query's own statement is built again with the column too).
TEST_F(MssLayerQuery, IndexedBinaryRowsComeFromTheGridSearch) {
  struct SearchCase {
    const char* name;
    std::vector<const VYRWCHAR*> columns;
    const VYRWCHAR* where;
    int32_t log_flags;  // 0: no log file
    int32_t kind;
    const char* query_sql;   // the query's own statement, prepared and described at its init
    const char* logged_sql;  // as built again at the execution, or empty
  };
  const char* kShapeSql =
      "select  SHAPE,  SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,SHAPE.points F_points from  "
      "PARCELS  LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE  ";
  const char* kNamesSql =
      "select  NAME,  SHAPE,  SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,SHAPE.points F_points "
      "from  PARCELS  LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE   where (NAME <> 'x')";
  const std::vector<SearchCase> cases = {
      {"shape alone", {u"SHAPE"}, u"", 0, kGridKindFeature, kShapeSql, ""},
      {"attributes and a condition", {u"NAME", u"SHAPE"}, u"NAME <> 'x'", 0, kGridKindBusiness, kNamesSql, ""},
      {"shape alone into the layer's log file", {u"SHAPE"}, u"", DB_LOG_LAYER, kGridKindFeature, kShapeSql, ""},
      {"shape alone into a row-id log file", {u"SHAPE"}, u"", DB_LOG_ROWID, kGridKindBusiness, kShapeSql,
       "select  SHAPE,  OBJECTID,  SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,SHAPE.points "
       "F_points from  PARCELS  LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE  "},
      {"attributes into a row-id log file", {u"NAME", u"SHAPE"}, u"NAME <> 'x'", DB_LOG_ROWID, kGridKindBusiness,
       kNamesSql,
       "select  NAME,  SHAPE,  OBJECTID,  SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,"
       "SHAPE.points F_points from  PARCELS  LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE   where "
       "(NAME <> 'x')"},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    open_ready();
    cache_layers();
    // Shapes in the coordinates of the cached layers.
    QO_LAYER shapes_layer{};
    ASSERT_EQ(KxCoordRefCreate(&shapes_layer.coordref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(shapes_layer.coordref, -400, -400, 1000, 0, 1, 0, 1), 0);
    const QO_LAYER* layer = &shapes_layer;
    LayerShape search(layer, "POLYGON ((0 0, 10 0, 10 10, 0 0))", false);
    // Candidates of the filter envelope: inside, on the edge, in the envelope but off the
    // triangle, a line across it, a point off it.
    const char* texts[] = {"POLYGON ((6 1, 8 1, 8 3, 6 3, 6 1))", "POINT (5 5)", "POLYGON ((1 6, 3 6, 3 8, 1 8, 1 6))",
                           "LINESTRING (-2 4, 12 4)", "POINT (2 9)"};
    std::vector<std::unique_ptr<LayerShape>> rows;
    std::set<int64_t> exact;
    KxSearchRecord rec{};
    rec.shape = search.s;
    for (size_t i = 0; i < std::size(texts); ++i) {
      rows.push_back(std::make_unique<LayerShape>(layer, texts[i], true, int64_t(i + 1)));
      if (KxsSrchComp(&rec, rows.back()->s, KX_SM_INTERSECTS, nullptr, nullptr, 0) == 0) exact.insert(int64_t(i + 1));
    }
    KxsSearchRecordRelease(&rec);
    ASSERT_EQ(exact, (std::set<int64_t>{1, 2, 4}));

    DB_STREAM* s = make_stream(inst_, 10);
    const bool names = c.columns.size() == 2;
    const bool id_column = *c.logged_sql != 0;
    expect_layer_read(odbc_, "7", "PARCELS", "16777232");
    // The server's records describe the query: its own statement is never prepared, as
    // the search reads the rows; the one with the log file's column appended is.
    for (const char* sql : {c.logged_sql}) {
      if (!*sql) continue;
      odbc_.expect(sql);
      if (names) odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
      odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
      if (sql == c.logged_sql) odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
      odbc_.column("F_fid", SQL_BIGINT, 19, 0, true);
      odbc_.column("F_numofpts", SQL_INTEGER, 10, 0, true);
      odbc_.column("F_entity", SQL_SMALLINT, 5, 0, true);
      odbc_.column("F_points", SQL_VARBINARY, 0, 0, true);
    }
    vyr::common::LogFileEntry* log = nullptr;
    if (c.log_flags) {
      inst_->log_state = new vyr::common::LogFileState();
      inst_->log_state->enabled = 1;
      log = vyr::common::db_log_entry_add(inst_->log_state,
                                          msstest::parcels_log(DB_LOG_STANDALONE | c.log_flags, 0), 1, 1);
      ASSERT_NE(log, nullptr);
    }
    Query q{{u"PARCELS"}, c.columns, c.where};
    const DB_QUERYINFO info = q.info();
    ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(n, int16_t(c.columns.size()));
    ASSERT_EQ(s->shape_column, n - 1);
    QO_FILTER f = filter_on(u"PARCELS", search.s, 2, 1);
    const int64_t envelope[4] = {search.s->minx, search.s->miny, search.s->maxx, search.s->maxy};
    ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &f, envelope, 0), 0);
    ASSERT_EQ(s->grid_search, 1);

    MssGridSearchQuery search_query;
    search_query.kind = c.kind;
    search_query.spatial_column = u"SHAPE";
    search_query.index_table = u"gisdb.EDITOR1.s7";
    search_query.feature_table = u"gisdb.EDITOR1.f7";
    search_query.layer_table = u"PARCELS";
    search_query.tables = {u"PARCELS"};
    for (const VYRWCHAR* column : c.columns) search_query.columns.push_back(column);
    search_query.where = c.where;
    if (id_column) search_query.log_column = u"OBJECTID";
    const std::string search_sql = msstest::N(db_grid_search_statement(search_query).sql.c_str());
    if (id_column) {
      // The id column stands behind the query's columns, before the grid columns.
      EXPECT_NE(search_sql.find("SELECT " + std::string(names ? "NAME," : "") + "SHAPE,OBJECTID,S_.eminx"),
                std::string::npos) << search_sql;
    }
    odbc_.expect(search_sql.c_str());
    odbc_.binds({"4", "4", "4", "4", "410000", "410000", "400000", "400000", "410000", "410000", "400000", "400000"});
    if (c.kind == kGridKindBusiness) {
      if (names) odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
      odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
      if (id_column) odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    }
    for (const char* column : {"eminx", "eminy", "emaxx", "emaxy", "F_fid", "F_numofpts"})
      odbc_.column(column, SQL_INTEGER, 10, 0, false);
    odbc_.column("F_entity", SQL_SMALLINT, 5, 0, false);
    odbc_.column("F_points", SQL_VARBINARY, 0, 0, true);
    for (const auto& r : rows) {
      const KxShape sh = r->s;
      const std::string id = std::to_string(sh->fid);
      std::vector<std::string> values;
      if (c.kind == kGridKindBusiness) {
        if (names) values.push_back("name " + id);
        values.push_back(id);
        if (id_column) values.push_back(std::to_string(100 + sh->fid));
      }
      for (int64_t v : {sh->minx, sh->miny, sh->maxx, sh->maxy}) values.push_back(std::to_string(v));
      for (const std::string& v : {id, std::to_string(sh->numofpts), std::to_string(sh->entity), r->bytes()})
        values.push_back(v);
      odbc_.row_bytes(values);
    }

    COMPRESSED_FEATURE feature{};
    VYRWCHAR name[41] = {};
    std::vector<void*> row;
    if (names) row.push_back(name);
    row.push_back(&feature);
    int16_t ind[2] = {};
    const size_t before = odbc_.params_log().size();
    ASSERT_EQ(DB_stream_execute_query(s, log ? log->descriptor : 0, 0, nullptr, row.data()), 0) << odbc_.faults();
    std::set<int64_t> fetched;
    for (;;) {
      int32_t result = -7;
      int64_t id = 0;
      const int rc = DB_stream_fetch_row(s, 0, row.data(), ind, &result, &id);
      if (rc == QO_NO_MORE_ROWS) break;
      ASSERT_EQ(rc, 0) << odbc_.faults();
      EXPECT_EQ(feature.fid, id);
      EXPECT_EQ(feature.minx, rows[size_t(id - 1)]->s->minx);
      EXPECT_EQ(ind[c.columns.size() - 1], DB_IND_VALUE);
      EXPECT_NE(result, -7) << "the filter's result is handed out";
      if (names) {
        EXPECT_EQ(utf8(name), "name " + std::to_string(id));
      }
      EXPECT_TRUE(fetched.insert(id).second) << "feature " << id << " came twice";
    }
    EXPECT_EQ(fetched, exact);
    if (log) {
      // Each handed-out row once, keyed as the log file keys its rows.
      std::set<int64_t> want;
      for (int64_t id : exact) want.insert(id_column ? 100 + id : id);
      EXPECT_EQ(std::set<int64_t>(log->inserts.begin(), log->inserts.end()), want);
      EXPECT_EQ(log->inserts.size(), want.size());
    }
    const int64_t grid[3] = {100000, 0, 0};
    std::string bound;
    const std::vector<int64_t> values = db_grid_search_values(grid, envelope);
    for (size_t i = 0; i < values.size(); ++i) bound += std::to_string(i + 1) + "=" + std::to_string(values[i]) + ";";
    EXPECT_EQ(odbc_.params_log().substr(before), bound + "\n");
    EXPECT_EQ(odbc_.faults(), "");
    MUB_comp_feature_free(&feature);
    std::free(defs);
    free_stream(s);
    rows.clear();
    KxCoordRefFree(shapes_layer.coordref);
    close();
    odbc_.reset();
  }
}

// A "*" of the layer's table in a grid search: the search statement writes out the
// described columns, and each row's columns, shape and grid values are read where that
// text put them.
TEST_F(MssLayerQuery, StarOfTheLayerTableReadThroughTheGridSearch) {
  open_ready();
  cache_layers();
  QO_LAYER shapes_layer{};
  ASSERT_EQ(KxCoordRefCreate(&shapes_layer.coordref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(shapes_layer.coordref, -400, -400, 1000, 0, 1, 0, 1), 0);
  {
    LayerShape search(&shapes_layer, "POLYGON ((0 0, 10 0, 10 10, 0 0))", false);
    LayerShape inside(&shapes_layer, "POLYGON ((6 1, 8 1, 8 3, 6 3, 6 1))", true, 1);
    LayerShape off(&shapes_layer, "POLYGON ((1 6, 3 6, 3 8, 1 8, 1 6))", true, 2);
    DB_STREAM* s = make_stream(inst_, 10);
    expect_layer_read(odbc_, "7", "PARCELS", "16777232");
    Query q{{u"PARCELS"}, {u"*"}};
    const DB_QUERYINFO info = q.info();
    ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(s->business_table_needed, 0) << "the shape and no condition, as far as the select list goes";
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(n, 3);
    ASSERT_EQ(s->shape_column, 2);
    QO_FILTER f = filter_on(u"PARCELS", search.s, 2, 1);
    const int64_t envelope[4] = {search.s->minx, search.s->miny, search.s->maxx, search.s->maxy};
    ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &f, envelope, 0), 0);
    ASSERT_EQ(s->grid_search, 1);
    MssGridSearchQuery search_query;
    search_query.kind = kGridKindBusiness;
    search_query.spatial_column = u"SHAPE";
    search_query.index_table = u"gisdb.EDITOR1.s7";
    search_query.feature_table = u"gisdb.EDITOR1.f7";
    search_query.layer_table = u"PARCELS";
    search_query.tables = {u"PARCELS"};
    search_query.columns = {u"PARCELS.OBJECTID", u"PARCELS.NAME", u"PARCELS.SHAPE"};
    const std::string search_sql = msstest::N(db_grid_search_statement(search_query).sql.c_str());
    EXPECT_NE(search_sql.find("SELECT PARCELS.OBJECTID,PARCELS.NAME,PARCELS.SHAPE,S_.eminx"), std::string::npos)
        << search_sql;
    odbc_.expect(search_sql.c_str());
    odbc_.binds({"4", "4", "4", "4", "410000", "410000", "400000", "400000", "410000", "410000", "400000", "400000"});
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
    odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
    for (const char* column : {"eminx", "eminy", "emaxx", "emaxy", "F_fid", "F_numofpts"})
      odbc_.column(column, SQL_INTEGER, 10, 0, false);
    odbc_.column("F_entity", SQL_SMALLINT, 5, 0, false);
    odbc_.column("F_points", SQL_VARBINARY, 0, 0, true);
    for (const LayerShape* r : {&off, &inside}) {
      const KxShape sh = r->s;
      const std::string id = std::to_string(sh->fid);
      std::vector<std::string> values = {std::to_string(40 + sh->fid), "lot " + id, id};
      for (int64_t v : {sh->minx, sh->miny, sh->maxx, sh->maxy}) values.push_back(std::to_string(v));
      for (const std::string& v : {id, std::to_string(sh->numofpts), std::to_string(sh->entity), r->bytes()})
        values.push_back(v);
      odbc_.row_bytes(values);
    }
    int32_t objectid = 0;
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE feature{};
    void* row[] = {&objectid, name, &feature};
    int16_t ind[3] = {};
    ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
    int64_t id = 0;
    ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, &id), 0) << odbc_.faults();
    EXPECT_EQ(id, 1);
    EXPECT_EQ(objectid, 41);
    EXPECT_EQ(utf8(name), "lot 1");
    EXPECT_EQ(feature.fid, 1);
    EXPECT_EQ(feature.minx, inside.s->minx);
    EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, &id), QO_NO_MORE_ROWS);
    EXPECT_EQ(odbc_.faults(), "");
    MUB_comp_feature_free(&feature);
    std::free(defs);
    free_stream(s);
  }
  KxCoordRefFree(shapes_layer.coordref);
}

// A geometry layer: the primary filter in the statement with the filter envelope bound
// as a SQL Server value, each fetched value converted and tested exactly. Without the
// shape in the select list the execution builds the statement again with the shape as a
// hidden column: the rows are tested all the same, and a log file gets the ids of the
// rows that pass, read from the id column appended before the hidden shape.
TEST_F(MssLayerQuery, GeometryRowsThroughThePrimaryFilterAndTheExactTest) {
  open_ready();
  cache_layers();
  QO_LAYER* layer = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 9, &layer), 0);
  LayerShape search(layer, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", false);
  // The envelope overlaps the corner shape; the exact test drops it.
  LayerShape inside(layer, "POLYGON ((2 2, 2 3, 3 3, 3 2, 2 2))", false, 1);
  LayerShape corner(layer, "POLYGON ((9.8 12, 12 12, 12 9.8, 9.8 12))", false, 2);
  auto value = [](const LayerShape& shape) {
    int32_t size = 0;
    EXPECT_EQ(KxShapeGetSqlServerSize(shape.s, KX_SQLSERVER_GEOMETRY, &size), 0);
    std::string out(size_t(size), '\0');
    EXPECT_EQ(KxShapeToSqlServer(shape.s, 0, KX_SQLSERVER_GEOMETRY, size, &size,
                                 reinterpret_cast<uint8_t*>(out.data())), 0);
    return out;
  };
  // The server's records describe the select list: the statement is first prepared by
  // the execution, in the form it runs.
  struct Selection {
    std::vector<const VYRWCHAR*> columns;
    std::vector<std::string> statements;  // as prepared, the last one run
    bool logged;  // into a row-id log file: only the row that passes the exact test
  };
  const std::vector<Selection> selections = {
      {{u"name", u"SHAPE"}, {"select  name,  SHAPE  from  ROADS  WHERE  ROADS.SHAPE.Filter (?) =  1"}, false},
      {{u"name"}, {"select  name,  ROADS.SHAPE  from  ROADS  WHERE  ROADS.SHAPE.Filter (?) =  1"}, false},
      {{u"name"},
       {"select  name,  OBJECTID  from  ROADS  WHERE  ROADS.SHAPE.Filter (?) =  1",
        "select  name,  OBJECTID,  ROADS.SHAPE  from  ROADS  WHERE  ROADS.SHAPE.Filter (?) =  1"},
       true},
  };
  inst_->log_state = new vyr::common::LogFileState();
  inst_->log_state->enabled = 1;
  for (const Selection& sel : selections) {
    SCOPED_TRACE(sel.statements.back());
    expect_layer_read(odbc_, "9", "ROADS", "134217732");
    for (const std::string& sql : sel.statements) {
      odbc_.expect(sql.c_str());
      // the statement that runs binds the filter envelope (SRID -1): the polygon (0 0, 0 10,
      // 10 10, 10 0) in SQL Server's form; one built again with the hidden shape never runs
      if (sql.find("SHAPE  from") != std::string::npos)
        odbc_.binds({std::string("\xff\xff\xff\xff\x01\x04\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00\x01\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00\x03", 112)});
      odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
      if (sql.find("OBJECTID") != std::string::npos) odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
      if (sql.find("SHAPE  from") != std::string::npos) odbc_.column("SHAPE", SQL_VARBINARY, 0, 0, true);
    }
    vyr::common::LogFileEntry* log = nullptr;
    if (sel.logged) {
      odbc_.row_bytes({"corner", "21", value(corner)});
      odbc_.row_bytes({"inside", "22", value(inside)});
      DB_LOGFILE_INFO info = msstest::parcels_log(DB_LOG_STANDALONE | DB_LOG_ROWID, 0);
      vyr::core::wcopy(info.table_name, DB_LOG_TABLE_LEN, u"ROADS");
      log = vyr::common::db_log_entry_add(inst_->log_state, info, 1, 1);
      ASSERT_NE(log, nullptr);
    } else {
      odbc_.row_bytes({"corner", value(corner)});
      odbc_.row_bytes({"inside", value(inside)});
    }
    // The layer's SRID in SQL Server, asked as the envelope is bound: its reference names
    // no authority's, so the reference's own id.
    msstest::expect_layer_srid(odbc_, "9", nullptr);
    DB_STREAM* s = make_stream(inst_, 10);
    QO_FILTER f = filter_on(u"ROADS", search.s, 2, 1);
    const int64_t envelope[4] = {400000, 400000, 410000, 410000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &f, envelope, 0), 0);
    DB_COLUMN_DEF* defs = nullptr;
    const int16_t n = init_and_describe(s, Query{{u"ROADS"}, sel.columns}, &defs);
    ASSERT_EQ(n, int16_t(sel.columns.size())) << odbc_.faults();
    VYRWCHAR name[32] = {};
    COMPRESSED_FEATURE feature{};
    void* row[] = {name, &feature};
    int16_t ind[2] = {};
    ASSERT_EQ(DB_stream_execute_query(s, log ? log->descriptor : 0, 0, nullptr, row), 0) << odbc_.faults();
    ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(utf8(name), "inside");
    if (log) EXPECT_EQ(log->inserts, std::vector<int64_t>{22});
    if (n == 2) {
      EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
      EXPECT_EQ(ind[1], DB_IND_VALUE);
      ASSERT_EQ(MUB_feature_uncompress(1, &feature, layer), 0);
      EXPECT_EQ(feature.minx, inside.s->minx);
      EXPECT_EQ(feature.maxy, inside.s->maxy);
    }
    EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
    // The query's one execution (after the layer read) binds its one marker: the search
    // rectangle as a geometry value.
    const std::vector<std::string> bound = msstest::bound_values(odbc_);
    ASSERT_FALSE(bound.empty());
    EXPECT_EQ(bound.back().rfind("1=", 0), 0u);
    EXPECT_EQ(bound.back().find("2="), std::string::npos);
    MUB_comp_feature_free(&feature);
    std::free(defs);
    free_stream(s);
  }
}

// The server sets a query's spatial constraints after the query is built and described:
// the first execution still rebuilds a geometry layer's statement with the native
// primary filter on the filter envelope, though the select list carries the shape; the
// rows are tested exactly as ever, and a second execution only rebinds.
TEST_F(MssLayerQuery, ConstraintsAfterTheDescribeStillGetThePrimaryFilter) {
  open_ready();
  cache_layers();
  QO_LAYER* layer = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 9, &layer), 0);
  LayerShape search(layer, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", false);
  LayerShape inside(layer, "POLYGON ((2 2, 2 3, 3 3, 3 2, 2 2))", false, 1);
  LayerShape corner(layer, "POLYGON ((9.8 12, 12 12, 12 9.8, 9.8 12))", false, 2);
  auto value = [](const LayerShape& shape) {
    int32_t size = 0;
    EXPECT_EQ(KxShapeGetSqlServerSize(shape.s, KX_SQLSERVER_GEOMETRY, &size), 0);
    std::string out(size_t(size), '\0');
    EXPECT_EQ(KxShapeToSqlServer(shape.s, 0, KX_SQLSERVER_GEOMETRY, size, &size,
                                 reinterpret_cast<uint8_t*>(out.data())), 0);
    return out;
  };
  auto columns = [&] {
    odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("SHAPE", SQL_VARBINARY, 0, 0, true);
  };
  // Described from the server's records: nothing is prepared before the execution.
  expect_layer_read(odbc_, "9", "ROADS", "134217732");
  DB_STREAM* s = make_stream(inst_, 10);
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(init_and_describe(s, Query{{u"ROADS"}, {u"name", u"SHAPE"}}, &defs), 2) << odbc_.faults();
  QO_FILTER f = filter_on(u"ROADS", search.s, 2, 1);
  const int64_t envelope[4] = {400000, 400000, 410000, 410000};
  ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &f, envelope, 0), 0);
  odbc_.expect("select  name,  SHAPE  from  ROADS  WHERE  ROADS.SHAPE.Filter (?) =  1");
  // The envelope under the layer's SRID in SQL Server (4326), asked once as it is first
  // bound and kept.
  odbc_.binds({std::string("\xe6\x10\x00\x00\x01\x04\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00\x01\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00\x03", 112)});
  columns();
  odbc_.row_bytes({"corner", value(corner)});
  odbc_.row_bytes({"inside", value(inside)});
  msstest::expect_layer_srid(odbc_, "9", "4326");
  VYRWCHAR name[32] = {};
  COMPRESSED_FEATURE feature{};
  void* row[] = {name, &feature};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
  ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(name), "inside") << "the corner's envelope meets the filter, its shape does not";
  EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(bound.back().rfind("1=", 0), 0u) << "the filter envelope as a geometry value";
  const size_t prepared = odbc_.statements().size();
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0);
  EXPECT_EQ(odbc_.statements().size(), prepared) << "a second execution only rebinds";
  MUB_comp_feature_free(&feature);
  std::free(defs);
  free_stream(s);
}

// A layer query in a version reads the state's rows: the versioned table stands in the
// FROM clause as the state's derived table (the standard filter's text, the lineage
// written in) under the entry's alias, and the query's columns read from it.
TEST_F(MssLayerQuery, VersionedTableReadsTheStatesRows) {
  open_ready();
  cache_layers();
  const std::vector<U> columns = {u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> column_ptrs;
  for (const U& c : columns) column_ptrs.push_back(c.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 7;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
  entry.column_count = int16_t(column_ptrs.size());
  entry.columns = column_ptrs.data();
  DB_STATE_SELECT ss{};
  ss.filter_type = 2;
  ss.state_id = 17;
  ss.lineage_name = 5;
  ss.lineage_text = u"L";
  ss.table_count = 1;
  ss.tables = &entry;
  const std::string& derived = msstest::kParcelsStandardFilter;
  expect_layer_read(odbc_, "7", "PARCELS", "16777232", "parcels");  // asked as the query names it
  odbc_.expect(("select  NAME  from  " + derived + "   where (NAME <> 'x')").c_str());
  odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
  odbc_.row({"north lot"});
  DB_STREAM* s = make_stream(inst_, 10);
  Query q{{u"gisdb.editor1.parcels"}, {u"NAME"}, u"NAME <> 'x'"};
  const DB_QUERYINFO info = q.info();
  ASSERT_EQ(DB_stream_init_query_layer(s, &info, &ss, nullptr, nullptr), 0) << odbc_.faults();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  VYRWCHAR name[41] = {};
  void* row[] = {name};
  int16_t ind[1] = {};
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
  ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(name), "north lot");
  EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(odbc_.faults(), "");
  std::free(defs);
  DB_stream_close(s, 1, 1);

  // The shapes alone in a version, with a filter envelope: the feature table alone knows
  // no state, so the grid search reads the candidates out of the state's read, each of
  // its branches joining the index's cells of the envelope (the envelope's values bound
  // for both), and the feature table on their ids; the rows are tested in process.
  const U shape_column = u"SHAPE";
  column_ptrs[1] = shape_column.c_str();
  std::string shapes_derived = derived;
  for (size_t at; (at = shapes_derived.find(".NAME")) != std::string::npos;) shapes_derived.replace(at, 5, ".SHAPE");
  const std::string cells =
      " ( SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM gisdb.EDITOR1.s7 SP1_ WHERE SP1_.gx >= ? AND SP1_.gx <= ? AND "
      "SP1_.gy >= ? AND SP1_.gy <= ? AND SP1_.eminx <= ? AND SP1_.eminy <= ? AND SP1_.emaxx >= ? AND SP1_.emaxy >= ? "
      " UNION ALL SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM gisdb.EDITOR1.s7 SP11_ WHERE SP11_.gx < 0 AND SP11_.gy "
      "< 0 AND SP11_.eminx <= ? AND SP11_.eminy <= ? AND SP11_.emaxx >= ? AND SP11_.emaxy >= ? ) SS_ ";
  std::string grid_derived = shapes_derived;
  for (const char* a : {"b", "a"}) {
    const std::string from = std::string("FROM  gisdb.editor1.") + (*a == 'b' ? "parcels b " : "a7 a ");
    const size_t at = grid_derived.find(from);
    ASSERT_NE(at, std::string::npos) << a;
    grid_derived.replace(at, from.size(),
                         ",S_.sp_fid,S_.eminx,S_.eminy, S_.emaxx,S_.emaxy " + from +
                             " INNER JOIN (SELECT DISTINCT SS_.sp_fid,SS_.eminx,SS_.eminy,SS_.emaxx,SS_.emaxy FROM " +
                             cells + ") S_  ON S_.sp_fid = " + a + ".SHAPE ");
  }
  expect_layer_read(odbc_, "7", "PARCELS", "16777232", "parcels");  // asked as the query names it
  QO_LAYER shapes_layer{};
  ASSERT_EQ(KxCoordRefCreate(&shapes_layer.coordref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(shapes_layer.coordref, -400, -400, 1000, 0, 1, 0, 1), 0);
  {
    LayerShape search(&shapes_layer, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", false);
    LayerShape inside(&shapes_layer, "POLYGON ((2 2, 2 3, 3 3, 3 2, 2 2))", true, 1);
    LayerShape away(&shapes_layer, "POLYGON ((50 50, 50 60, 60 60, 60 50, 50 50))", true, 2);
    Query shapes{{u"gisdb.editor1.parcels"}, {u"SHAPE"}};
    const DB_QUERYINFO shapes_info = shapes.info();
    ASSERT_EQ(DB_stream_init_query_layer(s, &shapes_info, &ss, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(s->shape_only, 0);
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
    QO_FILTER f = filter_on(u"PARCELS", search.s, 2, 1);
    const int64_t envelope[4] = {search.s->minx, search.s->miny, search.s->maxx, search.s->maxy};
    ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &f, envelope, 0), 0);
    ASSERT_EQ(s->grid_search, 1);
    odbc_.expect(("SELECT v.eminx,v.eminy,v.emaxx,v.emaxy ,SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity "
                  "F_entity,SHAPE.points F_points  FROM  " + grid_derived + "  , gisdb.EDITOR1.f7 SHAPE  WHERE v.sp_fid = "
                  "SHAPE.fid ")
                     .c_str());
    for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("F_fid", SQL_BIGINT, 19, 0, true);
    odbc_.column("F_numofpts", SQL_INTEGER, 10, 0, true);
    odbc_.column("F_entity", SQL_SMALLINT, 5, 0, true);
    odbc_.column("F_points", SQL_VARBINARY, 0, 0, true);
    // Each branch binds the cell ranges and the envelope of its own search.
    int64_t grid[vyr::sqlserver::kGridLevels] = {};
    ASSERT_EQ(vyr::sqlserver::db_spix_grid_to_system(s->common.layer, grid), 0);
    std::vector<std::string> binds;
    for (int pass = 0; pass < 2; ++pass)
      for (int64_t v : vyr::sqlserver::db_grid_search_values(grid, envelope)) binds.push_back(std::to_string(v));
    ASSERT_EQ(binds.size(), 24u);
    odbc_.binds(binds);
    for (const LayerShape* g : {&away, &inside}) {
      const std::string id = std::to_string(g->s->fid);
      odbc_.row_bytes({std::to_string(g->s->minx), std::to_string(g->s->miny), std::to_string(g->s->maxx),
                       std::to_string(g->s->maxy), id, std::to_string(g->s->numofpts), std::to_string(g->s->entity),
                       g->bytes()});
    }
    COMPRESSED_FEATURE feature{};
    void* shape_row[] = {&feature};
    ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, shape_row), 0) << odbc_.faults();
    int64_t id = 0;
    int32_t result = -7;
    ASSERT_EQ(DB_stream_fetch_row(s, 0, shape_row, ind, &result, &id), 0) << odbc_.faults();
    EXPECT_EQ(id, 1);
    EXPECT_NE(result, -7) << "the filter's result is handed out";
    EXPECT_EQ(DB_stream_fetch_row(s, 0, shape_row, ind, nullptr, &id), QO_NO_MORE_ROWS);
    EXPECT_EQ(odbc_.faults(), "");
    MUB_comp_feature_free(&feature);
    std::free(defs);
  }
  free_stream(s);
  KxCoordRefFree(shapes_layer.coordref);
}

// The server changes the stream's state record in place (request 119, or DEFAULT moving
// on) and executes the query it set up once: the state's lineage stands in the statement
// as text, so another state, or a difference, is built and prepared again before it runs;
// the same record only runs the prepared statement again.
TEST_F(MssLayerQuery, AnExecutionReadsTheStateTheRecordNamesNow) {
  open_ready();
  cache_layers();
  const std::vector<U> columns = {u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> column_ptrs;
  for (const U& c : columns) column_ptrs.push_back(c.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 7;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
  entry.column_count = int16_t(column_ptrs.size());
  entry.columns = column_ptrs.data();
  DB_STATE_SELECT ss{};
  ss.filter_type = 2;
  ss.state_id = 17;
  ss.lineage_name = 5;
  ss.lineage_text = u"L";
  ss.table_count = 1;
  ss.tables = &entry;
  auto statement = [](const std::string& derived) { return "select  NAME  from  " + derived + "   where (NAME <> 'x')"; };
  auto in_lineage = [](const std::string& lineage) {
    std::string t = msstest::kParcelsStandardFilter;
    for (size_t at = 0; (at = t.find("(L)", at)) != std::string::npos; at += lineage.size() + 2)
      t.replace(at, 3, "(" + lineage + ")");
    return t;
  };
  expect_layer_read(odbc_, "7", "PARCELS", "16777232", "parcels");
  odbc_.expect(statement(msstest::kParcelsStandardFilter).c_str());
  odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
  odbc_.row({"north lot"});
  DB_STREAM* s = make_stream(inst_, 10);
  Query q{{u"gisdb.editor1.parcels"}, {u"NAME"}, u"NAME <> 'x'"};
  const DB_QUERYINFO info = q.info();
  ASSERT_EQ(DB_stream_init_query_layer(s, &info, &ss, nullptr, nullptr), 0) << odbc_.faults();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  VYRWCHAR name[41] = {};
  void* row[] = {name};
  int16_t ind[1] = {};
  // Each execution's rows, "a,b"; "execute <code>" when it fails.
  auto rows = [&]() -> std::string {
    if (int rc = DB_stream_execute_query(s, 0, 0, &ss, row)) return "execute " + std::to_string(rc);
    std::string out;
    int rc = 0;
    while ((rc = DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr)) == 0) out += (out.empty() ? "" : ",") + utf8(name);
    return rc == QO_NO_MORE_ROWS ? out : out + " fetch " + std::to_string(rc);
  };
  EXPECT_EQ(rows(), "north lot") << odbc_.faults();

  // Another state of another lineage: its lineage's text.
  ss.state_id = 21;
  ss.lineage_name = 6;
  ss.lineage_text = u"L2";
  odbc_.expect(statement(in_lineage("L2")).c_str());
  odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
  odbc_.row({"south lot"});
  odbc_.next_execution();
  odbc_.row({"south lot"});
  odbc_.row({"east lot"});
  EXPECT_EQ(rows(), "south lot") << odbc_.faults();
  // Nothing changed: the prepared statement runs again.
  EXPECT_EQ(rows(), "south lot,east lot") << odbc_.faults();

  // A difference read against the first state: the versioned reads' writer's text for it.
  ss.filter_type = 11;
  ss.difference_state_id = 17;
  ss.difference_lineage_name = 5;
  ss.difference_lineage_text = u"L";
  ss.source_only_text = u"SELECT 21 lineage_id";
  U difference;
  ASSERT_EQ(db_versioned_table_sql(inst_, s, &ss, u"gisdb.editor1.parcels", 0, &difference), 0);
  ASSERT_NE(utf8(difference.c_str()).find("VERSION INSERT"), std::string::npos) << utf8(difference.c_str());
  odbc_.expect(statement(utf8(difference.c_str())).c_str());
  odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
  odbc_.row({"new lot"});
  EXPECT_EQ(rows(), "new lot") << odbc_.faults();

  // Back in the first state.
  ss = DB_STATE_SELECT{};
  ss.filter_type = 2;
  ss.state_id = 17;
  ss.lineage_name = 5;
  ss.lineage_text = u"L";
  ss.table_count = 1;
  ss.tables = &entry;
  odbc_.expect(statement(msstest::kParcelsStandardFilter).c_str());
  odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
  odbc_.row({"north lot"});
  EXPECT_EQ(rows(), "north lot") << odbc_.faults();
  EXPECT_EQ(odbc_.faults(), "");
  std::free(defs);
  free_stream(s);
}

// The rows a query fetches go into an open log file of its table: the id column comes
// from the select list or is read behind it (the described count stays the caller's); a
// native layer's log file is keyed by the row-id column; a log file of another table is
// refused before the query runs again.
TEST_F(MssLayerQuery, FetchedRowsGoIntoTheLogFile) {
  struct Case {
    const char* what;
    const char16_t* table;
    std::vector<const VYRWCHAR*> columns;
    int32_t log_flags;
    const char16_t* log_table;
    int32_t log_layer;
    const char* layer_id;
    const char* eflags;
    std::string first_sql, logged_sql;  // logged_sql empty: the first statement serves
    int want;
    std::vector<int64_t> ids;
  };
  const std::vector<Case> cases = {
      {"row-id column appended", u"PARCELS", {u"name"}, DB_LOG_ROWID, u"PARCELS", 0, "7", "16777232",
       "select  name  from  PARCELS  ", "select  name,  OBJECTID  from  PARCELS  ", 0, {11, 12}},
      {"row-id column selected", u"PARCELS", {u"name", u"OBJECTID"}, DB_LOG_ROWID, u"PARCELS", 0, "7", "16777232",
       "select  name,  OBJECTID  from  PARCELS  ", "", 0, {11, 12}},
      {"native layer keyed by its row-id column", u"ROADS", {u"name"}, DB_LOG_LAYER, u"ROADS", 9, "9", "134217732",
       "select  name  from  ROADS  ", "select  name,  OBJECTID  from  ROADS  ", 0, {11, 12}},
      {"log file's own column appended", u"PARCELS", {u"name"}, DB_LOG_USER_COLUMN, u"PARCELS", 0, "7", "16777232",
       "select  name  from  PARCELS  ", "select  name,  PLOT_NO  from  PARCELS  ", 0, {11, 12}},
      {"binary layer keyed by the feature id", u"PARCELS", {u"name"}, DB_LOG_LAYER, u"PARCELS", 7, "7", "16777232",
       "select  name  from  PARCELS  ", "select  name,  SHAPE  from  PARCELS  ", 0, {11, 12}},
      {"versioned table's log file on its adds table", u"a7", {u"name"}, DB_LOG_ROWID, u"PARCELS", 0, "", "",
       "select  name  from  a7  ", "select  name,  OBJECTID  from  a7  ", 0, {11, 12}},
      {"another table's log file", u"PARCELS", {u"name"}, DB_LOG_ROWID, u"ROADS", 0, "7", "16777232",
       "select  name  from  PARCELS  ", "", QO_WRONG_LAYER_OR_TABLE, {}},
  };
  open_ready();
  cache_layers();
  inst_->log_state = new vyr::common::LogFileState();
  inst_->log_state->enabled = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_LOGFILE_INFO log = msstest::parcels_log(DB_LOG_STANDALONE | c.log_flags, 0);
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, c.log_table);
    log.layer_id = c.log_layer;
    vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"PLOT_NO");
    if (*c.layer_id) {
      expect_layer_read(odbc_, c.layer_id, U(c.table) == u"ROADS" ? "ROADS" : "PARCELS", c.eflags);
    } else {
      // The adds table is no layer.
      odbc_.expect(kLoadLayersSql.c_str());
      odbc_.binds({"gisdb", "a7", "editor1"});
      msstest::describe_layer_columns(odbc_);
      log.reginfo.object_flags = DB_REG_MULTIVERSION | DB_REG_ROWID_COLUMN;
      log.reginfo.registration_id = 7;
    }
    vyr::common::LogFileEntry* entry = vyr::common::db_log_entry_add(inst_->log_state, log, 1, 1);
    ASSERT_NE(entry, nullptr);
    const bool selected = c.columns.size() == 2;
    // The server's records describe the query: its first statement is prepared only when
    // it runs, the one with the id column appended in its place.
    if (c.logged_sql.empty() && c.want == 0) {
      odbc_.expect(c.first_sql.c_str());
      odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
      if (selected) odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    }
    if (!c.logged_sql.empty()) {
      odbc_.expect(c.logged_sql.c_str());
      odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
      odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    }
    if (c.want == 0) {
      odbc_.row({"Main St", "11"});
      odbc_.row({"Elm St", "12"});
    }
    DB_STREAM* s = make_stream(inst_, 10);
    DB_COLUMN_DEF* defs = nullptr;
    int16_t n = init_and_describe(s, Query{{c.table}, c.columns}, &defs);
    ASSERT_EQ(n, int16_t(c.columns.size())) << odbc_.faults();
    VYRWCHAR name[21] = {};
    int32_t objectid = 0;
    void* row[] = {name, &objectid};
    int16_t ind[2] = {};
    ASSERT_EQ(DB_stream_execute_query(s, entry->descriptor, 0, nullptr, row), c.want) << odbc_.faults();
    std::vector<std::string> names;
    if (c.want == 0) {
      while (DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr) == 0) names.push_back(utf8(name));
      EXPECT_EQ(names, (std::vector<std::string>{"Main St", "Elm St"}));
      // The caller's columns stay: a second describe does not show the appended id.
      DB_COLUMN_DEF* again = nullptr;
      ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &again, nullptr, nullptr), 0);
      EXPECT_EQ(n, int16_t(c.columns.size()));
      std::free(again);
    }
    EXPECT_EQ(entry->inserts, c.ids);
    EXPECT_EQ(odbc_.faults(), "");
    std::free(defs);
    free_stream(s);
  }

  // The same stream and log file with a new query: the id column is found again, not
  // taken from where the last query had it.
  DB_LOGFILE_INFO log = msstest::parcels_log(DB_LOG_STANDALONE | DB_LOG_ROWID, 0);
  vyr::common::LogFileEntry* entry = vyr::common::db_log_entry_add(inst_->log_state, log, 1, 1);
  ASSERT_NE(entry, nullptr);
  DB_STREAM* s = make_stream(inst_, 10);
  VYRWCHAR name[21] = {};
  int32_t objectid = 0;
  void* row[] = {name, &objectid};
  int16_t ind[2] = {};
  const std::vector<std::vector<const VYRWCHAR*>> selects = {{u"name", u"OBJECTID"}, {u"name"}};
  const char* first_id[] = {"31", "32"};
  for (size_t i = 0; i < selects.size(); ++i) {
    expect_layer_read(odbc_, "7", "PARCELS", "16777232");
    // Either way the statement that runs has the id column: selected, or appended.
    odbc_.expect("select  name,  OBJECTID  from  PARCELS  ");
    odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.row({"Main St", first_id[i]});
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(init_and_describe(s, Query{{u"PARCELS"}, selects[i]}, &defs), int16_t(selects[i].size()));
    ASSERT_EQ(DB_stream_execute_query(s, entry->descriptor, 0, nullptr, row), 0) << odbc_.faults();
    EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
    std::free(defs);
    DB_stream_close(s, 1, 1);
  }
  EXPECT_EQ(entry->inserts, (std::vector<int64_t>{31, 32}));
  EXPECT_EQ(odbc_.faults(), "");
  free_stream(s);
}


// A log file attached before the execution: another table's log file is refused there,
// before any statement, and leaves logging off; the query's own is checked there, its
// id column taken into the statement the execution runs, and the rows fetched go in.
TEST_F(MssLayerQuery, LogFileAttachedBeforeTheExecution) {
  open_ready();
  cache_layers();
  inst_->log_state = new vyr::common::LogFileState();
  inst_->log_state->enabled = 1;
  DB_LOGFILE_INFO roads = msstest::parcels_log(DB_LOG_STANDALONE | DB_LOG_ROWID, 0);
  vyr::core::wcopy(roads.table_name, DB_LOG_TABLE_LEN, u"ROADS");
  vyr::common::LogFileEntry* other = vyr::common::db_log_entry_add(inst_->log_state, roads, 1, 1);
  DB_LOGFILE_INFO parcels = msstest::parcels_log(DB_LOG_STANDALONE | DB_LOG_ROWID, 0);
  vyr::common::LogFileEntry* entry = vyr::common::db_log_entry_add(inst_->log_state, parcels, 1, 1);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(entry, nullptr);

  expect_layer_read(odbc_, "7", "PARCELS", "16777232");
  DB_STREAM* s = make_stream(inst_, 10);
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(init_and_describe(s, Query{{u"PARCELS"}, {u"name"}}, &defs), 1) << odbc_.faults();
  EXPECT_EQ(DB_stream_set_auto_log(s, other->descriptor), QO_WRONG_LAYER_OR_TABLE);
  EXPECT_EQ(s->auto_log, 0);
  EXPECT_EQ(odbc_.faults(), "") << "nothing ran for the refused log file";

  odbc_.expect("select  name,  OBJECTID  from  PARCELS  ");
  odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.row({"Main St", "21"});
  odbc_.row({"Elm St", "22"});
  ASSERT_EQ(DB_stream_set_auto_log(s, entry->descriptor), 0) << odbc_.faults();
  EXPECT_EQ(s->auto_log, 1);
  VYRWCHAR name[21] = {};
  void* row[] = {name};
  int16_t ind[1] = {};
  ASSERT_EQ(DB_stream_execute_query(s, entry->descriptor, 0, nullptr, row), 0) << odbc_.faults();
  int rows = 0;
  while (DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr) == 0) ++rows;
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(entry->inserts, (std::vector<int64_t>{21, 22}));
  EXPECT_TRUE(other->inserts.empty());
  EXPECT_EQ(odbc_.faults(), "");
  std::free(defs);
  free_stream(s);
  EXPECT_EQ(DB_stream_set_auto_log(nullptr, entry->descriptor), QO_INVALID_POINTER);
}

// The layer cache's read of the layers of a join's two tables.
const std::string kLayersOfTwoTablesSql =
    kLoadLayersSql.substr(0, kLoadLayersSql.size() - 1) + " OR  database_name = ? AND table_name = ? AND owner = ?)";

// The layer cache's read of one table's layer by its name.
const std::string kLayerOfTableSql = "SELECT " + msstest::kLayerColumns + msstest::kLayerFrom +
                                     "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?";

// A log file of another of a join's tables, attached before the execution, makes that
// table the stream's: its layer (a layer's log file on a native layer logs the row-id
// column) or, for a table that is no layer, its names with the layer kept; the rows'
// ids come from that table's id column, read behind the caller's. A log file of a table
// the join does not read is refused and leaves the stream's layer and names as they were.
// A query of one table that is the adds table of the log file's versioned table takes
// the log file and keeps its own names.
TEST_F(MssLayerQuery, LogFileOfAnotherJoinedTableBecomesTheStreams) {
  struct Case {
    const char* what;
    std::vector<const VYRWCHAR*> tables, columns;
    int32_t log_flags;
    const char16_t* log_table;
    int32_t log_layer;
    int want;
    int32_t layer_after;
    const char* table_after;
    const char* feature_table_after;
    std::string first_sql, logged_sql;
  };
  const std::vector<Case> cases = {
      {"the other layer's log file", {u"PARCELS", u"ROADS"}, {u"PARCELS.name", u"ROADS.name"}, DB_LOG_LAYER, u"ROADS",
       9, 0, 9, "ROADS", "gisdb.EDITOR1.f9", "SELECT gisdb.editor1.PARCELS.name,gisdb.editor1.ROADS.name FROM PARCELS,ROADS",
       "select  PARCELS.name,  ROADS.name,  ROADS.OBJECTID  from  PARCELS , ROADS  "},
      {"a joined table that is no layer", {u"PARCELS", u"OWNERS"}, {u"PARCELS.name", u"OWNERS.name"}, DB_LOG_ROWID,
       u"OWNERS", 0, 0, 0, "OWNERS", "", "select  PARCELS.name,  OWNERS.name  from  PARCELS , OWNERS  ",
       "select  PARCELS.name,  OWNERS.name,  OWNERS.OBJECTID  from  PARCELS , OWNERS  "},
      {"a table the join does not read", {u"PARCELS", u"OWNERS"}, {u"PARCELS.name", u"OWNERS.name"}, DB_LOG_ROWID,
       u"TREES", 0, QO_WRONG_LAYER_OR_TABLE, 0, "", "", "select  PARCELS.name,  OWNERS.name  from  PARCELS , OWNERS  ",
       ""},
      {"a layer the join does not read", {u"PARCELS", u"OWNERS"}, {u"PARCELS.name", u"OWNERS.name"}, DB_LOG_ROWID,
       u"BLOCKS", 0, QO_WRONG_LAYER_OR_TABLE, 0, "", "", "select  PARCELS.name,  OWNERS.name  from  PARCELS , OWNERS  ", ""},
  };
  open_ready();
  cache_layers();
  inst_->log_state = new vyr::common::LogFileState();
  inst_->log_state->enabled = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_LOGFILE_INFO log = msstest::parcels_log(DB_LOG_STANDALONE | c.log_flags, 0);
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, c.log_table);
    log.layer_id = c.log_layer;
    vyr::common::LogFileEntry* entry = vyr::common::db_log_entry_add(inst_->log_state, log, 1, 1);
    ASSERT_NE(entry, nullptr);
    // The layer cache reads the layers of the registered tables at once.
    const bool two_layers = U(c.tables[1]) == u"ROADS";
    if (two_layers) {
      odbc_.expect(kLayersOfTwoTablesSql.c_str());
      odbc_.binds({"gisdb", "PARCELS", "editor1", "gisdb", "ROADS", "editor1"});
    } else {
      odbc_.expect(kLoadLayersSql.c_str());
      odbc_.binds({"gisdb", "PARCELS", "editor1"});
    }
    msstest::describe_layer_columns(odbc_);
    odbc_.row(msstest::layer_row("7", "PARCELS", "SHAPE", "editor1", false, "16777232"));
    if (two_layers) odbc_.row(msstest::layer_row("9", "ROADS", "SHAPE", "editor1", false, "134217732"));
    odbc_.expect(c.first_sql.c_str());
    odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
    DB_STREAM* s = make_stream(inst_, 10);
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(init_and_describe(s, Query{c.tables, c.columns}, &defs), 2) << odbc_.faults();
    // Neither table's shape is selected: the join has no layer, nor a table of its own.
    EXPECT_EQ(s->common.layer, nullptr);
    EXPECT_EQ(utf8(s->table_name), "");
    if (U(c.log_table) == u"OWNERS" || U(c.log_table) == u"TREES") {
      // The log file's table is asked for its layer (the cached ones are not): it has none.
      odbc_.expect(kLayerOfTableSql.c_str());
      odbc_.binds({"gisdb", utf8(c.log_table).c_str(), "editor1"});
      msstest::describe_layer_columns(odbc_);
    }
    if (!c.logged_sql.empty()) {
      odbc_.expect(c.logged_sql.c_str());
      odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
      odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
      odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
      odbc_.row({"Main St", "Ann", "31"});
      odbc_.row({"Elm St", "Bob", "32"});
    }
    EXPECT_EQ(DB_stream_set_auto_log(s, entry->descriptor), c.want) << odbc_.faults();
    EXPECT_EQ(s->auto_log, c.want == 0 ? 1 : 0);
    EXPECT_EQ(s->common.layer ? s->common.layer->layer_id : 0, c.layer_after);
    EXPECT_EQ(utf8(s->table_name), c.table_after);
    EXPECT_EQ(utf8(s->table_owner), *c.table_after ? "EDITOR1" : "");
    EXPECT_EQ(utf8(s->feature_table_name), c.feature_table_after);
    if (c.want == 0) {
      VYRWCHAR parcel[21] = {}, owner[21] = {};
      void* row[] = {parcel, owner};
      int16_t ind[2] = {};
      ASSERT_EQ(DB_stream_execute_query(s, entry->descriptor, 0, nullptr, row), 0) << odbc_.faults();
      int rows = 0;
      while (DB_stream_fetch_row(s, 1, row, ind, nullptr, nullptr) == 0) ++rows;
      EXPECT_EQ(rows, 2);
      EXPECT_EQ(entry->inserts, (std::vector<int64_t>{31, 32}));
    }
    EXPECT_EQ(odbc_.faults(), "");
    std::free(defs);
    free_stream(s);
  }

  // A query of the adds table of the log file's versioned table: the log file serves,
  // and the stream keeps the adds table's names.
  DB_LOGFILE_INFO log = msstest::parcels_log(DB_LOG_STANDALONE | DB_LOG_ROWID, 0);
  log.reginfo.object_flags = DB_REG_MULTIVERSION | DB_REG_ROWID_COLUMN;
  log.reginfo.registration_id = 7;
  vyr::common::LogFileEntry* entry = vyr::common::db_log_entry_add(inst_->log_state, log, 1, 1);
  ASSERT_NE(entry, nullptr);
  odbc_.expect(kLoadLayersSql.c_str());
  odbc_.binds({"gisdb", "a7", "editor1"});
  msstest::describe_layer_columns(odbc_);
  // The describe cache serves the query; the statement with the id appended is prepared.
  odbc_.expect("select  name,  OBJECTID  from  a7  ");
  odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  DB_STREAM* s = make_stream(inst_, 10);
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(init_and_describe(s, Query{{u"a7"}, {u"name"}}, &defs), 1) << odbc_.faults();
  const std::string adds = utf8(s->table_name);
  EXPECT_EQ(DB_stream_set_auto_log(s, entry->descriptor), 0) << odbc_.faults();
  EXPECT_EQ(s->auto_log, 1);
  EXPECT_EQ(s->common.layer, nullptr) << "the log file's layer is not the query's";
  EXPECT_EQ(utf8(s->table_name), adds);
  EXPECT_EQ(odbc_.faults(), "");
  std::free(defs);
  free_stream(s);
}

// A keyset restriction: refused without the connection's keyset table and for a column
// that is no name; its id bound at its marker; never together with spatial filters; on a
// versioned table applied inside the state's read, its id bound at both branches.
TEST_F(MssLayerQuery, KeysetRestrictsTheRows) {
  open_ready();
  cache_layers();
  DB_STREAM* s = make_stream(inst_, 10);
  Query owners{{u"OWNERS"}, {u"name"}};
  DB_QUERYINFO info = owners.info();
  const DB_KEYSET_RESTRICTION keyset{5, u"KEYVAL", u"OWNERS", u"OWNERS.oid"};
  info.keyset = &keyset;
  EXPECT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), QO_NO_KEYSET_TABLE);
  inst_->keyset_table = u"##keyset_4_gisdb_t";
  const DB_KEYSET_RESTRICTION hostile{5, u"KEYVAL FROM sys.objects) KS, OWNERS --", u"OWNERS", u"oid"};
  info.keyset = &hostile;
  EXPECT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.faults(), "") << "nothing reached the DBMS";

  info.keyset = &keyset;
  odbc_.expect("select  name  from  (SELECT DISTINCT KEYVAL FROM ##keyset_4_gisdb_t WHERE keyset_id = ?) KS, OWNERS "
               "  WHERE  (KS.KEYVAL = OWNERS.oid) ");
  odbc_.binds({"5"});
  odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
  odbc_.row({"Main St"});
  ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  VYRWCHAR name[32] = {};
  void* row[] = {name};
  int16_t ind[1] = {};
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
  ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(name), "Main St");
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=5;");
  DB_stream_close(s, 1, 1);
  std::free(defs);

  // Spatial filters are tested on the rows the DBMS returns; with a keyset they are refused.
  Query parcels{{u"PARCELS"}, {u"name"}};
  DB_QUERYINFO parcels_info = parcels.info();
  const DB_KEYSET_RESTRICTION parcels_keyset{5, u"KEYVAL", u"PARCELS", u"OBJECTID"};
  parcels_info.keyset = &parcels_keyset;
  // Described from the server's records, the statement is not prepared: the execution
  // refuses before it would be.
  expect_layer_read(odbc_, "7", "PARCELS", "16777232");
  ASSERT_EQ(DB_stream_init_query_layer(s, &parcels_info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(s->statement_text),
            "select  name  from  (SELECT DISTINCT KEYVAL FROM ##keyset_4_gisdb_t WHERE keyset_id = ?) KS, "
            "PARCELS   WHERE  (KS.KEYVAL = PARCELS.OBJECTID) ");
  const int64_t envelope[4] = {400000, 400000, 405000, 405000};
  QO_FILTER filter = filter_on(u"PARCELS", nullptr, 2, 1);
  ASSERT_EQ(DB_stream_set_spatial_constraints(s, 1, &filter, envelope, 0), 0);
  EXPECT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), QO_KEYSET_WITH_SPATIAL_FILTER);
  DB_stream_close(s, 1, 1);

  // The versioned table's read carries the keyset join in both branches.
  const std::vector<U> columns = {u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> column_ptrs;
  for (const U& c : columns) column_ptrs.push_back(c.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 7;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
  entry.column_count = int16_t(column_ptrs.size());
  entry.columns = column_ptrs.data();
  DB_STATE_SELECT ss{};
  ss.filter_type = 2;
  ss.state_id = 17;
  ss.lineage_name = 5;
  ss.lineage_text = u"L";
  ss.table_count = 1;
  ss.tables = &entry;
  std::string derived = msstest::kParcelsStandardFilter;
  const std::string ks = "(SELECT DISTINCT KEYVAL FROM ##keyset_4_gisdb_t WHERE keyset_id = ?) KS INNER JOIN ";
  for (const char* branch : {"b", "a"}) {
    const std::string table = std::string(*branch == 'b' ? "gisdb.editor1.parcels " : "gisdb.editor1.a7 ") + branch;
    const std::string plain = "FROM  " + table + "  LEFT";
    const size_t at = derived.find(plain);
    ASSERT_NE(at, std::string::npos) << plain;
    derived.replace(at, plain.size(),
                    "FROM  " + ks + " " + table + "  ON KS.KEYVAL = " + branch + ".OBJECTID  LEFT");
  }
  Query versioned{{u"gisdb.editor1.parcels"}, {u"NAME"}, u"NAME <> 'x'"};
  DB_QUERYINFO versioned_info = versioned.info();
  const DB_KEYSET_RESTRICTION versioned_keyset{5, u"KEYVAL", u"gisdb.editor1.parcels", u"OBJECTID"};
  versioned_info.keyset = &versioned_keyset;
  expect_layer_read(odbc_, "7", "PARCELS", "16777232", "parcels");  // asked as the query names it
  odbc_.expect(("select  NAME  from  " + derived + "   where (NAME <> 'x')").c_str());
  odbc_.binds({"5", "5"});
  odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
  odbc_.row({"north lot"});
  ASSERT_EQ(DB_stream_init_query_layer(s, &versioned_info, &ss, nullptr, nullptr), 0) << odbc_.faults();
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
  ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(name), "north lot");
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=5;2=5;");
  EXPECT_EQ(odbc_.faults(), "");
  std::free(defs);
  free_stream(s);
}


// The primary filter's shape of an envelope: a point or a line when it has no width or
// height, a rectangle for geometry, and for geography a ring cut into steps of about
// 25 km along its parallels, inside the poles and the date line; a geography reference
// without a spheroid is refused.
TEST(MssFilterShape, FormsOfTheEnvelope) {
  struct Case {
    const char* name;
    int32_t eflags;
    const char* description;
    double env[4];
    int rc;
    int32_t points;
    double shape_env[4];
  };
  const std::vector<Case> cases = {
      {"point", 0x8000, "EPSG:4326", {5, 5, 5, 5}, 0, 1, {5, 5, 5, 5}},
      {"flat envelope: a line", 0x8000000, "", {1, 2, 7, 2}, 0, 2, {1, 2, 7, 2}},
      {"geometry rectangle", 0x8000000, "", {1, 2, 7, 9}, 0, 5, {1, 2, 7, 9}},
      // One degree at the equator is 111.3 km: six steps, thirteen ring points.
      {"geography ring", 0x8000, "EPSG:4326", {0, 0, 1, 1}, 0, 13, {0, 0, 1, 1}},
      {"geography ring clamped", 0x8000, "EPSG:4326", {-180, -90, 180, 90}, 0, 0, {-179.99, -89.99, 179.99, 89.99}},
      {"geography without a spheroid", 0x8000, "", {0, 0, 1, 1}, QO_FAILURE, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QO_LAYER layer{};
    ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(layer.coordref, -400, -400, 1000000, 0, 1, 0, 1), 0);
    std::strcpy(layer.coordref->description, c.description);
    layer.eflags = c.eflags;
    int64_t envelope[4];
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(KxsValueToSystem(-400, 1000000, c.env[i], &envelope[i]), 0);
    KxShape shape = nullptr;
    ASSERT_EQ(KxShapeCreate(layer.coordref, &shape), 0);
    EXPECT_EQ(db_filter_shape_make(&layer, envelope, shape), c.rc);
    if (c.rc == 0) {
      if (c.points > 0) EXPECT_EQ(shape->numofpts, c.points);
      ASSERT_EQ(KxsNvelop(shape), 0);
      const int64_t got[4] = {shape->minx, shape->miny, shape->maxx, shape->maxy};
      for (int i = 0; i < 4; ++i) {
        int64_t want = 0;
        ASSERT_EQ(KxsValueToSystem(-400, 1000000, c.shape_env[i], &want), 0);
        EXPECT_NEAR(double(got[i]), double(want), 1.0) << i;
      }
    }
    KxShapeFree(shape);
    db_coordref_free_with_text(layer.coordref);
  }
}

}  // namespace
