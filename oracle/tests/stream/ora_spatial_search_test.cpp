// Layer queries of a binary layer through the exports over the scripted Oracle client:
// the shapes handed out per row, and spatial filters answered by the grid search (its
// text, binds and defines asserted) with each candidate tested in memory, envelope first,
// then shape.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_object_names.h"
#include "logfile/ora_log.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_query_sql.h"
#include "xml/ora_xml_stream_io.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_feature_fetch.h"
#include "stream/ora_stream.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace ora_spatial_search_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr int32_t kBinary = 0x1000000;

class OraSpatialSearchTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 2;
    options.shapeptsbufsize = 4000;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
    layer.layer_id = 7;
    layer.eflags = kBinary | 0x10;  // areas
    layer.privileges = QO_PRIV_SELECT;
    layer.gsize1 = 100;
    layer.coordref = ref;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    shape.coordref = ref;
  }
  void TearDown() override {
    DB_stream_close(stream, 1, 1);
    stream->common.layer = nullptr;
    DB_stream_free(stream);
    std::free(stream);
    MUB_comp_feature_free(&shape);
    for (KxShape s : made) KxShapeFree(s);
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  KxShape make(const char* wkt) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
    made.push_back(s);
    return s;
  }
  // The shape's compressed bytes, as the feature table keeps them.
  std::string compressed(const char* wkt) {
    KxShape s = make(wkt);
    EXPECT_EQ(MUB_feature_compress(s, layer.eflags), 0);
    return std::string(reinterpret_cast<const char*>(s->data), size_t(s->data_size));
  }
  // SELECT NAME, SHAPE FROM SCOTT.ROADS, set up and described.
  // With `join`, the roads joined to their towns.
  void query_roads(const char* where = nullptr, const DB_QUERY_JOIN* join = nullptr) {
    static const VYRWCHAR* tables[2] = {u"SCOTT.ROADS", u"SCOTT.TOWNS"};
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    std::u16string w = where ? vyr::core::widen(where) : std::u16string();
    DB_QUERYINFO query{};
    query.table_count = join ? 2 : 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = where ? w.c_str() : nullptr;
    query.join_count = join ? 1 : 0;
    query.joins = join;
    const std::string sql = std::string("SELECT NAME, SHAPE FROM SCOTT.ROADS") +
                            (join ? " INNER JOIN SCOTT.TOWNS ON ROADS.TOWN = TOWNS.ID" : "") +
                            (where ? std::string(" WHERE (") + where + ")" : "");
    script.expect(sql.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    for (const auto& r : query_rows) script.row(r);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);  // the feature id column hands out shapes
    std::free(defs);
  }
  // One intersects filter on the square 0..50; the window is its envelope.
  void filter_square() {
    filter = QO_FILTER{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = make("POLYGON ((0 0, 50 0, 50 50, 0 50, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t window[4] = {0, 0, 50, 50};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
  }
  int next_row(int32_t* result = nullptr) {
    std::memset(name, 0, sizeof name);
    void* values[2] = {name, &shape};
    return DB_stream_fetch_row(stream, 0, values, indicators, result, nullptr);
  }
  // The search statement of the roads query on one grid level.
  void expect_search(const char* condition = "", const char* points = "24/2000",
                     const char* tables = "SCOTT.ROADS", const char* log_data_id = nullptr) {
    const std::string sql =
        std::string("SELECT /*+ LEADING INDEX(S_ S7_IX1) INDEX(SHAPE F7_UK1) INDEX(ROADS A7_IX1) */ NAME, SHAPE") +
        ",S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ,SHAPE.fid,SHAPE.numofpts,SHAPE.entity,SHAPE.points,SHAPE.rowid  FROM "
        "(SELECT  /*+ INDEX(SP_ S7_IX1) */ DISTINCT sp_fid, eminx, eminy, emaxx, emaxy FROM SCOTT.S7 SP_  WHERE ((SP_.gx >= "
        ":1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4) OR (SP_.gx < 0 AND SP_.gy < 0)) AND SP_.eminx <= :5 "
        "AND SP_.eminy <= :6 AND SP_.emaxx >= :7 AND SP_.emaxy >= :8) S_ , " + std::string(tables) +
        ", SCOTT.F7 SHAPE  WHERE S_.sp_fid = SHAPE.fid AND S_.sp_fid =SCOTT.ROADS.SHAPE" + std::string(condition);
    script.expect(sql.c_str());
    // The window's cells on the one level (grid 100: cell 0), then its max x, max y,
    // min x, min y.
    // A log file's data id is bound first.
    std::vector<std::string> binds = {":1 6/24=0", ":2 6/24=0", ":3 6/24=0", ":4 6/24=0",
                                      ":5 6/24=50", ":6 6/24=50", ":7 6/24=0", ":8 6/24=0"};
    if (log_data_id) binds.insert(binds.begin(), std::string(":lf_data_id 3/4=") + log_data_id);
    script.binds(binds);
    script.defines({"1 5/82", "2 3/4", "3 6/24", "4 6/24", "5 6/24", "6 6/24", "7 3/8", "8 3/4", "9 3/2",
                    std::string("10 ") + points, "11 1/36"});
  }
  // A search row: the query's columns, the index row's envelope, the feature row.
  void search_row(const char* name, int64_t fid, const int64_t e[4], const std::string& points, int32_t npoints) {
    const std::string id = std::to_string(fid), n = std::to_string(npoints);
    const std::string env[4] = {std::to_string(e[0]), std::to_string(e[1]), std::to_string(e[2]), std::to_string(e[3])};
    const std::string rowid = "AAAF" + id;
    script.row({name, id.c_str(), env[0].c_str(), env[1].c_str(), env[2].c_str(), env[3].c_str(), id.c_str(), n.c_str(),
                "4", "", rowid.c_str()});
    script.row_bytes(9, points);
  }
  std::string handed_out() const {
    return std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size));
  }

  DB_STREAM* stream = nullptr;
  QO_LAYER layer{};
  KxCoordRef* ref = nullptr;
  QO_FILTER filter{};
  COMPRESSED_FEATURE shape{};
  std::vector<KxShape> made;
  std::vector<std::vector<const char*>> query_rows;  // the query's own rows, when it runs
  VYRWCHAR name[41] = {};
  int16_t indicators[2] = {};
};

