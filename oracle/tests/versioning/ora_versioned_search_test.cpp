// The spatial search of a binary layer read in a state, through the exports over the
// scripted Oracle client: the search statement reads the state's rows, both branches of
// the layer's derived table joined to the grid index's candidates of the window, with
// the lineage and the window's cells bound; each candidate is tested in memory as the
// plain search tests it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_object_names.h"
#include "logfile/ora_log.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_query_sql.h"
#include "xml/ora_xml_stream_io.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_stream.h"
#include "versioning/ora_versioned_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace ora_versioned_search_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr int32_t kBinary = 0x1000000;
constexpr int32_t kAreas = 0x10;

// The derived table of ROADS in the state, each branch led by `lead` (the grid join's
// candidates and match when given).
std::string derived(const std::string& columns_b, const std::string& columns_a, const std::string& lead = "",
                           const std::string& join_b = "", const std::string& join_a = "") {
  const std::string lineage =
      "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND "
      "l.lineage_id <= :source_state_id";
  return "(SELECT " + columns_b + " FROM " + lead + "SCOTT.ROADS b WHERE " + join_b +
         "b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM SCOTT.D12 WHERE DELETED_AT IN (" + lineage +
         ") AND VYR_STATE_ID = 0) UNION ALL SELECT " + columns_a + " FROM " + lead + "SCOTT.A12 a WHERE " + join_a +
         "(a.OBJECTID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM "
         "SCOTT.D12 WHERE DELETED_AT IN (" +
         lineage + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + lineage + ") ) V__12";
}
class OraVersionedSearchTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    unsetenv("VYRPRETTYSQL");
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    inst.versioned_table_sql = &db_query_versioned_table;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 2;
    options.shapeptsbufsize = 4000;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
    layer.layer_id = 7;
    layer.eflags = kBinary | kAreas;
    layer.privileges = QO_PRIV_SELECT;
    layer.gsize1 = 100;
    layer.coordref = ref;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    shape.coordref = ref;
    entry.registration_id = 12;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__12");
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entry.column_count = 2;
    entry.columns = entry_columns;
    select.filter_type = 2;
    select.state_id = 42;
    select.lineage_name = 7;
    select.table_count = 1;
    select.tables = &entry;
    select.layer_table_index = 0;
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
  std::string compressed(const char* wkt) {
    KxShape s = make(wkt);
    EXPECT_EQ(MUB_feature_compress(s, layer.eflags), 0);
    return std::string(reinterpret_cast<const char*>(s->data), size_t(s->data_size));
  }
  // SELECT ROADS.NAME, ROADS.SHAPE FROM SCOTT.ROADS in the state, set up and described.
  void query_roads(const std::string& sql = "", const VYRWCHAR* where = nullptr) {
    DB_QUERYINFO query{};
    query.where = where;
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    script.expect(
        (sql.empty() ? "SELECT V__12.NAME, V__12.SHAPE FROM " + derived("b.NAME,b.SHAPE", "a.NAME,a.SHAPE") : sql).c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    if (!query_rows.empty()) script.binds({":source_lineage_name 6/22=7", ":source_state_id 6/22=42"});
    for (const auto& r : query_rows) script.row(r);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    std::free(defs);
  }
  // One intersects filter on the square of the window.
  void filter_window(int64_t lo, int64_t hi, int32_t method = 2) {
    filter = QO_FILTER{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    const std::string a = std::to_string(lo), b = std::to_string(hi);
    const std::string wkt =
        "POLYGON ((" + a + " " + a + ", " + b + " " + a + ", " + b + " " + b + ", " + a + " " + b + ", " + a + " " + a + "))";
    filter.shape = make(wkt.c_str());
    filter.method = method;
    filter.truth = 1;
    const int64_t window[4] = {lo, lo, hi, hi};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
  }
  int next_row() {
    std::memset(name, 0, sizeof name);
    void* values[2] = {name, &shape};
    return DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
  }
  // The lineage of the state, then the window's cells on the one level (grid 100) and
  // its max x, max y, min x, min y.
  static std::vector<std::string> search_binds(int64_t state, int64_t cell, int64_t lo, int64_t hi) {
    const std::string c = std::to_string(cell), l = std::to_string(lo), h = std::to_string(hi);
    return {":source_lineage_name 6/22=7", ":source_state_id 6/22=" + std::to_string(state),
            ":1 6/24=" + c, ":2 6/24=" + c, ":3 6/24=" + c, ":4 6/24=" + c,
            ":5 6/24=" + h, ":6 6/24=" + h, ":7 6/24=" + l, ":8 6/24=" + l};
  }
  void search_row(const char* row_name, int64_t fid, const int64_t e[4], const std::string& points, int32_t npoints) {
    const std::string id = std::to_string(fid), n = std::to_string(npoints);
    const std::string env[4] = {std::to_string(e[0]), std::to_string(e[1]), std::to_string(e[2]), std::to_string(e[3])};
    const std::string rowid = "AAAF" + id;
    script.row({row_name, id.c_str(), env[0].c_str(), env[1].c_str(), env[2].c_str(), env[3].c_str(), id.c_str(),
                n.c_str(), "4", "", rowid.c_str()});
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
  std::vector<std::vector<const char*>> query_rows;  // the query's own rows in state 42, when it runs
  VYRWCHAR name[41] = {};
  int16_t indicators[2] = {};
  const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  const VYRWCHAR* columns[2] = {u"ROADS.NAME", u"ROADS.SHAPE"};
  const VYRWCHAR* entry_columns[2] = {u"NAME", u"SHAPE"};
  DB_STATE_SELECT_TABLE entry{};
  DB_STATE_SELECT select{};
};

// The grid candidates of the window on the one level, as both branches read them.
const char* const kCandidates =
    "(SELECT  /*+ INDEX(SP_ S7_IX1) */ DISTINCT sp_fid, eminx, eminy, emaxx, emaxy FROM SCOTT.S7 SP_  WHERE ((SP_.gx "
    ">= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4) OR (SP_.gx < 0 AND SP_.gy < 0)) AND SP_.eminx <= :5 "
    "AND SP_.eminy <= :6 AND SP_.emaxx >= :7 AND SP_.emaxy >= :8)S_, ";

std::string search_sql() {
  const std::string cand = kCandidates;
  return "SELECT  /*+  USE_NL(V__12)  INDEX(SHAPE F7_UK1) */ V__12.NAME, V__12.SHAPE,V__12.eminx,V__12.eminy,"
         "V__12.emaxx,V__12.emaxy ,SHAPE.fid,SHAPE.numofpts,SHAPE.entity,SHAPE.points,SHAPE.rowid  FROM " +
         derived(
             "/*+ LEADING */ b.NAME,b.SHAPE,S_.sp_fid,S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ",
             "/*+ LEADING */ a.NAME,a.SHAPE,S_.sp_fid,S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ", cand,
             "S_.SP_FID = b.SHAPE AND ", "S_.SP_FID = a.SHAPE AND ") +
         ", SCOTT.F7 SHAPE  WHERE V__12.SHAPE = SHAPE.fid";
}

// Every occurrence of `from` in `text` replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// The points-only layer's search: the candidates' upper corners, the deletes table read
// by its indexes.
std::string points_search_sql() {
  const std::string cand = replaced(kCandidates, "DISTINCT sp_fid, eminx, eminy, emaxx, emaxy", "DISTINCT sp_fid, emaxx, emaxy");
  const std::string view = derived("/*+ LEADING */ b.NAME,b.SHAPE,S_.sp_fid,S_.emaxx,S_.emaxy  ",
                                   "/*+ LEADING */ a.NAME,a.SHAPE,S_.sp_fid,S_.emaxx,S_.emaxy  ", cand,
                                   "S_.SP_FID = b.SHAPE AND ", "S_.SP_FID = a.SHAPE AND ");
  return "SELECT  /*+ INDEX(SP_ S7_IX1) */ V__12.NAME, V__12.SHAPE,V__12.sp_fid,V__12.emaxx,V__12.emaxy  FROM " +
         replaced(view, "/*+ HASH_AJ */", "/*+ HASH_AJ INDEX(SCOTT.D12 D12_IDX1) INDEX(SCOTT.D12 D12_PK) */") +
         " WHERE V__12.sp_fid = V__12.SHAPE";
}

// The envelope search's: every cell of a candidate numbered, the first one kept in each
// branch with its cell, the rows in cell order.
std::string cell_order_search_sql() {
  std::string sql = replaced(search_sql(), "DISTINCT sp_fid, eminx, eminy, emaxx, emaxy ",
                             " sp_fid, eminx, eminy, emaxx, emaxy, gx, gy, row_number()  over (partition by sp_fid "
                             "order by gx,gy) rn ");
  sql = replaced(sql, "S_.emaxy  FROM", "S_.emaxy  , S_.gx, S_.gy  FROM");
  sql = replaced(sql, "S_.SP_FID = b.SHAPE AND ", "S_.SP_FID = b.SHAPE AND S_.rn =1  AND ");
  sql = replaced(sql, "S_.SP_FID = a.SHAPE AND ", "S_.SP_FID = a.SHAPE AND S_.rn =1  AND ");
  return sql + " order by V__12.gx, V__12.gy ";
}

const std::vector<std::string> kSearchDefines = {"1 5/82", "2 3/4", "3 6/24", "4 6/24", "5 6/24", "6 6/24",
                                                 "7 3/8",  "8 3/4", "9 3/2",  "10 24/2000", "11 1/36"};

// The search in state 42: the state's rows joined to the window's candidates, the square
// inside the filter handed out with its shape, the triangle dropped by the shape test and
// the far row by the envelope test. The window then moves and the server moves the
// stream to state 43: the same text, bound anew.
TEST_F(OraVersionedSearchTest, StateRowsSearchedThroughTheGridJoinAndBoundAnew) {
  query_roads();
  filter_window(0, 50);
  script.expect(search_sql().c_str());
  script.binds(search_binds(42, 0, 0, 50));
  script.defines(kSearchDefines);
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  const int64_t e_square[4] = {10, 10, 20, 20}, e_triangle[4] = {40, 40, 100, 100}, e_far[4] = {200, 200, 210, 210};
  search_row("Triangle", 5, e_triangle, triangle, 4);
  search_row("Far", 9, e_far, std::string(30, 'x'), 5);
  search_row("Square", 3, e_square, square, 5);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(indicators[1], DB_IND_VALUE);
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(handed_out(), square);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");

  // The window 100..150 lies in cell 1; state 43 is on the same lineage.
  filter_window(100, 150);
  select.state_id = 43;
  script.expect(search_sql().c_str());
  script.binds(search_binds(43, 1, 100, 150));
  script.defines(kSearchDefines);
  const std::string moved = compressed("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))");
  const int64_t e_moved[4] = {110, 110, 120, 120};
  search_row("Moved", 8, e_moved, moved, 5);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Moved");
  EXPECT_EQ(shape.fid, 8);
  EXPECT_EQ(handed_out(), moved);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// The roads' XML searches: an XPath result in a document table and one held in a log
// file, on two XML columns of the roads.
int32_t state_road_xml_searches(DB_STREAM* s, const DB_QUERYINFO*, int32_t* found) {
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

// A state's read of a log file's rows, and one with XML searches, searched through the
// grid join: the log file's rows and the document tables stand beside the state's rows
// as in the query's own statement, their conditions on the state's alias behind the
// join's (the log file's data id bound ahead of the lineage and the cells). The square
// comes with its shape; the triangle, whose envelope meets the window, does not.
TEST_F(OraVersionedSearchTest, LogFileAndXmlQueriesInAStateSearchTheGridJoinWithTheirTables) {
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
  const std::string logged =
      "(SELECT DISTINCT vyr_row_id FROM SCOTT.VYR_LOGFILE_DATA WHERE SCOTT.VYR_LOGFILE_DATA.logfile_data_id = "
      ":lf_data_id ) LF_, ";
  struct Case {
    const char* what;
    const DB_LOGFILE_INFO* log;
    bool xml;
    std::string before, own_after, search_after;  // around the state's rows in the FROM lists
    std::string conditions;
    std::vector<std::string> binds;  // ahead of the lineage's
  } cases[] = {
      {"log file", &log, false, logged, "", "", " AND (LF_.vyr_row_id = V__12.SHAPE)", {":lf_data_id 3/4=3"}},
      {"XML searches", nullptr, true, "", ", SCOTT.vyr_xml_doc3, SCOTT.VYR_LOGFILE_DATA XLF_4",
       ",SCOTT.vyr_xml_doc3,SCOTT.VYR_LOGFILE_DATA XLF_4",
       " AND SCOTT.vyr_xml_doc3.VYR_XML_ID = V__12.BODY AND SCOTT.vyr_xml_doc3.xml_doc IS NOT NULL AND "
       "V__12.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = 77 )",
       {}},
  };
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  const int64_t e_square[4] = {10, 10, 20, 20}, e_triangle[4] = {40, 40, 100, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.xml_query_init = c.xml ? &state_road_xml_searches : nullptr;
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    query.xml_log_count = c.xml ? 1 : 0;  // the hook above stands for the searches
    script.expect(("SELECT V__12.NAME, V__12.SHAPE FROM " + c.before + derived("b.NAME,b.SHAPE", "a.NAME,a.SHAPE") +
                   c.own_after + " WHERE " + c.conditions.substr(5))
                      .c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, c.log, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    filter_window(0, 50);
    std::string sql = search_sql();
    sql = replaced(sql, "F7_UK1) */ V__12.NAME, V__12.SHAPE,V__12.eminx,V__12.eminy,V__12.emaxx,V__12.emaxy ,SHAPE.fid,"
                        "SHAPE.numofpts,SHAPE.entity,SHAPE.points,SHAPE.rowid  FROM ",
                   "F7_UK1) */ V__12.NAME, V__12.SHAPE,V__12.eminx,V__12.eminy,V__12.emaxx,V__12.emaxy ,SHAPE.fid,"
                   "SHAPE.numofpts,SHAPE.entity,SHAPE.points,SHAPE.rowid  FROM " + c.before);
    sql = replaced(sql, ", SCOTT.F7 SHAPE  WHERE", ", SCOTT.F7 SHAPE " + c.search_after + " WHERE");
    script.expect((sql + c.conditions).c_str());
    std::vector<std::string> binds = c.binds;
    for (const std::string& b : search_binds(42, 0, 0, 50)) binds.push_back(b);
    script.binds(binds);
    script.defines(kSearchDefines);
    search_row("Triangle", 5, e_triangle, triangle, 4);
    search_row("Square", 3, e_square, square, 5);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
    ASSERT_EQ(next_row(), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
    EXPECT_EQ(shape.fid, 3);
    EXPECT_EQ(handed_out(), square);
    EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
}

// A state's read of the roads joined to their towns is searched through the grid join
// with the join in place of the table list: the state's rows joined to the candidates on
// the left, the towns on the right, the ON condition on the state's alias.
TEST_F(OraVersionedSearchTest, AJoinedQueryInAStateSearchesTheGridJoinWithItsJoin) {
  const VYRWCHAR* joined[2] = {u"SCOTT.ROADS", u"SCOTT.TOWNS"};
  const DB_QUERY_JOIN join{DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS", DB_JOIN_INNER, nullptr,
                           u"ON ROADS.NAME = TOWNS.ROAD_NAME", DB_JOIN_ITEM_TABLE, u"SCOTT.TOWNS"};
  DB_QUERYINFO query{};
  query.table_count = 2;
  query.tables = joined;
  query.column_count = 2;
  query.columns = columns;
  query.join_count = 1;
  query.joins = &join;
  script.expect(("SELECT V__12.NAME, V__12.SHAPE FROM " + derived("b.NAME,b.SHAPE", "a.NAME,a.SHAPE") +
                 " INNER JOIN SCOTT.TOWNS ON V__12.NAME = TOWNS.ROAD_NAME")
                    .c_str());
  script.column("NAME", SQLT_CHR, 40);
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  filter_window(0, 50);
  script.expect(replaced(search_sql(), ") V__12, SCOTT.F7 SHAPE",
                         ") V__12 INNER JOIN  SCOTT.TOWNS ON V__12.NAME = TOWNS.ROAD_NAME, SCOTT.F7 SHAPE")
                    .c_str());
  script.binds(search_binds(42, 0, 0, 50));
  script.defines(kSearchDefines);
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  const int64_t e_square[4] = {10, 10, 20, 20}, e_triangle[4] = {40, 40, 100, 100};
  search_row("Triangle", 5, e_triangle, triangle, 4);
  search_row("Square", 3, e_square, square, 5);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
  ASSERT_EQ(next_row(), 0) << script.faults();
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(handed_out(), square);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A layer of points only: the state's rows carry the index row's feature id and point
// (the candidates' upper corner), no feature table is read, and the row outside the
// filter is dropped.
TEST_F(OraVersionedSearchTest, PointsOnlyLayerReadsItsPointsThroughTheJoin) {
  layer.eflags = kBinary | 0x2;  // points
  query_roads();
  filter_window(0, 50);
  script.expect(points_search_sql().c_str());
  script.binds(search_binds(42, 0, 0, 50));
  script.defines({"1 5/82", "2 3/4", "3 3/8", "4 6/24", "5 6/24"});
  script.row({"Well", "3", "3", "25", "30"});
  script.row({"Outside", "4", "4", "70", "30"});
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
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

// An envelope search (method 1) reads every cell of a feature: the branches keep each
// feature's first cell and hand its cell along, and the search orders by it.
TEST_F(OraVersionedSearchTest, EnvelopeSearchOrdersByTheCellsTheBranchesCarry) {
  query_roads();
  filter_window(0, 50, 1);
  script.expect(cell_order_search_sql().c_str());
  script.binds(search_binds(42, 0, 0, 50));
  script.defines(kSearchDefines);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// The adds table missing at the search's execution: the fetch answers -37 with
// Oracle's code, the stream closes, and the next search in the state runs.
TEST_F(OraVersionedSearchTest, FailedSearchLeavesTheStreamClosableAndSearchable) {
  query_roads();
  filter_window(0, 50);
  script.expect(search_sql().c_str());
  script.binds(search_binds(42, 0, 0, 50));
  script.fail(942, "ORA-00942: table or view does not exist");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(next_row(), QO_TABLE_NOEXIST);
  EXPECT_EQ(stream->common.xerr.dbms_code, 942);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(DB_stream_close(stream, 0, 0), 0);
  EXPECT_EQ(stream->sql_text.search == nullptr || !stream->sql_text.search->active, true);

  // The stream set up again: the search prepared anew, its binds whole.
  stream->common.layer = nullptr;
  query_roads();
  filter_window(0, 50);
  script.expect(search_sql().c_str());
  script.binds(search_binds(42, 0, 0, 50));
  script.defines(kSearchDefines);
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const int64_t e_square[4] = {10, 10, 20, 20};
  search_row("Square", 3, e_square, square, 5);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(handed_out(), square);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// A read whose kind has no grid join (an insert source) is not searched: the query's own
// statement runs in the state and its rows are tested in memory, each row's feature from
// the feature table by the batch's id list.
TEST_F(OraVersionedSearchTest, KindWithoutTheGridJoinTestsTheQuerysOwnRows) {
  select.filter_type = 4;
  query_rows = {{"Triangle", "5"}, {"Square", "3"}};
  const std::string lineage =
      "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND "
      "l.lineage_id <= :source_state_id";
  query_roads("SELECT V__12.NAME, V__12.SHAPE FROM (SELECT /*+  */ b.NAME,b.SHAPE /* Wendal NORMAL_FILTER_INSERT */ "
              "FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM SCOTT.D12 WHERE DELETED_AT IN (" + lineage +
              ")) d, SCOTT.ROADS b  WHERE  b.OBJECTID = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL UNION ALL "
              "SELECT a.NAME,a.SHAPE FROM  SCOTT.A12 a  WHERE  (a.OBJECTID,a.VYR_STATE_ID ) NOT IN (SELECT /*+ HASH_AJ */ "
              "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM SCOTT.D12 WHERE DELETED_AT IN (" + lineage +
              ")) AND a.VYR_STATE_ID IN (" + lineage + ") ) V__12");
  filter_window(0, 50);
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
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  ASSERT_EQ(next_row(), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(shape.fid, 3);
  EXPECT_EQ(handed_out(), square);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// The client's condition names the layer's table; in a state it names the derived
// table's alias, in the query's own statement and behind the search's join alike.
TEST_F(OraVersionedSearchTest, ClientConditionNamesTheStatesRows) {
  query_roads("SELECT V__12.NAME, V__12.SHAPE FROM " + derived("b.NAME,b.SHAPE", "a.NAME,a.SHAPE") +
                  " WHERE (V__12.NAME <> 'x')",
              u"SCOTT.ROADS.NAME <> 'x'");
  filter_window(0, 50);
  script.expect((search_sql() + " AND (V__12.NAME <> 'x')").c_str());
  script.binds(search_binds(42, 0, 0, 50));
  script.defines(kSearchDefines);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// A query in the state whose rows do not hold the shape takes the id list: the layer's
// rows in the state joined to the window's candidates and to the feature table give the
// ids (kind 3, the lineage and cells bound), each list's shapes are tested, and the
// query's own statement in the state, restricted to the ids that pass, gives the rows.
TEST_F(OraVersionedSearchTest, StateRowsWithoutTheShapeComeByTheIdList) {
  const VYRWCHAR* name_only[1] = {u"ROADS.NAME"};
  inst.keyset_table = db_make_keyset_table_name(&inst, u"SCOTT");
  const DB_KEYSET_RESTRICTION keyset{12, u"KEY_ID", u"SCOTT.ROADS", u"ROADS.CODE"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = name_only;
  query.keyset = &keyset;
  const VYRWCHAR* state_columns[3] = {u"NAME", u"SHAPE", u"CODE"};
  entry.column_count = 3;
  entry.columns = state_columns;
  const std::string view = derived("b.NAME,b.SHAPE,b.CODE", "a.NAME,a.SHAPE,a.CODE");
  const std::string ks = "(SELECT DISTINCT KEY_ID FROM " + vyr::core::utf16_to_utf8(db_make_keyset_table_name(&inst, nullptr)) +
                         " WHERE keyset_id = :keyset_id) KS,";
  script.expect(("SELECT V__12.NAME FROM " + ks + view + " WHERE (KS.KEY_ID = V__12.CODE)").c_str());
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 1);
  std::free(defs);
  filter_window(0, 50);
  std::string search = replaced(search_sql(), "V__12.NAME, V__12.SHAPE,", "");
  search = replaced(search, "b.NAME,b.SHAPE,S_", "b.NAME,b.SHAPE,b.CODE,S_");
  search = replaced(search, "a.NAME,a.SHAPE,S_", "a.NAME,a.SHAPE,a.CODE,S_");
  search = replaced(search, "WHERE V__12.SHAPE = SHAPE.fid", "WHERE SHAPE.fid = V__12.sp_fid");
  script.expect(search.c_str());
  script.binds(search_binds(42, 0, 0, 50));
  script.defines({"1 6/24", "2 6/24", "3 6/24", "4 6/24", "5 3/8", "6 3/4", "7 3/2", "8 24/2000", "9 1/36"});
  script.iterations(2);
  const std::string square = compressed("POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))");
  const std::string triangle = compressed("POLYGON ((40 100, 100 100, 100 40, 40 100))");
  const int64_t e_square[4] = {10, 10, 20, 20}, e_triangle[4] = {40, 40, 100, 100};
  for (const auto& [fid, e, points] : {std::tuple{5, e_triangle, &triangle}, std::tuple{3, e_square, &square}}) {
    const std::string id = std::to_string(fid);
    const std::string env[4] = {std::to_string(e[0]), std::to_string(e[1]), std::to_string(e[2]), std::to_string(e[3])};
    const std::string rowid = "AAAF" + id;
    script.row({env[0].c_str(), env[1].c_str(), env[2].c_str(), env[3].c_str(), id.c_str(), "5", "4", "", rowid.c_str()});
    script.row_bytes(7, *points);
  }
  // The state's rows answer the re-query by the bound ids, with what each execution bound.
  const std::string requery = "SELECT /*+ INDEX(ROADS A7_IX1) */ V__12.NAME, V__12.SHAPE FROM " + ks + view +
                              " WHERE (KS.KEY_ID = V__12.CODE) and V__12.SHAPE in ( :fid0, :fid1)";
  std::vector<std::string> bound;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != requery) return false;
        *columns = {"NAME VARCHAR2(40)", "SHAPE NUMBER(38)"};
        return true;
      },
      [&](vyr::oci::ScriptedCall& call) {
        bound.push_back(call.value(":source_state_id") + " " + call.value(":keyset_id") + " " + call.value(":fid0") +
                        " " + call.value(":fid1"));
        for (const auto& [row_name, fid] : {std::pair{"Square", "3"}, std::pair{"Triangle", "5"}})
          if (fid == call.value(":fid0") || fid == call.value(":fid1")) call.rows.push_back({row_name, fid});
      });
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0);
  std::memset(name, 0, sizeof name);
  void* values[1] = {name};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(bound, std::vector<std::string>{"42 12 3 0"});
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_versioned_search_test