// The search's candidates: a square inside the filter comes out with its shape; a
// triangle whose envelope meets the filter's but whose area does not is dropped by the
// shape test; a row whose envelope is outside the window is dropped by the envelope
// test before its shape is looked at. Three rows in batches of two.
TEST_F(OraSpatialSearchTest, EnvelopeFilterHandsOutTheFeaturesThatPass) {
  query_roads();
  filter_square();
  expect_search();
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  // Not a shape at all: the envelope test must drop the row before its points are read.
  const std::string far(30, 'x');
  const int64_t e_square[4] = {10, 10, 20, 20}, e_triangle[4] = {40, 40, 100, 100}, e_far[4] = {200, 200, 210, 210};
  search_row("Triangle", 5, e_triangle, triangle, 4);
  search_row("Far", 9, e_far, far, 5);
  search_row("Square", 3, e_square, square, 5);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  int32_t result = -7;
  ASSERT_EQ(next_row(&result), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(indicators[1], DB_IND_VALUE);
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(shape.numofpts, 5);
  EXPECT_EQ(handed_out(), square);
  EXPECT_NE(result, -7);  // the filter's result travels with the row
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// A query joining the roads to their towns is searched through the grid with its join
// standing for its tables: the candidates come as for the roads alone.
TEST_F(OraSpatialSearchTest, AJoinedQuerySearchesTheGridWithItsJoin) {
  const DB_QUERY_JOIN join{DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS", DB_JOIN_INNER, nullptr, u"ON ROADS.TOWN = TOWNS.ID",
                           DB_JOIN_ITEM_TABLE, u"SCOTT.TOWNS"};
  query_roads("TOWNS.ID > 2", &join);
  filter_square();
  expect_search(" AND (TOWNS.ID > 2)", "24/2000", " SCOTT.ROADS INNER JOIN  SCOTT.TOWNS ON ROADS.TOWN = TOWNS.ID");
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const int64_t e_square[4] = {10, 10, 20, 20};
  search_row("Square", 3, e_square, square, 5);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(handed_out(), square);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// The roads under the client's alias, alone or joined to their towns under aliases: the
// search's own tables keep the alias, so its grid match and hint name the layer's table
// by it (the table's own name is hidden there).
TEST_F(OraSpatialSearchTest, AQueryUnderTheClientsAliasIsSearchedUnderIt) {
  const DB_QUERY_JOIN aliased{DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS r", DB_JOIN_INNER, nullptr, u"ON r.TOWN = t.ID",
                              DB_JOIN_ITEM_TABLE, u"SCOTT.TOWNS t"};
  static const VYRWCHAR* alone[1] = {u"SCOTT.ROADS r"};
  static const VYRWCHAR* with_aliases[2] = {u"SCOTT.ROADS r", u"SCOTT.TOWNS t"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  struct Case {
    const char* what;
    const VYRWCHAR* const* tables;
    const DB_QUERY_JOIN* join;
    std::string own_from, search_from;
  } cases[] = {
      {"one table", alone, nullptr, "SCOTT.ROADS r", " SCOTT.ROADS r"},
      {"joined", with_aliases, &aliased, "SCOTT.ROADS r INNER JOIN SCOTT.TOWNS t ON r.TOWN = t.ID",
       "  SCOTT.ROADS r INNER JOIN  SCOTT.TOWNS t ON r.TOWN = t.ID"},
  };
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const int64_t e_square[4] = {10, 10, 20, 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_QUERYINFO query{};
    query.table_count = c.join ? 2 : 1;
    query.tables = c.tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = u"r.NAME <> 'x'";
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    script.expect(("SELECT NAME, SHAPE FROM " + c.own_from + " WHERE (r.NAME <> 'x')").c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    std::free(defs);
    filter_square();
    const std::string sql =
        "SELECT /*+ LEADING INDEX(S_ S7_IX1) INDEX(SHAPE F7_UK1) INDEX(r A7_IX1) */ NAME, SHAPE"
        ",S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ,SHAPE.fid,SHAPE.numofpts,SHAPE.entity,SHAPE.points,SHAPE.rowid  FROM "
        "(SELECT  /*+ INDEX(SP_ S7_IX1) */ DISTINCT sp_fid, eminx, eminy, emaxx, emaxy FROM SCOTT.S7 SP_  WHERE "
        "((SP_.gx >= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4) OR (SP_.gx < 0 AND SP_.gy < 0)) AND "
        "SP_.eminx <= :5 AND SP_.eminy <= :6 AND SP_.emaxx >= :7 AND SP_.emaxy >= :8) S_ , " +
        c.search_from + ", SCOTT.F7 SHAPE  WHERE S_.sp_fid = SHAPE.fid AND S_.sp_fid =r.SHAPE AND (r.NAME <> 'x')";
    script.expect(sql.c_str());
    script.binds({":1 6/24=0", ":2 6/24=0", ":3 6/24=0", ":4 6/24=0", ":5 6/24=50", ":6 6/24=50", ":7 6/24=0",
                  ":8 6/24=0"});
    search_row("Square", 3, e_square, square, 5);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(next_row(), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
    EXPECT_EQ(shape.fid, 3);
    EXPECT_EQ(handed_out(), square);
    EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
}

// The road's XML searches: an XPath result in a document table and one held in a log
// file, on two XML columns of the roads.
int32_t road_xml_searches(DB_STREAM* s, const DB_QUERYINFO*, int32_t* found) {
  auto column = [](int32_t id, const char16_t* name) {
    XMLCOLUMN_CACHE_ENTRY e{};
    vyr::core::wcopy(e.owner, 32, u"SCOTT");
    vyr::core::wcopy(e.table_name, 160, u"ROADS");
    vyr::core::wcopy(e.column_name, 32, name);
    e.column_id = id;
    return e;
  };
  auto* io = new OraXmlStreamIo;
  OraXmlXpathPredicate in_docs, logged;
  in_docs.entry = column(3, u"BODY");
  in_docs.sql = u" SCOTT.vyr_xml_doc3.xml_doc IS NOT NULL";
  logged.entry = column(4, u"NOTES");
  logged.logfile_data_table = u"SCOTT.VYR_LOGFILE_DATA";
  logged.logfile_data_id = 77;
  io->xpaths = {in_docs, logged};
  s->xml_io = io;
  *found = 1;
  return 0;
}

// A query of a log file's rows, and one with XML searches, are searched through the
// grid with their tables among the query's (a log file's data id bound as the query's
// own statement binds it) and their conditions behind the search's. Their rows are the
// ones the query's own statement gives when the search is left out: the candidate that
// passes the shape test.
TEST_F(OraSpatialSearchTest, LogFileAndXmlQueriesSearchTheGridWithTheirTables) {
  inst.log_data_table = &db_make_logfile_data_table_name;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_stream_close = &db_xml_stream_close;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"SCOTT.PICKED");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"SCOTT.ROADS");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  log.flags = 0x4;  // the layer's own log file
  log.layer_id = 7;
  log.data_id = 3;
  struct Case {
    const char* what;
    const DB_LOGFILE_INFO* log;
    bool xml;
    const char* from_before, *from_after;  // around the roads in the query's FROM list
    const char* conditions;                // behind the client's
    const char* data_id;                   // the log file's, bound
  } cases[] = {
      {"log file", &log, false,
       "(SELECT DISTINCT vyr_row_id FROM SCOTT.VYR_LOGFILE_DATA WHERE SCOTT.VYR_LOGFILE_DATA.logfile_data_id = "
       ":lf_data_id ) LF_, ",
       "", " AND (LF_.vyr_row_id = SCOTT.ROADS.SHAPE)", "3"},
      {"XML searches", nullptr, true, "", ",SCOTT.vyr_xml_doc3,SCOTT.VYR_LOGFILE_DATA XLF_4",
       " AND SCOTT.vyr_xml_doc3.VYR_XML_ID = SCOTT.ROADS.BODY AND SCOTT.vyr_xml_doc3.xml_doc IS NOT NULL AND "
       "SCOTT.ROADS.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = 77 )",
       nullptr},
  };
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  const int64_t e_square[4] = {10, 10, 20, 20}, e_triangle[4] = {40, 40, 100, 100};
  for (const Case& c : cases) {
    inst.xml_query_init = c.xml ? &road_xml_searches : nullptr;
    std::vector<std::string> handed[2];
    for (const bool searched : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (searched ? ", searched" : ", the query's own rows"));
      static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
      static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
      DB_QUERYINFO query{};
      query.table_count = 1;
      query.tables = tables;
      query.column_count = 2;
      query.columns = columns;
      query.where = u"NAME <> 'x'";
      query.xml_log_count = c.xml ? 1 : 0;  // the hook above stands for the searches
      // The query's own statement writes its document tables with ", ".
      std::string own_after = c.from_after;
      for (size_t at = 0; (at = own_after.find(',', at)) != std::string::npos; at += 2) own_after.insert(at + 1, " ");
      script.expect((std::string("SELECT NAME, SHAPE FROM ") + c.from_before + "SCOTT.ROADS" + own_after +
                     " WHERE (NAME <> 'x')" + c.conditions)
                        .c_str());
      script.column("NAME", SQLT_CHR, 40);
      script.column("SHAPE", SQLT_NUM, 22, 38, 0);
      if (!searched) {
        if (c.data_id) script.binds({std::string(":lf_data_id 3/4=") + c.data_id});
        script.row({"Triangle", "5"});
        script.row({"Square", "3"});
      }
      ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, c.log, &layer), 0) << script.statements();
      int16_t count = 0;
      DB_COLUMN_DEF* defs = nullptr;
      ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
      std::free(defs);
      filter_square();
      if (searched) {
        expect_search((std::string(" AND (NAME <> 'x')") + c.conditions).c_str(), "24/2000",
                      (std::string(c.from_before) + "SCOTT.ROADS" + c.from_after).c_str(), c.data_id);
        search_row("Triangle", 5, e_triangle, triangle, 4);
        search_row("Square", 3, e_square, square, 5);
      } else {
        DB_reset_search_query(stream);
        script.expect(
            "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ WHERE "
            "F_.FID IN (:fid1,:fid2) ORDER BY F_.FID");
        script.binds({":fid1 3/8=5", ":fid2 3/8=3"});
        script.row({"3", "5", "4", "", "AAAF3"});
        script.row_bytes(3, square);
        script.row({"5", "4", "4", "", "AAAF5"});
        script.row_bytes(3, triangle);
      }
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.statements();
      int rc = 0;
      while ((rc = next_row()) == 0)
        handed[searched ? 0 : 1].push_back(vyr::core::utf16_to_utf8(name) + " " + std::to_string(shape.fid) + " " +
                                           (handed_out() == square ? "square" : "?"));
      EXPECT_EQ(rc, QO_NO_MORE_ROWS);
      EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
      EXPECT_EQ(script.faults(), "");
    }
    EXPECT_EQ(handed[0], std::vector<std::string>{"Square 3 square"}) << c.what;
    EXPECT_EQ(handed[0], handed[1]) << c.what;
  }
}

// The client's condition goes behind the search's; no candidate: no rows.
TEST_F(OraSpatialSearchTest, NoCandidateNoRows) {
  query_roads("NAME <> 'x'");
  filter_square();
  expect_search(" AND (NAME <> 'x')");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// A candidate of the second batch whose points the batch cut is read again by its row
// id, and that read fails: the fetch gives -51 with Oracle's code, the rows handed out
// stay handed out, and the stream closes.
TEST_F(OraSpatialSearchTest, FetchFailureMidwayLeavesTheStreamClosable) {
  query_roads();
  filter_square();
  expect_search();
  const std::string a = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string b = compressed("POLYGON ((30 30, 40 30, 40 40, 30 40, 30 30))");
  const int64_t ea[4] = {10, 10, 20, 20}, eb[4] = {30, 30, 40, 40};
  search_row("A", 3, ea, a, 5);
  search_row("B", 4, eb, b, 5);
  search_row("C", 6, ea, std::string(2500, 'z'), 900);  // more than a row's 2,000 bytes
  script.expect("SELECT points FROM SCOTT.F7 WHERE rowid = :row_id");
  script.binds({":row_id 1/10=AAAF6"});  // the third row's, whose shape is read apart
  script.fail(1555, "ORA-01555: snapshot too old");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(handed_out(), a);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(shape.fid, 4);
  EXPECT_EQ(handed_out(), b);
  EXPECT_EQ(next_row(), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1555);
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(stream->sql_text.search, nullptr);
  EXPECT_EQ(stream->sql_text.features, nullptr);
  script.discard();
}

// A cursor the server no longer knows (ORA-3106, 3120, 24852) at the search's first
// execution: the search is prepared once more and its rows come; a second such failure
// is the fetch's error.
TEST_F(OraSpatialSearchTest, StaleCursorRebuiltOnce) {
  struct Case {
    int code;
    bool twice;
  } cases[] = {{3106, false}, {3120, false}, {24852, false}, {3106, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    query_roads();
    filter_square();
    const std::string a = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
    const int64_t ea[4] = {10, 10, 20, 20};
    expect_search();
    script.fail(c.code, "ORA-03106: fatal two-task communication protocol error");
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    expect_search();
    if (c.twice) {
      script.fail(c.code, "ORA-03106: fatal two-task communication protocol error");
      EXPECT_EQ(next_row(), QO_DB_IO_ERROR);
      EXPECT_EQ(stream->common.xerr.dbms_code, c.code);
    } else {
      search_row("A", 3, ea, a, 5);
      ASSERT_EQ(next_row(), 0);
      EXPECT_EQ(shape.fid, 3);
      EXPECT_EQ(handed_out(), a);
      EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
    }
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
  }
}

// Without the search (the server answered an execution without running it, or the
// filters came without an envelope) the query's own rows are tested: each row's
// feature comes from the feature table by the batch's id list, and the shape test drops
// the triangle; a row without a shape fails every filter.
TEST_F(OraSpatialSearchTest, QueryRowsTestedInMemoryWithoutTheSearch) {
  query_rows = {{"Triangle", "5"}, {"Square", "3"}, {"None", nullptr}};
  query_roads();
  filter_square();
  DB_reset_search_query(stream);
  script.expect(
      "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ WHERE F_.FID "
      "IN (:fid1,:fid2) ORDER BY F_.FID");
  script.binds({":fid1 3/8=5", ":fid2 3/8=3"});
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  script.row({"3", "5", "4", "", "AAAF3"});
  script.row_bytes(3, square);
  script.row({"5", "4", "4", "", "AAAF5"});
  script.row_bytes(3, triangle);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(handed_out(), square);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// Rows read without the search go through the envelope stage before the shape stage: an
// envelope filter drops a row whose envelope misses the window, and a row whose envelope
// lies inside a relation filter carries that proof in its result, one that only crosses
// it not.
TEST_F(OraSpatialSearchTest, RowsReadWithoutTheSearchAreTestedEnvelopeFirst) {
  struct Case {
    const char* what;
    int32_t method;
    const char* second_wkt;           // row 6's shape; row 3 is a square inside the filter
    bool second_out;                  // row 6 is handed out
  } cases[] = {
      {"envelope filter, second row's envelope outside", 0, "POLYGON ((80 80, 90 80, 90 90, 80 90, 80 80))", false},
      {"intersects filter, second row crossing its edge", 2, "POLYGON ((40 40, 60 40, 60 60, 40 60, 40 40))", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    query_rows = {{"Square", "3"}, {"Second", "6"}};
    query_roads();
    filter = QO_FILTER{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = make("POLYGON ((0 0, 50 0, 50 50, 0 50, 0 0))");
    filter.method = c.method;
    filter.truth = 1;
    const int64_t window[4] = {0, 0, 50, 50};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
    DB_reset_search_query(stream);
    script.expect(
        "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ WHERE F_.FID "
        "IN (:fid1,:fid2) ORDER BY F_.FID");
    script.binds({":fid1 3/8=6", ":fid2 3/8=3"});
    const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
    const std::string second = compressed(c.second_wkt);
    script.row({"3", "5", "4", "", "AAAF3"});
    script.row_bytes(3, square);
    script.row({"6", "5", "4", "", "AAAF6"});
    script.row_bytes(3, second);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    int32_t result = 0;
    ASSERT_EQ(next_row(&result), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
    if (c.method != 0) EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
    if (c.second_out) {
      ASSERT_EQ(next_row(&result), 0);
      EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Second");
      EXPECT_NE(result, DB_SPATIAL_ENVELOPE_PROVEN);
    }
    EXPECT_EQ(next_row(&result), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
  }
}

// Layers the search cannot serve keep the query's own statement, its rows tested in
// memory: an annotation layer (its text is not in the feature rows), a layer without a
// grid index, one whose first grid size is 0.
TEST_F(OraSpatialSearchTest, SearchLeftToTheQuerysOwnRows) {
  struct Case {
    const char* what;
    int32_t flags;
    double gsize1;
  } cases[] = {{"annotation", 0x200000, 100}, {"no grid index", 0x40000000, 100}, {"no grid size", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = kBinary | 0x10 | c.flags;
    layer.gsize1 = c.gsize1;
    query_roads();
    filter_square();
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
  }
}

// Filters are refused before the old ones go: one on another layer's table (-24), any
// without a layer to search (-17). The stream keeps searching with the filters it had.
TEST_F(OraSpatialSearchTest, RefusedFiltersKeepTheOldOnes) {
  query_roads();
  filter_square();
  QO_FILTER other = filter;
  vyr::core::wcopy(other.table, QO_FILTER_TABLE_LEN, u"SCOTT.RIVERS");
  const int64_t window[4] = {0, 0, 10, 10};
  EXPECT_EQ(DB_stream_set_spatial_constraints(stream, 1, &other, window, 0), QO_WRONG_LAYER_OR_TABLE);
  QO_FILTER own = filter;
  vyr::core::wcopy(own.table, QO_FILTER_TABLE_LEN, u"roads");  // the user's ROADS
  EXPECT_EQ(DB_stream_set_spatial_constraints(stream, 1, &own, window, 0), 0);
  EXPECT_EQ(stream->filters.max_x, 10);
  filter_square();
  QO_LAYER* layer_of_query = stream->common.layer;
  stream->common.layer = nullptr;
  QO_FILTER unnamed = filter;  // names no table: only the stream's layer could serve it
  EXPECT_EQ(DB_stream_set_spatial_constraints(stream, 1, &unnamed, window, 0), QO_FILTER_WITHOUT_LAYER);
  stream->common.layer = layer_of_query;
  EXPECT_EQ(stream->filters.group.count, 1);
  EXPECT_EQ(stream->filters.group.filters, &filter);
  EXPECT_EQ(stream->filters.max_x, 50);
  EXPECT_EQ(script.faults(), "");
}

// An OGC WKB layer: the feature comes through its row's locator, read into the points
// buffer and then into a buffer 8,192 bytes larger each time while more is waiting (a
// value of 10,000 bytes more than the points buffer takes three reads), and converted
// once: the shape handed out is the one the WKB was made of.
TEST_F(OraSpatialSearchTest, WkbThroughTheLocatorInGrowingReads) {
  layer.eflags = 0x2000000 | 0x10;
  query_rows = {{"Ring", "8"}};
  query_roads();
  std::string ring = "POLYGON ((";
  const int points = 1000;
  for (int k = 0; k <= points; ++k) {
    const double a = 2 * 3.14159265358979 * (k % points) / points;
    const long x = 1000 + long(900 * std::cos(a)), y = 1000 + long(900 * std::sin(a));
    ring += (k ? ", " : "") + std::to_string(x) + " " + std::to_string(y);
  }
  ring += "))";
  KxShape source = make(ring.c_str());
  uint8_t* wkb = nullptr;
  int32_t capacity = 0, size = 0;
  ASSERT_EQ(vyr::common::db_feature_to_wkb(source, ref, &wkb, &capacity, &size), 0);
  ASSERT_GT(size, 4000 + 8192);
  ASSERT_LT(size, 4000 + 2 * 8192);
  const std::string bytes(reinterpret_cast<const char*>(wkb), size_t(size));
  std::free(wkb);
  script.expect(
      "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ WHERE F_.FID "
      "IN (:fid1,:fid2) ORDER BY F_.FID");
  script.binds({":fid1 3/8=8", ":fid2 3/8=0"});
  script.defines({"1 3/8", "2 3/4", "3 3/2", "4 113/8", "5 1/36"});
  script.row({"8", "1001", "4", "", "AAAF8"});
  script.row_bytes(3, bytes);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(shape.fid, 8);
  EXPECT_EQ(indicators[1], DB_IND_VALUE);
  ASSERT_EQ(MUB_feature_compress(source, layer.eflags), 0);
  EXPECT_EQ(handed_out(), std::string(reinterpret_cast<const char*>(source->data), size_t(source->data_size)));
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// An OGC WKB layer's search reads each candidate's points through the locator the
// search row brings.
TEST_F(OraSpatialSearchTest, WkbCandidatesReadThroughTheSearchRowsLocators) {
  layer.eflags = 0x2000000 | 0x10;
  query_roads();
  filter_square();
  expect_search("", "113/8");  // the points' locator
  KxShape square = make("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  uint8_t* wkb = nullptr;
  int32_t capacity = 0, size = 0;
  ASSERT_EQ(vyr::common::db_feature_to_wkb(square, ref, &wkb, &capacity, &size), 0);
  const int64_t e[4] = {10, 10, 20, 20};
  search_row("Square", 3, e, std::string(reinterpret_cast<const char*>(wkb), size_t(size)), 5);
  std::free(wkb);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(shape.fid, 3);
  ASSERT_EQ(MUB_feature_compress(square, layer.eflags), 0);
  EXPECT_EQ(handed_out(), std::string(reinterpret_cast<const char*>(square->data), size_t(square->data_size)));
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// A layer of points only: the index row is the feature. The search reads the index and
// the business table, no feature table; each candidate's point is its envelope's
// corner, tested like any shape.
TEST_F(OraSpatialSearchTest, PointsOnlyLayerTakesItsPointsFromTheIndex) {
  layer.eflags = kBinary | 0x2;  // points
  query_roads();
  filter_square();
  script.expect(
      "SELECT  /*+ INDEX(SP_ S7_IX1) */ NAME, SHAPE,sp_fid, emaxx, emaxy FROM (SELECT  /*+ INDEX(SP_ S7_IX1) */ "
      "DISTINCT sp_fid, emaxx, emaxy FROM SCOTT.S7 SP_  WHERE ((SP_.gx >= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND "
      "SP_.gy <= :4) OR (SP_.gx < 0 AND SP_.gy < 0)) AND SP_.eminx <= :5 AND SP_.eminy <= :6 AND SP_.emaxx >= :7 "
      "AND SP_.emaxy >= :8) S_ , SCOTT.ROADS WHERE S_.sp_fid = SCOTT.ROADS.SHAPE");
  script.binds({":1 6/24=0", ":2 6/24=0", ":3 6/24=0", ":4 6/24=0", ":5 6/24=50", ":6 6/24=50", ":7 6/24=0",
                ":8 6/24=0"});
  script.defines({"1 5/82", "2 3/4", "3 3/8", "4 6/24", "5 6/24"});
  script.row({"Well", "3", "3", "25", "30"});
  script.row({"Outside", "4", "4", "70", "30"});
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Well");
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(shape.entity, KX_SHAPE_POINT);
  KxShape expected = make("POINT (25 30)");
  ASSERT_EQ(MUB_feature_compress(expected, layer.eflags), 0);
  EXPECT_EQ(handed_out(), std::string(reinterpret_cast<const char*>(expected->data), size_t(expected->data_size)));
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}


// Queries the grid search cannot carry and whose rows do not hold the shape: the index
// is searched into lists of ids (kind 3 with the feature table, kind 10 the index alone
// on a points-only layer), each list's shapes tested, and the query's own statement
// restricted to the ids that pass.
class OraFidListRoadTest : public OraSpatialSearchTest {
 protected:
  // The keyset's derived table and the conditions of the query SELECT NAME FROM the
  // roads in keyset 12 with NAME <> 'x', ordered by NAME.
  std::string keyset_from() {
    const std::u16string k = db_make_keyset_table_name(&inst, nullptr);
    return " FROM (SELECT DISTINCT KEY_ID FROM " + vyr::core::utf16_to_utf8(k) +
           " WHERE keyset_id = :keyset_id) KS,SCOTT.ROADS WHERE (NAME <> 'x') AND (KS.KEY_ID = ROADS.CODE)";
  }
  // With `shape`, SELECT NAME, SHAPE: the rows hand out their shapes.
  void query_names(bool shape = false) {
    static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    inst.keyset_table = db_make_keyset_table_name(&inst, u"SCOTT");
    keyset = DB_KEYSET_RESTRICTION{12, u"KEY_ID", u"SCOTT.ROADS", u"ROADS.CODE"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = shape ? 2 : 1;
    query.columns = columns;
    query.where = u"NAME <> 'x' ORDER BY NAME";
    query.keyset = &keyset;
    script.expect((std::string(shape ? "SELECT NAME, SHAPE" : "SELECT NAME") + keyset_from() + " ORDER BY NAME").c_str());
    script.column("NAME", SQLT_CHR, 40);
    if (shape) script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, shape ? 2 : 1);
    if (shape) EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    std::free(defs);
  }
  // The search of kind 3 on one grid level: the index's candidates joined to the
  // feature table, nothing of the query's.
  void expect_id_search(bool envelope_order = false, bool annotation = false) {
    const std::string sub =
        envelope_order
            ? " sp_fid, eminx, eminy, emaxx, emaxy, gx, gy, row_number()  over (partition by sp_fid order by gx,gy) rn "
            : "DISTINCT sp_fid, eminx, eminy, emaxx, emaxy ";
    const std::string sql =
        "SELECT /*+ INDEX(SHAPE F7_UK1) */ S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ,SHAPE.fid,SHAPE.numofpts,SHAPE.entity,"
        "SHAPE.points,SHAPE.rowid " + std::string(annotation ? ",SHAPE.anno_text " : "") +
        " FROM (SELECT  /*+ INDEX(SP_ S7_IX1) */ " + sub +
        "FROM SCOTT.S7 SP_  WHERE ((SP_.gx >= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4) OR (SP_.gx < 0 "
        "AND SP_.gy < 0)) AND SP_.eminx <= :5 AND SP_.eminy <= :6 AND SP_.emaxx >= :7 AND SP_.emaxy >= :8) S_, "
        "SCOTT.F7 SHAPE  WHERE S_.sp_fid = SHAPE.fid" +
        std::string(envelope_order ? " AND s_.rn =1   order by s_.gx, s_.gy " : "");
    script.expect(sql.c_str());
    search_text = sql;
    script.binds({":1 6/24=0", ":2 6/24=0", ":3 6/24=0", ":4 6/24=0", ":5 6/24=50", ":6 6/24=50", ":7 6/24=0",
                  ":8 6/24=0"});
    std::vector<std::string> defines = {"1 6/24", "2 6/24", "3 6/24", "4 6/24", "5 3/8",
                                        "6 3/4",  "7 3/2",  "8 24/2000", "9 1/36"};
    if (annotation) defines.push_back("10 1/510");
    script.defines(defines);
    script.iterations(2);
  }
  // A search row of kind 3: the index row's envelope, the feature row.
  void id_row(int64_t fid, const int64_t e[4], const std::string& points, int32_t npoints) {
    const std::string id = std::to_string(fid), n = std::to_string(npoints);
    const std::string env[4] = {std::to_string(e[0]), std::to_string(e[1]), std::to_string(e[2]), std::to_string(e[3])};
    const std::string rowid = "AAAF" + id;
    std::vector<const char*> row = {env[0].c_str(), env[1].c_str(), env[2].c_str(), env[3].c_str(), id.c_str(),
                                    n.c_str(), "4", "", rowid.c_str()};
    if (layer.eflags & 0x200000) row.push_back("label");
    script.row(row);
    script.row_bytes(7, points);
  }
  // The query's own statement with the list: a small model of the business table
  // answers each execution with the rows whose feature id is bound, in name order, and
  // keeps what each execution bound.
  void model_roads(const std::string& hint_text) {
    requery = hint_text;
    script.model(
        [this](const std::string& sql, std::vector<std::string>* columns) {
          if (sql != requery && sql != unlisted) return false;
          *columns = {"NAME VARCHAR2(40)", "SHAPE NUMBER(38)"};
          if (shape_selected(sql)) columns->push_back("SHAPE NUMBER(38)");
          return true;
        },
        [this](vyr::oci::ScriptedCall& call) {
          bound.push_back(call.value(":keyset_id") + " " + call.value(":fid0") + " " + call.value(":fid1"));
          std::vector<std::pair<std::string, std::string>> rows;
          const bool listed = call.sql.find(":fid0") != std::string::npos;
          for (const auto& [name, fid] : roads)
            if (!listed || fid == call.value(":fid0") || fid == call.value(":fid1")) rows.push_back({name, fid});
          std::sort(rows.begin(), rows.end());
          for (const auto& [name, fid] : rows) {
            call.rows.push_back({name, fid});
            if (shape_selected(call.sql)) call.rows.back().push_back(fid);
          }
        });
  }
  static bool shape_selected(const std::string& sql) { return sql.find("NAME, SHAPE, ") != std::string::npos; }
  std::string requery_text(bool shape = false) {
    return std::string("SELECT /*+ INDEX(ROADS A7_IX1) */ NAME, ") + (shape ? "SHAPE, " : "") + "SCOTT.ROADS.SHAPE" +
           keyset_from() + " and SCOTT.ROADS.SHAPE in ( :fid0, :fid1) ORDER BY NAME";
  }
  void filter_with(int32_t method) {
    filter = QO_FILTER{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = make("POLYGON ((0 0, 50 0, 50 50, 0 50, 0 0))");
    filter.method = method;
    filter.truth = 1;
    const int64_t window[4] = {0, 0, 50, 50};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    while (next_name() == 0) out.push_back(vyr::core::utf16_to_utf8(name));
    return out;
  }
  int next_name(int32_t* result = nullptr) {
    std::memset(name, 0, sizeof name);
    void* values[1] = {name};
    return DB_stream_fetch_row(stream, 0, values, indicators, result, nullptr);
  }
  DB_KEYSET_RESTRICTION keyset{};
  std::string requery;
  std::string search_text;
  std::string unlisted = "-";  // the query's statement once the road is left
  std::vector<std::pair<std::string, std::string>> roads;  // the business table: name, feature id
  std::vector<std::string> bound;                           // per execution: keyset, :fid0, :fid1
};

// Five candidates in batches of two. Batch one: a triangle whose envelope meets the
// filter's but whose area does not (its list fails the shape test, the query is not
// run for it) and a row outside the window (dropped by its envelope, its points never
// read). Batch two: a square inside the filter and one across its edge, a full list.
// Batch three: one square, its list padded with 0. Each list runs the query's own
// statement once; its rows carry the results of their own ids, and rows of ids not in
// the list, or failing, never come.
TEST_F(OraFidListRoadTest, QueryRowsComeForTheIdsThatPassInListsOfTheArraySize) {
  query_names();
  filter_square();
  expect_id_search();
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  const std::string inside = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string across = compressed("POLYGON ((40 40, 60 40, 60 60, 40 60, 40 40))");
  const std::string small = compressed("POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))");
  const int64_t e_tri[4] = {40, 40, 100, 100}, e_far[4] = {200, 200, 210, 210}, e_in[4] = {10, 10, 20, 20},
                e_across[4] = {40, 40, 60, 60}, e_small[4] = {1, 1, 2, 2};
  id_row(5, e_tri, triangle, 4);
  id_row(9, e_far, std::string(30, 'x'), 5);
  id_row(3, e_in, inside, 5);
  id_row(4, e_across, across, 5);
  id_row(8, e_small, small, 5);
  roads = {{"Beta", "3"}, {"Alpha", "4"}, {"Eps", "5"}, {"Delta", "7"}, {"Gamma", "8"}, {"Far", "9"}};
  model_roads(requery_text());
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << vyr::core::utf16_to_utf8(stream->common.xerr.message) << script.statements();
  struct Out {
    const char* name;
    bool proven;  // the envelope inside the filter proves the relation
  } expected[] = {{"Alpha", false}, {"Beta", true}, {"Gamma", true}};
  for (const Out& o : expected) {
    SCOPED_TRACE(o.name);
    int32_t result = -7;
    ASSERT_EQ(next_name(&result), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), o.name);
    EXPECT_EQ(result == DB_SPATIAL_ENVELOPE_PROVEN, o.proven) << result;
    EXPECT_NE(result, -7);
  }
  EXPECT_EQ(next_name(), QO_NO_MORE_ROWS);
  EXPECT_EQ(bound, (std::vector<std::string>{"12 3 4", "12 8 0"}));
  EXPECT_EQ(script.faults(), "");
}


// A query the search cannot carry (a keyset) that selects the shape takes the id lists
// too: its rows come as the query orders them, each with the shape its id's search row
// brought, and no feature is read again. The first list's rows come in another order
// than its ids (4 before 3), and two rows share feature 3; the triangle whose area
// misses the filter, and the feature outside the window, give no row.
TEST_F(OraFidListRoadTest, ShapesComeFromTheListsInTheQuerysOrder) {
  query_names(true);
  filter_square();
  expect_id_search();
  const std::string inside = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string across = compressed("POLYGON ((40 40, 60 40, 60 60, 40 60, 40 40))");
  const std::string small = compressed("POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  const int64_t e_in[4] = {10, 10, 20, 20}, e_across[4] = {40, 40, 60, 60}, e_small[4] = {1, 1, 2, 2},
                e_tri[4] = {40, 40, 100, 100}, e_far[4] = {200, 200, 210, 210};
  id_row(3, e_in, inside, 5);
  id_row(4, e_across, across, 5);
  id_row(8, e_small, small, 5);
  id_row(5, e_tri, triangle, 4);
  id_row(9, e_far, std::string(30, 'x'), 5);
  roads = {{"Beta", "3"}, {"Alpha", "4"}, {"Bis", "3"}, {"Eps", "5"}, {"Gamma", "8"}, {"Far", "9"}};
  model_roads(requery_text(true));
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.statements();
  struct Out {
    const char* name;
    int64_t fid;
    const std::string& points;
    bool proven;  // the envelope inside the filter proves the relation
  } expected[] = {{"Alpha", 4, across, false}, {"Beta", 3, inside, true}, {"Bis", 3, inside, true},
                  {"Gamma", 8, small, true}};
  for (const Out& o : expected) {
    SCOPED_TRACE(o.name);
    int32_t result = -7;
    indicators[1] = -7;
    ASSERT_EQ(next_row(&result), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), o.name);
    EXPECT_EQ(shape.fid, o.fid);
    EXPECT_EQ(handed_out(), o.points);
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(result == DB_SPATIAL_ENVELOPE_PROVEN, o.proven) << result;
    EXPECT_NE(result, -7);
  }
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(bound, (std::vector<std::string>{"12 3 4", "12 8 0"}));
  EXPECT_EQ(script.faults(), "");
}

// A listed feature whose points the search's batch cut is read again by its row id for
// the shape test, and again when its row hands the shape out; that second read fails:
// the row before it keeps its shape, the fetch gives -51 with Oracle's code, and the
// stream closes.
TEST_F(OraFidListRoadTest, AShapeReadAgainFailingMidListIsTheFetchsError) {
  query_names(true);
  filter_square();
  expect_id_search();
  const std::string inside = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  // A zigzag edge of 2,000 points: more than a search row's 2,000 bytes of points.
  std::string wkt = "POLYGON ((";
  for (int x = 0; x < 2000; ++x) wkt += std::to_string(x) + (x % 2 ? " 12, " : " 10, ");
  wkt += "1999 20, 0 20, 0 10))";
  const std::string long_edge = compressed(wkt.c_str());
  ASSERT_GT(long_edge.size(), 2000u);
  const int64_t e_in[4] = {10, 10, 20, 20}, e_long[4] = {0, 10, 1999, 20};
  id_row(3, e_in, inside, 5);
  id_row(6, e_long, long_edge, 2002);
  // One statement for both reads; the second execution fails.
  script.expect("SELECT points FROM SCOTT.F7 WHERE rowid = :row_id");
  script.binds({":row_id 1/10=AAAF6"});
  script.binds({":row_id 1/10=AAAF6"});
  script.row({""});
  script.row_bytes(0, long_edge);
  script.pieces({"@1 first " + std::to_string(long_edge.size())});
  script.fail_execution(2, 1555, "ORA-01555: snapshot too old");
  roads = {{"Alpha", "3"}, {"Zed", "6"}};
  model_roads(requery_text(true));
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Alpha");
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(handed_out(), inside);
  EXPECT_EQ(next_row(), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1555);
  EXPECT_EQ(bound, std::vector<std::string>{"12 3 6"});
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(script.faults(), "");
  script.discard();
}

// The id list's search of an annotation layer reads its text past (the query's own
// rows hand it out), and with a filter of the cell-order method each feature comes
// once, at its first cell.
TEST_F(OraFidListRoadTest, AnnotationTextAndCellOrderInTheListsSearch) {
  struct Case {
    const char* what;
    bool annotation;
    int32_t method;
  } cases[] = {{"annotation layer", true, 2}, {"cell order", false, 1}, {"both", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = kBinary | 0x10 | (c.annotation ? 0x200000 : 0);
    query_names();
    filter_with(c.method);
    expect_id_search(c.method == 1, c.annotation);
    const int64_t e_in[4] = {10, 10, 20, 20};
    id_row(3, e_in, compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))"), 5);
    roads = {{"Beta", "3"}, {"Delta", "7"}};
    bound.clear();
    model_roads(requery_text());
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"Beta"});
    EXPECT_EQ(bound, std::vector<std::string>{"12 3 0"});
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
    script.discard();
  }
}

// A points-only layer: its index rows are its features, and no road reads the feature
// table. A query holding the shape gets the search of kind 11, one without it (or one
// the search cannot carry, a keyset's) the id list of kind 10 over the index alone, the
// keyset query's point then made from its index row. Their index subqueries are
// DISTINCT, so a filter of the cell-order method adds no row-number condition (the
// subquery has no rn).
TEST_F(OraFidListRoadTest, PointsOnlyLayerSearchesItsIndexAloneOnEitherRoad) {
  struct Case {
    const char* what;
    bool shape_selected;
    int32_t method;
    bool listed_shape = false;  // the keyset's query, with the shape
  } cases[] = {{"shape, intersects", true, 2},  {"shape, cell order", true, 1},
               {"no shape, intersects", false, 2}, {"no shape, cell order", false, 1},
               {"keyset with the shape", false, 2, true}};
  const std::string condition =
      "((SP_.gx >= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4) OR (SP_.gx < 0 AND SP_.gy < 0)) AND "
      "SP_.eminx <= :5 AND SP_.eminy <= :6 AND SP_.emaxx >= :7 AND SP_.emaxy >= :8";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = kBinary | 0x2;  // points
    if (c.shape_selected) query_roads();
    else query_names(c.listed_shape);
    filter_with(c.method);
    if (c.shape_selected) {
      script.expect(("SELECT  /*+ INDEX(SP_ S7_IX1) */ NAME, SHAPE,sp_fid, emaxx, emaxy FROM (SELECT  /*+ INDEX(SP_ "
                     "S7_IX1) */ DISTINCT sp_fid, emaxx, emaxy FROM SCOTT.S7 SP_  WHERE " +
                     condition + ") S_ , SCOTT.ROADS WHERE S_.sp_fid = SCOTT.ROADS.SHAPE")
                        .c_str());
      script.defines({"1 5/82", "2 3/4", "3 3/8", "4 6/24", "5 6/24"});
      script.row({"Well", "3", "3", "25", "30"});
      script.row({"Outside", "4", "4", "70", "30"});
    } else {
      script.expect(("SELECT  /*+ INDEX(SP_ S7_IX1) */  DISTINCT sp_fid, emaxx, emaxy FROM SCOTT.S7 SP_  WHERE " +
                     condition)
                        .c_str());
      script.defines({"1 3/8", "2 6/24", "3 6/24"});
      script.row({"3", "25", "30"});
      script.row({"4", "70", "30"});
      roads = {{"Well", "3"}, {"Outside", "4"}};
      bound.clear();
      model_roads(requery_text(c.listed_shape));
    }
    script.binds({":1 6/24=0", ":2 6/24=0", ":3 6/24=0", ":4 6/24=0", ":5 6/24=50", ":6 6/24=50", ":7 6/24=0",
                  ":8 6/24=0"});
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    if (c.listed_shape) {
      ASSERT_EQ(next_row(), 0);
      EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Well");
      EXPECT_EQ(shape.fid, 3);
      EXPECT_EQ(indicators[1], DB_IND_VALUE);
      EXPECT_EQ(handed_out(), compressed("POINT (25 30)"));
      EXPECT_EQ(shape.minx, 25);
      EXPECT_EQ(shape.miny, 30);
      EXPECT_EQ(shape.maxx, 25);
      EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
      EXPECT_EQ(bound, std::vector<std::string>{"12 3 0"});
    } else if (c.shape_selected) {
      ASSERT_EQ(next_row(), 0);
      EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Well");
      EXPECT_EQ(shape.fid, 3);
      EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
    } else {
      EXPECT_EQ(names(), std::vector<std::string>{"Well"});
      EXPECT_EQ(bound, std::vector<std::string>{"12 3 0"});
    }
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
    script.discard();
  }
}

// The search's first execution: a cursor the server no longer knows (ORA-3106) is
// prepared once more and its lists come; another failure is -51 with Oracle's code
// and the search text in the extended error, and the stream still closes.
TEST_F(OraFidListRoadTest, SearchFailuresOfTheFirstList) {
  struct Case {
    int code;
    bool rebuilt;
  } cases[] = {{3106, true}, {24852, true}, {1555, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    query_names();
    filter_square();
    expect_id_search();
    const std::string search = search_text;
    script.fail(c.code, "ORA-00000: scripted failure");
    if (c.rebuilt) {
      expect_id_search();
      const int64_t e_in[4] = {10, 10, 20, 20};
      id_row(3, e_in, compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))"), 5);
    }
    roads = {{"Beta", "3"}};
    bound.clear();
    model_roads(requery_text());
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    if (c.rebuilt) {
      EXPECT_EQ(names(), std::vector<std::string>{"Beta"});
    } else {
      EXPECT_EQ(next_name(), QO_DB_IO_ERROR);
      EXPECT_EQ(stream->common.xerr.dbms_code, c.code);
      EXPECT_EQ(vyr::core::utf16_to_utf8(stream->common.xerr.text), search);
      EXPECT_TRUE(bound.empty());
    }
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
    script.discard();
  }
}

// Filters taken away after a search by id lists: the next execution runs the query's
// statement without the list, every row of it.
TEST_F(OraFidListRoadTest, WithoutFiltersTheListNoLongerRestrictsTheRows) {
  query_names();
  filter_square();
  expect_id_search();
  const int64_t e_in[4] = {10, 10, 20, 20};
  id_row(3, e_in, compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))"), 5);
  roads = {{"Beta", "3"}, {"Alpha", "4"}};
  unlisted = "SELECT /*+ INDEX(ROADS A7_IX1) */ NAME, SCOTT.ROADS.SHAPE" + keyset_from() + " ORDER BY NAME";
  model_roads(requery_text());
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"Beta"});
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 0, nullptr, nullptr, 0), 0);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(bound, (std::vector<std::string>{"12 3 0", "12  "}));
  EXPECT_EQ(script.faults(), "");
}

// Where no id list can be searched (a layer without a grid index, a grid size of 0,
// filters without a window) the query's own rows come with their feature ids; each
// batch's ids are read from the feature table as one list and every row's feature is
// tested. A row whose feature fails, or that has none, does not come; the others carry
// their own results.
TEST_F(OraFidListRoadTest, WithoutAListTheQuerysRowsAreTestedByTheirFeatures) {
  struct Case {
    const char* what;
    int32_t flags;
    double gsize1;
    bool window;
  } cases[] = {{"no grid index", 0x40000000, 100, true}, {"no grid size", 0, 0, true}, {"no window", 0, 100, false}};
  const std::string inside = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string across = compressed("POLYGON ((40 40, 60 40, 60 60, 40 60, 40 40))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  const std::string far = compressed("POLYGON ((200 200, 210 200, 210 210, 200 210, 200 200))");
  const std::string small = compressed("POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))");
  const std::map<std::string, const std::string*> features = {
      {"3", &inside}, {"4", &across}, {"5", &triangle}, {"8", &small}, {"9", &far}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = kBinary | 0x10 | c.flags;
    layer.gsize1 = c.gsize1;
    query_names();
    filter = QO_FILTER{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = make("POLYGON ((0 0, 50 0, 50 50, 0 50, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t window[4] = {0, 0, 50, 50};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, c.window ? window : nullptr, 0), 0);
    roads = {{"Beta", "3"}, {"Alpha", "4"}, {"Eps", "5"}, {"Far", "9"}, {"Gamma", "8"}, {"Zed", "<null>"}};
    bound.clear();
    unlisted = "SELECT /*+ INDEX(ROADS A7_IX1) */ NAME, SCOTT.ROADS.SHAPE" + keyset_from() + " ORDER BY NAME";
    model_roads("-");
    // The feature table answers each list with its features, ascending.
    std::vector<std::string> lists;
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          if (sql != "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ "
                     "WHERE F_.FID IN (:fid1,:fid2) ORDER BY F_.FID")
            return false;
          *columns = {"FID NUMBER(38)", "NUMOFPTS NUMBER(10)", "ENTITY NUMBER(5)", "POINTS LONG RAW",
                      "ROWID VARCHAR2(18)"};
          return true;
        },
        [&](vyr::oci::ScriptedCall& call) {
          std::vector<std::string> ids = {call.value(":fid1"), call.value(":fid2")};
          std::sort(ids.begin(), ids.end());
          lists.push_back(ids[0] + " " + ids[1]);
          for (const std::string& id : ids)
            if (auto f = features.find(id); f != features.end())
              call.rows.push_back({id, "5", "4", *f->second, "AAAF" + id});
        });
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    struct Out {
      const char* name;
      bool proven;  // the envelope inside the filter proves the relation
    } expected[] = {{"Alpha", false}, {"Beta", true}, {"Gamma", true}};
    for (const Out& o : expected) {
      SCOPED_TRACE(o.name);
      int32_t result = -7;
      ASSERT_EQ(next_name(&result), 0);
      EXPECT_EQ(vyr::core::utf16_to_utf8(name), o.name);
      EXPECT_EQ(result == DB_SPATIAL_ENVELOPE_PROVEN, o.proven) << result;
    }
    EXPECT_EQ(next_name(), QO_NO_MORE_ROWS);
    EXPECT_EQ(bound, std::vector<std::string>{"12  "});  // the query's statement once, without a list
    EXPECT_EQ(lists, (std::vector<std::string>{"3 4", "5 9", "0 8"}));
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
    script.discard();
  }
}


// A query of the shape alone: with filters the search cannot serve (no window, no grid
// index), its rows are the features that pass, read in one scan of the feature table
// joined to the business table, without running the query's own statement; each row
// is its feature, its id the row id. Without filters the query's own rows come, a row
// without a shape among them.
TEST_F(OraSpatialSearchTest, ShapeOnlyQueryReadsTheFeatureTableInOneScan) {
  struct Case {
    const char* what;
    bool filters, window;
    int32_t flags;
  } cases[] = {{"filters without a window", true, false, 0},
               {"layer without a grid index", true, true, 0x40000000},
               {"no filters", false, false, 0}};
  static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  static const VYRWCHAR* columns[1] = {u"SHAPE"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = kBinary | 0x10 | c.flags;
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 1;
    query.columns = columns;
    script.expect("SELECT SHAPE FROM SCOTT.ROADS");
    script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    if (!c.filters) {
      script.row({"3"});
      script.row({nullptr});
    }
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
    if (c.filters) {
      filter = QO_FILTER{};
      filter.filter_kind = QO_FILTER_KIND_SHAPE;
      filter.shape = make("POLYGON ((0 0, 50 0, 50 50, 0 50, 0 0))");
      filter.method = 2;
      filter.truth = 1;
      const int64_t window[4] = {0, 0, 50, 50};
      ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, c.window ? window : nullptr, 0), 0);
      script.expect(
          "SELECT /*+ FULL (F_) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_, SCOTT.ROADS B_ "
          "WHERE F_.fid = B_.SHAPE");
      script.defines({"1 3/8", "2 3/4", "3 3/2", "4 24/2000", "5 1/36"});
      script.iterations(3);
      const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
      const std::string second = compressed("POLYGON ((30 30, 40 30, 40 40, 30 40, 30 30))");
      const std::string far = compressed("POLYGON ((80 80, 90 80, 90 90, 80 90, 80 80))");
      const struct {
        const char* fid;
        const std::string* points;
      } rows[] = {{"3", &square}, {"5", &triangle}, {"6", &second}, {"8", &far}};
      for (const auto& r : rows) {
        script.row({r.fid, "5", "4", "", "AAAF"});
        script.row_bytes(3, *r.points);
      }
    } else {
      script.expect("SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ "
                    "WHERE F_.FID IN (:fid1,:fid2) ORDER BY F_.FID");
      script.binds({":fid1 3/8=3", ":fid2 3/8=0"});
      script.row({"3", "5", "4", "", "AAAF3"});
      script.row_bytes(3, square);
    }
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    std::vector<int64_t> fids;
    std::vector<int64_t> row_ids;
    for (;;) {
      void* values[1] = {&shape};
      int64_t row_id = -2;
      const int rc = DB_stream_fetch_row(stream, 0, values, indicators, nullptr, &row_id);
      if (rc == QO_NO_MORE_ROWS) break;
      ASSERT_EQ(rc, 0);
      fids.push_back(indicators[0] == DB_IND_VALUE ? shape.fid : 0);
      row_ids.push_back(row_id);
      if (fids.size() > 5) break;
    }
    if (c.filters) {
      EXPECT_EQ(fids, (std::vector<int64_t>{3, 6}));
      EXPECT_EQ(row_ids, (std::vector<int64_t>{3, 6}));
    } else {
      EXPECT_EQ(fids, (std::vector<int64_t>{3, 0}));  // the row without a shape too
    }
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
    script.discard();
  }
}

// The feature fetch of a shape-only query on a connection with its caches: the feature
// arrays and the spatial-index set come from the connection's pools, held by the stream
// for its query and given back at its close or when the feature query cannot be made.
class OraPooledFeatureFetchTest : public OraSpatialSearchTest {
 protected:
  void SetUp() override {
    OraSpatialSearchTest::SetUp();
    // The caches an open makes.
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
  }
  void TearDown() override {
    for (DB_STREAM* s : others) {
      DB_stream_close(s, 1, 1);
      s->common.layer = nullptr;
      DB_stream_free(s);
      std::free(s);
    }
    DB_stream_close(stream, 1, 1);
    db_cache_free(&inst);
    OraSpatialSearchTest::TearDown();
  }
  DB_STREAM* another_stream(int32_t array_size = 2) {
    DB_STREAM* s = nullptr;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = array_size;
    options.shapeptsbufsize = 4000;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    EXPECT_EQ(DB_stream_init(&s, &inst, &caller, &options), 0);
    others.push_back(s);
    return s;
  }
  // SELECT SHAPE FROM SCOTT.ROADS set up (its statement prepared when no kept one is
  // free) under a filter without a window, and executed: the feature table read in one
  // scan, with these (fid, shape) rows.
  int execute_shape_only(DB_STREAM* st, bool prepared, const std::vector<std::pair<const char*, std::string>>& rows,
                         bool fail_prepare = false) {
    static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
    static const VYRWCHAR* columns[1] = {u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 1;
    query.columns = columns;
    if (prepared) {
      script.expect("SELECT SHAPE FROM SCOTT.ROADS");
      script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    }
    EXPECT_EQ(DB_stream_init_query_layer(st, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    EXPECT_EQ(DB_stream_describe_sql(st, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    QO_FILTER& f = filters.emplace_back();
    f.filter_kind = QO_FILTER_KIND_SHAPE;
    f.shape = make("POLYGON ((0 0, 50 0, 50 50, 0 50, 0 0))");
    f.method = 2;
    f.truth = 1;
    EXPECT_EQ(DB_stream_set_spatial_constraints(st, 1, &f, nullptr, 0), 0);
    script.expect(
        "SELECT /*+ FULL (F_) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_, SCOTT.ROADS B_ "
        "WHERE F_.fid = B_.SHAPE");
    if (fail_prepare) {
      script.fail_prepare(1013, "ORA-01013: user requested cancel of current operation");
    } else {
      // A row's points: the points buffer over the stream's array size.
      const std::string points_define = "4 24/" + std::to_string(4000 / st->settings.maxarraysize);
      script.defines({"1 3/8", "2 3/4", "3 3/2", points_define, "5 1/36"});
      for (const auto& [fid, points] : rows) {
        script.row({fid, "5", "4", "", "AAAF"});
        script.row_bytes(3, points);
      }
    }
    return DB_stream_execute_query(st, 0, 0, nullptr, nullptr);
  }
  std::vector<int64_t> fetch_fids(DB_STREAM* st) {
    std::vector<int64_t> fids;
    for (int n = 0; n < 6; ++n) {
      COMPRESSED_FEATURE got{};
      got.coordref = ref;
      void* values[1] = {&got};
      int16_t ind[1] = {};
      const int rc = DB_stream_fetch_row(st, 0, values, ind, nullptr, nullptr);
      if (rc != 0) {
        EXPECT_EQ(rc, QO_NO_MORE_ROWS);
        MUB_comp_feature_free(&got);
        break;
      }
      fids.push_back(ind[0] == DB_IND_VALUE ? got.fid : 0);
      MUB_comp_feature_free(&got);
    }
    return fids;
  }
  OraFeatureEntry* holding(const DB_STREAM* st) {
    for (auto& e : inst.caches->feature_pool)
      if (e->holder == st) return e.get();
    return nullptr;
  }
  int32_t spix_held_by(const DB_STREAM* st) {
    int32_t n = 0;
    for (auto& e : inst.caches->spix_pool) n += e->holder == st ? 1 : 0;
    return n;
  }

  std::vector<DB_STREAM*> others;
  std::deque<QO_FILTER> filters;
};

// Two streams open at once fetch into two sets; after their close a third stream fetches
// into a set made before, and one of another array size has its arrays made anew.
TEST_F(OraPooledFeatureFetchTest, FeatureFetchesBorrowThePooledArraysAndGiveThemBackAtClose) {
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string inside = compressed("POLYGON ((30 30, 40 30, 40 40, 30 40, 30 30))");
  const std::string far = compressed("POLYGON ((80 80, 90 80, 90 90, 80 90, 80 80))");
  ASSERT_EQ(execute_shape_only(stream, true, {{"3", square}, {"5", far}, {"6", inside}}), 0);
  OraFeatureEntry* first = holding(stream);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->arrays, nullptr);
  EXPECT_EQ(stream->sql_text.features, first->arrays.get());
  EXPECT_EQ(spix_held_by(stream), 1);

  // A second stream, while the first still has rows to read, takes a set of its own (and
  // a statement of its own: the kept one is the first's).
  DB_STREAM* second = another_stream();
  ASSERT_EQ(execute_shape_only(second, true, {{"6", inside}, {"8", far}, {"9", square}}), 0);
  OraFeatureEntry* other = holding(second);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_NE(other->arrays.get(), first->arrays.get());
  EXPECT_EQ(fetch_fids(stream), (std::vector<int64_t>{3, 6}));
  EXPECT_EQ(fetch_fids(second), (std::vector<int64_t>{6, 9}));

  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(DB_stream_close(second, 1, 1), 0);
  EXPECT_EQ(first->holder, nullptr);
  EXPECT_EQ(other->holder, nullptr);
  EXPECT_EQ(stream->sql_text.features, nullptr);
  EXPECT_EQ(spix_held_by(stream) + spix_held_by(second), 0);
  ASSERT_NE(first->arrays, nullptr);  // kept for the next stream

  DB_STREAM* third = another_stream();
  const OraFeatureArrays* made = first->arrays.get();
  ASSERT_EQ(execute_shape_only(third, false, {{"4", inside}}), 0);
  EXPECT_EQ(holding(third), first);
  EXPECT_EQ(third->sql_text.features, made);
  EXPECT_EQ(fetch_fids(third), (std::vector<int64_t>{4}));
  EXPECT_EQ(DB_stream_close(third, 1, 1), 0);

  DB_STREAM* wider = another_stream(3);
  ASSERT_EQ(execute_shape_only(wider, false, {{"7", square}}), 0);
  ASSERT_EQ(holding(wider), first);
  EXPECT_EQ(first->arrays->sizes.rows, 3);
  EXPECT_EQ(fetch_fids(wider), (std::vector<int64_t>{7}));
  EXPECT_EQ(DB_stream_close(wider, 1, 1), 0);
  EXPECT_EQ(inst.caches->feature_pool.size(), 2u);
  EXPECT_EQ(script.faults(), "");
}

// A feature query that cannot be prepared gives the sets back at once; the stream's next
// query takes them again and reads its rows.
TEST_F(OraPooledFeatureFetchTest, AFeatureQueryThatCannotBePreparedGivesItsSetsBack) {
  EXPECT_EQ(execute_shape_only(stream, true, {}, true), QO_DB_IO_ERROR);
  EXPECT_EQ(holding(stream), nullptr);
  EXPECT_EQ(spix_held_by(stream), 0);
  EXPECT_EQ(stream->sql_text.features, nullptr);
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  script.reset();
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  ASSERT_EQ(execute_shape_only(stream, false, {{"3", square}}), 0);
  ASSERT_NE(holding(stream), nullptr);
  EXPECT_EQ(fetch_fids(stream), (std::vector<int64_t>{3}));
  EXPECT_EQ(script.faults(), "");
}

// The connection's caches freed under a stream still reading features: the stream
// forgets the arrays it borrowed, its next fetch fails, and its close frees nothing twice.
TEST_F(OraPooledFeatureFetchTest, FreeingTheCachesUnderAFeatureFetch) {
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  ASSERT_EQ(execute_shape_only(stream, true, {{"3", square}, {"4", square}, {"5", square}}), 0);
  ASSERT_NE(stream->sql_text.features, nullptr);
  db_cache_free(&inst);
  EXPECT_EQ(stream->sql_text.features, nullptr);
  COMPRESSED_FEATURE got{};
  void* values[1] = {&got};
  int16_t ind[1] = {};
  EXPECT_NE(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), 0);
  MUB_comp_feature_free(&got);
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  script.discard();
}

}  // namespace ora_spatial_search_test
