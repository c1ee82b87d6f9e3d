// Layer queries of an ST_Geometry layer through the exports over the scripted Oracle
// client: the shape column a placeholder with the value's points, counts and envelope
// behind the client's columns; each row hands out the shape as stored (its points inline
// with the row, read again by the row's id when they did not fit, its envelope and id
// from the row), NULL and empty values as NULL shapes, failed or short reads as -51, and
// a box filter tested on the shapes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "xml/ora_xml_query_sql.h"
#include "xml/ora_xml_stream_io.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_query_info.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_search_sql.h"
#include "stream/ora_stgeom_read.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "versioning/ora_versioned_query.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_stgeom_query_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr int32_t kSt = 0x4000000 | 0x10 | 0x4;  // areas and lines
constexpr const char* kReread = "SELECT a.SHAPE.points FROM SCOTT.ROADS a WHERE OBJECTID = :row_id";
constexpr const char* kQuery =
    "SELECT NAME, 0, ROADS.SHAPE.points, ROADS.SHAPE.numpts, ROADS.SHAPE.entity, ROADS.SHAPE.minx, "
    "ROADS.SHAPE.miny, ROADS.SHAPE.maxx, ROADS.SHAPE.maxy, ROADS.OBJECTID FROM SCOTT.ROADS ROADS";

// ROADS is registered, keyed by OBJECTID.
int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"SCOTT.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 3;
  out->object_flags = DB_REG_LAYER | DB_REG_ROWID_COLUMN;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

class OraStgeomQueryTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    inst.st_owner = u"VYR";
    inst.st_release_read = 1;
    inst.common.hooks.registration_by_name_hook = registration;
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 2;
    options.shapeptsbufsize = 4000;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    // Plane = system / 10 + 100: the envelope is converted, not copied.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 100, 100, 10, 0, 1, 0, 1), 0);
    layer.layer_id = 7;
    layer.eflags = kSt;
    layer.privileges = QO_PRIV_SELECT;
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
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A shape's stored points (its transfer form) and envelope in plane units.
  std::string stored(const char* wkt, double env[4]) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
    EXPECT_EQ(MUB_feature_compress(s, layer.eflags), 0);
    made.push_back(s);
    const int64_t sys[4] = {s->minx, s->miny, s->maxx, s->maxy};
    EXPECT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
    return std::string(reinterpret_cast<const char*>(s->data), size_t(s->data_size));
  }
  // A search shape, its envelope made; freed with the fixture's shapes.
  void search_box(const char* wkt, KxShape* box) {
    ASSERT_EQ(KxShapeCreate(ref, box), 0);
    made.push_back(*box);
    int32_t kind = -1;
    ASSERT_EQ(KxShapeFromText(0, wkt, &kind, *box), 0) << wkt;
    ASSERT_EQ(KxsNvelop(*box), 0);
  }
  // A filter keeping the rows whose shapes the search shape's area meets.
  static QO_FILTER box_filter(KxShape box) {
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = box;
    filter.method = 2;
    filter.truth = 1;
    return filter;
  }
  static std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
  }
  // A value fetched whole; its locator's points only where a row's are read through it.
  static std::string value(const char* entity, const char* numpts, const double* env, const std::string& points) {
    std::string v = std::string("VYR.ST_GEOMETRY(") + entity + ", " + numpts;
    for (int k = 0; k < 4; ++k) v += ", " + num(env[k]);
    v += ", NULL, NULL, -1, -1, 0, 0, 300001, '";
    for (unsigned char c : points) {
      char b[3];
      std::snprintf(b, sizeof b, "%02X", c);
      v += b;
    }
    return v + "')";
  }
  // A row: name, the placeholder, points (as bytes), numpts, entity, envelope, row id.
  void row(const char* name, const std::string& points, const char* numpts, const char* entity, const double* env,
           const char* id) {
    const std::string e[4] = {env ? num(env[0]) : "", env ? num(env[1]) : "", env ? num(env[2]) : "",
                              env ? num(env[3]) : ""};
    script.row({name, "0", points.empty() ? nullptr : "", numpts, entity, env ? e[0].c_str() : nullptr,
                env ? e[1].c_str() : nullptr, env ? e[2].c_str() : nullptr, env ? e[3].c_str() : nullptr, id});
    if (!points.empty()) script.row_bytes(2, points);
  }
  // SELECT NAME, SHAPE FROM SCOTT.ROADS of a registered table keyed by OBJECTID.
  void query_roads() {
    static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    script.expect(kQuery);
    script.column("NAME", SQLT_CHR, 40);
    script.column("0", SQLT_NUM, 22, 38, 0);
    script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
    script.column("SHAPE.NUMPTS", SQLT_NUM, 22, 38, 0);
    script.column("SHAPE.ENTITY", SQLT_NUM, 22, 38, 0);
    for (const char* c : {"SHAPE.MINX", "SHAPE.MINY", "SHAPE.MAXX", "SHAPE.MAXY"}) script.column(c, SQLT_NUM, 22);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    if (!defines.empty()) script.defines(defines);
    for (const auto& r : rows) r();
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);  // the placeholder hands out shapes
    std::free(defs);
  }
  // A row's points read again by its id, answered with `points` (none: no row).
  void reread(const char* id, const std::string* points) {
    script.expect("SELECT a.SHAPE.points FROM SCOTT.ROADS a WHERE OBJECTID = :row_id");
    script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
    script.binds({std::string(":row_id 3/8=") + id});
    if (!points) return;
    script.row({""});
    script.row_bytes(0, *points);
  }
  // The layer's read-again statement answered by the bound OBJECTID: the points `answers`
  // gives for it (null: ORA-1031), no row for one it lacks. The statement is made once a
  // query, so its executions share one expectation.
  void rereads(std::map<std::string, const std::string*> answers) {
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          if (sql != kReread) return false;
          columns->push_back("SHAPE.POINTS BLOB");
          return true;
        },
        [answers](vyr::oci::ScriptedCall& call) {
          const auto found = answers.find(call.value(":row_id"));
          if (found == answers.end()) return;
          if (!found->second) {
            call.error = 1031;
            call.error_message = "ORA-01031: insufficient privileges";
            return;
          }
          call.rows.push_back({*found->second});
        });
  }
  // How often the read-again statement was prepared, and the binds of its executions.
  int reread_prepares() const {
    int n = 0;
    std::istringstream lines(script.statements());
    for (std::string line; std::getline(lines, line);) n += line == kReread;
    return n;
  }
  std::vector<std::string> reread_binds() const {
    std::vector<std::string> binds;
    std::istringstream lines(script.params_log());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(":row_id ", 0) == 0) binds.push_back(line);
    return binds;
  }
  int next_row(int32_t* result = nullptr) {
    std::memset(name, 0, sizeof name);
    void* values[2] = {name, &shape};
    return DB_stream_fetch_row(stream, 0, values, indicators, result, nullptr);
  }
  std::string handed_out() const {
    return std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size));
  }

  DB_STREAM* stream = nullptr;
  QO_LAYER layer{};
  KxCoordRef* ref = nullptr;
  COMPRESSED_FEATURE shape{};
  std::vector<KxShape> made;
  std::vector<std::function<void()>> rows;
  std::vector<std::string> defines;  // the query's, when pinned
  VYRWCHAR name[41] = {};
  int16_t indicators[2] = {};
};

// Shapes come out exactly as stored, with the row's id and the value's envelope; a NULL
// value, one with every attribute NULL and an empty one (entity 16, no points) are NULL
// shapes, while entity 257 without points still reads its points.
TEST_F(OraStgeomQueryTest, ShapesAsStoredAndNullOrEmptyValues) {
  double sq[4], ln[4], big[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  const std::string line = stored("LINESTRING (101 102, 150 160, 190 101)", ln);
  std::string zigzag = "LINESTRING (100 100";
  for (int k = 1; k <= 25000; ++k)
    zigzag += ", " + std::to_string(100 + k) + " " + std::to_string(k % 2 ? 1100 : 100);
  zigzag += ")";
  const std::string large = stored(zigzag.c_str(), big);
  const std::string large_entity = std::to_string(made.back()->entity);
  ASSERT_GT(large.size(), 60000u);  // read in more than one piece
  const double zero[4] = {0, 0, 0, 0};
  rows = {[&] { row("Square", square, "5", "8", sq, "11"); },
          [&] { row("Null", "", nullptr, nullptr, nullptr, "12"); },
          [&] { row("Empty", "", "0", "16", zero, "13"); },
          [&] { row("Line", line, "3", "4", ln, "14"); },
          [&] { row("Zigzag", large, "25001", large_entity.c_str(), big, "15"); }};
  query_roads();
  reread("15", &large);  // longer than a row's 2,000 bytes inline
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  struct Want {
    const char* name;
    const std::string* points;
    int64_t fid;
    const double* env;
    int32_t numpts;
  } want[] = {{"Square", &square, 11, sq, 5}, {"Null", nullptr, 0, nullptr, 0}, {"Empty", nullptr, 0, nullptr, 0},
              {"Line", &line, 14, ln, 3},     {"Zigzag", &large, 15, big, 25001}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(next_row(), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), w.name);
    if (!w.points) {
      EXPECT_EQ(indicators[1], DB_IND_NULL);
      continue;
    }
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape.fid, w.fid);
    EXPECT_EQ(shape.numofpts, w.numpts);
    EXPECT_EQ(handed_out(), *w.points);
    double env[4];
    const int64_t sys[4] = {shape.minx, shape.miny, shape.maxx, shape.maxy};
    ASSERT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(env[k], w.env[k]) << k;
  }
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// "*" over a registered layer fetches the values whole: the shape from the object and
// its points, the id from the row's OBJECTID, a NULL value as a NULL shape.
TEST_F(OraStgeomQueryTest, AStarQueryReadsTheValuesWhole) {
  double sq[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  std::string hex;
  for (unsigned char c : square) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", c);
    hex += b;
  }
  std::string value = "VYR.ST_GEOMETRY(8, 5";
  for (double e : sq) value += ", " + num(e);
  value += ", NULL, NULL, -1, -1, 100, 40, 300001, '" + hex + "')";
  static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  static const VYRWCHAR* columns[1] = {u"*"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  script.expect("SELECT ROADS.* FROM SCOTT.ROADS ROADS");
  script.column("NAME", SQLT_CHR, 40);
  script.column("SHAPE", SQLT_NTY, 0);
  script.column_object("ST_GEOMETRY", "VYR");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.row({"Square", value.c_str(), "11"});
  script.row({"Null", nullptr, "12"});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  DB_REGINFO reg{};
  ASSERT_EQ(registration(nullptr, u"SCOTT.ROADS", &reg), 0);
  ASSERT_EQ(DB_stream_describe_sql(stream, &reg, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  std::memset(name, 0, sizeof name);
  int32_t id = 0;
  int16_t ind[3] = {};
  void* values[3] = {name, &shape, &id};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), 0) << script.faults();
  EXPECT_EQ(ind[1], DB_IND_VALUE);
  EXPECT_EQ(handed_out(), square);
  EXPECT_EQ(shape.fid, 11);
  EXPECT_EQ(shape.numofpts, 5);
  double env[4];
  const int64_t sys[4] = {shape.minx, shape.miny, shape.maxx, shape.maxy};
  ASSERT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(env[k], sq[k]) << k;
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(ind[1], DB_IND_NULL);
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// Points that arrive short of what their header says, inline and again when read by the
// row's id, are refused (-51), never handed out as a wrong shape.
TEST_F(OraStgeomQueryTest, ShortPointsAreRefused) {
  double sq[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  rows = {[&] { row("Short", square.substr(0, square.size() - 3), "5", "8", sq, "11"); }};
  query_roads();
  const std::string still_short = square.substr(0, square.size() - 3);
  reread("11", &still_short);  // read again, and short again
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(next_row(), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Cannot read LOB of (" + std::to_string(square.size()) + ") Bytes"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// The attribute layout defines the points inline as LONG RAW, a row's 2,000 bytes, and
// the counts and envelope as integers and doubles; the rows' BLOBs answer nothing, so a
// read through a locator fails. Complete inline points are copied; NULL points make a
// NULL shape; points cut to the row's share, or shorter than their header says, are read
// again whole by the row's OBJECTID; a read again that fails is -51 with the DBMS error.
TEST_F(OraStgeomQueryTest, TheAttributeLayoutFetchesThePointsInline) {
  double sq[4], big[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  std::string zigzag = "LINESTRING (100 100";
  for (int k = 1; k <= 800; ++k) zigzag += ", " + std::to_string(100 + k) + " " + std::to_string(k % 2 ? 1100 : 100);
  zigzag += ")";
  const std::string large = stored(zigzag.c_str(), big);
  const std::string large_entity = std::to_string(made.back()->entity);
  ASSERT_GT(large.size(), 2000u);
  rows = {[&] { row("Inline", square, "5", "8", sq, "11"); },
          [&] { row("No points", "", "5", "8", sq, "12"); },
          [&] { row("Cut", large, "801", large_entity.c_str(), big, "13"); },
          [&] { row("Short", square.substr(0, square.size() - 3), "5", "8", sq, "14"); },
          [&] { row("Lost", large, "801", large_entity.c_str(), big, "15"); }};
  defines = {"1 5/82", "2 3/4", "3 24/2000", "4 3/4", "5 3/2", "6 4/8", "7 4/8", "8 4/8", "9 4/8", "10 3/4"};
  query_roads();
  rereads({{"13", &large}, {"14", &square}, {"15", nullptr}});
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  struct Want {
    const char* name;
    const std::string* points;
    int64_t fid;
    const double* env;
  } want[] = {{"Inline", &square, 11, sq}, {"No points", nullptr, 0, nullptr}, {"Cut", &large, 13, big},
              {"Short", &square, 14, sq}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(next_row(), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), w.name);
    if (!w.points) {
      EXPECT_EQ(indicators[1], DB_IND_NULL);
      continue;
    }
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape.fid, w.fid);
    EXPECT_EQ(handed_out(), *w.points);
    double env[4];
    const int64_t sys[4] = {shape.minx, shape.miny, shape.maxx, shape.maxy};
    ASSERT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(env[k], w.env[k]) << k;
  }
  EXPECT_EQ(next_row(), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1031);
  EXPECT_NE(log_text().find("db_copy_feature_row Error fetching POINTS buffer (15/-51)"), std::string::npos)
      << log_text();
  // The three rows of one table share one read-again statement, rebound for each.
  EXPECT_EQ(reread_prepares(), 1) << script.statements();
  EXPECT_EQ(reread_binds(), (std::vector<std::string>{":row_id 3/8=13", ":row_id 3/8=14", ":row_id 3/8=15"}));
  EXPECT_EQ(script.faults(), "");
}

// Points cut to the row's share whose read again fails, finds no row or finds the row
// without points are -51, never a NULL or a cut shape.
TEST_F(OraStgeomQueryTest, AReadAgainThatFindsNoPointsFails) {
  double big[4];
  std::string zigzag = "LINESTRING (100 100";
  for (int k = 1; k <= 800; ++k) zigzag += ", " + std::to_string(100 + k) + " " + std::to_string(k % 2 ? 1100 : 100);
  zigzag += ")";
  const std::string large = stored(zigzag.c_str(), big);
  const std::string entity = std::to_string(made.back()->entity);
  ASSERT_GT(large.size(), 2000u);
  const std::string none;
  struct Case {
    const char* what;
    int error;                  // the read's ORA- code, 0 none
    const std::string* points;  // its row's points: none, or empty for NULL
    int32_t dbms_code;         // the stream's DBMS error afterwards (1403: no row)
  } cases[] = {{"read fails", 1031, nullptr, 1031}, {"no row", 0, nullptr, 1403}, {"NULL points", 0, &none, 0}};
  rows = {[&] { row("Cut", large, "801", entity.c_str(), big, "13"); }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    query_roads();
    script.expect("SELECT a.SHAPE.points FROM SCOTT.ROADS a WHERE OBJECTID = :row_id");
    script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
    script.binds({":row_id 3/8=13"});
    if (c.error) script.fail(c.error, "ORA-01031: insufficient privileges");
    if (c.points) script.row({nullptr});
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(next_row(), QO_DB_IO_ERROR);
    EXPECT_EQ(stream->common.xerr.dbms_code, c.dbms_code);
    EXPECT_NE(log_text().find("db_copy_feature_row Error fetching POINTS buffer (13/-51)"), std::string::npos);
    EXPECT_EQ(script.faults(), "");
  }
}

// A box filter on an ST_Geometry layer lets the DBMS select the rows whose envelopes meet
// the window (ST_EnvIntersects, the window bound in the layer's plane); the rows it
// answers are tested on their shapes still: the square inside the box comes out, the
// line the search answers anyway does not. Without filters the query's own text runs.
TEST_F(OraStgeomQueryTest, ABoxFilterTestedOnTheShapes) {
  double sq[4], ln[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  const std::string line = stored("LINESTRING (300 300, 350 360)", ln);
  rows = {[&] { row("Line", line, "2", "4", ln, "14"); }, [&] { row("Square", square, "5", "8", sq, "11"); }};
  query_roads();
  KxShape box = nullptr;
  ASSERT_NO_FATAL_FAILURE(search_box("POLYGON ((100 100, 200 100, 200 200, 100 200, 100 100))", &box));
  QO_FILTER filter = box_filter(box);
  const int64_t window[4] = {box->minx, box->miny, box->maxx, box->maxy};
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
  script.expect((std::string(kQuery) + " WHERE VYR.ST_EnvIntersects(ROADS.SHAPE,:1,:2,:3,:4) = 1 ").c_str());
  script.column("NAME", SQLT_CHR, 40);
  script.column("0", SQLT_NUM, 22, 38, 0);
  script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
  for (const char* c : {"SHAPE.NUMPTS", "SHAPE.ENTITY", "SHAPE.MINX", "SHAPE.MINY", "SHAPE.MAXX", "SHAPE.MAXY"})
    script.column(c, SQLT_NUM, 22);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.binds({":1 4/8=100", ":2 4/8=100", ":3 4/8=200", ":4 4/8=200"});
  row("Line", line, "2", "4", ln, "14");
  row("Square", square, "5", "8", sq, "11");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  ASSERT_EQ(next_row(), 0) << script.faults();
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(shape.fid, 11);
  EXPECT_EQ(handed_out(), square);
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  // The filters cleared: the query's own statement again, every row.
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 0, nullptr, nullptr, 0), 0);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  ASSERT_EQ(next_row(), 0) << script.faults();
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Line");
  ASSERT_EQ(next_row(), 0) << script.faults();
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The roads' XML searches: an XPath result in a document table and one held in a log
// file, on two XML columns of the roads.
int32_t st_road_xml_searches(DB_STREAM* s, const DB_QUERYINFO*, int32_t* found) {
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

// The layer's own log file SCOTT.PICKED on the roads, its data id 3.
DB_LOGFILE_INFO picked_log(int32_t layer_id) {
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"SCOTT.PICKED");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"SCOTT.ROADS");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  log.flags = 0x4;  // the layer's own log file
  log.layer_id = layer_id;
  log.data_id = 3;
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return log;
}

// State 42 of lineage 7 over the roads (registration 3), read as V__3.
struct RoadsStateRead {
  RoadsStateRead() {
    static const VYRWCHAR* entry_columns[3] = {u"NAME", u"SHAPE", u"OBJECTID"};
    entry.registration_id = 3;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__3");
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entry.column_count = 3;
    entry.columns = entry_columns;
    select.filter_type = 2;
    select.state_id = 42;
    select.lineage_name = 7;
    select.table_count = 1;
    select.tables = &entry;
  }
  RoadsStateRead(const RoadsStateRead&) = delete;
  RoadsStateRead& operator=(const RoadsStateRead&) = delete;
  DB_STATE_SELECT_TABLE entry{};
  DB_STATE_SELECT select{};
};

// A branch's select list of the state's rows: the state's columns, the value's attributes
// and the branch's rowid.
std::string branch_list(const char* a, const char* state) {
  std::string list = std::string(a) + ".NAME," + state + " st_SHAPE$," + a + ".OBJECTID";
  for (const char* n : {"points", "numpts", "entity", "minx", "miny", "maxx", "maxy", "minz", "maxz", "minm", "maxm"})
    list += std::string(",") + a + ".SHAPE." + n + " as st_" + n;
  return list + "," + a + ".SHAPE.area as st_area$," + a + ".SHAPE.len as st_len$," + a + ".rowid as st_rowid";
}

// The state's rows without a filter: the base table less its deletes and the adds of the
// state's lineage.
std::string state_rows() {
  const std::string source = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = "
                             ":source_lineage_name AND l.lineage_id <= :source_state_id";
  return "(SELECT " + branch_list("b", "1") +
         " FROM SCOTT.ROADS b WHERE b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM SCOTT.D3 WHERE "
         "DELETED_AT IN (" +
         source + ") AND VYR_STATE_ID = 0) UNION ALL SELECT " + branch_list("a", "2") +
         " FROM SCOTT.A3 a WHERE (a.OBJECTID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,"
         "VYR_STATE_ID  FROM SCOTT.D3 WHERE DELETED_AT IN (" +
         source + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + source + ") ) V__3";
}

// A box filter on a log file's rows, on rows with XML searches and on the roads joined to
// their towns: one search, the log file's rows, the document tables or the join beside
// the layer's table as in the query's own statement, the type library's envelope test
// ahead of their conditions (the log file's data id bound ahead of the box). The rows
// answered are tested on their shapes: the line is dropped.
TEST_F(OraStgeomQueryTest, ALogFileXmlOrJoinedQueryIsOneSearchWithItsTables) {
  inst.log_data_table = &db_make_logfile_data_table_name;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_stream_close = &db_xml_stream_close;
  const DB_LOGFILE_INFO log = picked_log(layer.layer_id);
  const DB_QUERY_JOIN join{DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS", DB_JOIN_INNER, nullptr, u"ON ROADS.TOWN = TOWNS.ID",
                           DB_JOIN_ITEM_TABLE, u"SCOTT.TOWNS"};
  const std::string logged_rows =
      "(SELECT DISTINCT vyr_row_id FROM SCOTT.VYR_LOGFILE_DATA WHERE SCOTT.VYR_LOGFILE_DATA.logfile_data_id = "
      ":lf_data_id ) LF_, ";
  const std::string items = std::string(kQuery).substr(0, std::string(kQuery).find(" FROM ") + 6);
  struct Case {
    const char* what;
    const DB_LOGFILE_INFO* log;
    bool xml;
    const DB_QUERY_JOIN* join;
    std::string own_from, search_from;  // the query's own FROM list, the search's
    std::string conditions;             // the query's own, behind the client's
    std::vector<std::string> binds;     // ahead of the box's
  } cases[] = {
      {"log file", &log, false, nullptr, logged_rows + "SCOTT.ROADS ROADS", logged_rows + "SCOTT.ROADS ROADS",
       " AND (LF_.vyr_row_id = ROADS.OBJECTID)", {":lf_data_id 3/4=3"}},
      {"XML searches", nullptr, true, nullptr, "SCOTT.ROADS ROADS, SCOTT.vyr_xml_doc3, SCOTT.VYR_LOGFILE_DATA XLF_4",
       "SCOTT.ROADS ROADS,SCOTT.vyr_xml_doc3,SCOTT.VYR_LOGFILE_DATA XLF_4",
       " AND SCOTT.vyr_xml_doc3.VYR_XML_ID = ROADS.BODY AND SCOTT.vyr_xml_doc3.xml_doc IS NOT NULL AND "
       "ROADS.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = 77 )",
       {}},
      {"join", nullptr, false, &join, "SCOTT.ROADS ROADS INNER JOIN SCOTT.TOWNS ON ROADS.TOWN = TOWNS.ID",
       " SCOTT.ROADS ROADS INNER JOIN SCOTT.TOWNS ON ROADS.TOWN = TOWNS.ID", "", {}},
  };
  double sq[4], ln[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  const std::string line = stored("LINESTRING (300 300, 350 360)", ln);
  KxShape box = nullptr;
  ASSERT_NO_FATAL_FAILURE(search_box("POLYGON ((100 100, 200 100, 200 200, 100 200, 100 100))", &box));
  const auto described = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("0", SQLT_NUM, 22, 38, 0);
    script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
    for (const char* c : {"SHAPE.NUMPTS", "SHAPE.ENTITY", "SHAPE.MINX", "SHAPE.MINY", "SHAPE.MAXX", "SHAPE.MAXY"})
      script.column(c, SQLT_NUM, 22);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.xml_query_init = c.xml ? &st_road_xml_searches : nullptr;
    static const VYRWCHAR* tables[2] = {u"SCOTT.ROADS", u"SCOTT.TOWNS"};
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = c.join ? 2 : 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = u"NAME <> 'x'";
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    query.xml_log_count = c.xml ? 1 : 0;  // the hook above stands for the searches
    script.expect((items + c.own_from + " WHERE (NAME <> 'x')" + c.conditions).c_str());
    described();
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, c.log, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    std::free(defs);
    QO_FILTER filter = box_filter(box);
    const int64_t window[4] = {box->minx, box->miny, box->maxx, box->maxy};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
    script.expect((items + c.search_from + " WHERE VYR.ST_EnvIntersects(ROADS.SHAPE,:1,:2,:3,:4) = 1  AND (NAME <> 'x')" +
                   c.conditions)
                      .c_str());
    described();
    std::vector<std::string> binds = c.binds;
    for (const char* b : {":1 4/8=100", ":2 4/8=100", ":3 4/8=200", ":4 4/8=200"}) binds.push_back(b);
    script.binds(binds);
    row("Line", line, "2", "4", ln, "14");
    row("Square", square, "5", "8", sq, "11");
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(next_row(), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
    EXPECT_EQ(shape.fid, 11);
    EXPECT_EQ(handed_out(), square);
    EXPECT_EQ(next_row(), QO_NO_MORE_ROWS) << "the line fails the filter";
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  inst.xml_query_init = nullptr;
}

// A box filter on the roads under the client's alias, alone or joined to their towns
// under aliases: the search reads the layer's table by the name the query's items and the
// client's texts use, its envelope test on that name. The line is dropped in memory.
TEST_F(OraStgeomQueryTest, AQueryUnderTheClientsAliasIsSearchedUnderIt) {
  const DB_QUERY_JOIN aliased{DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS r", DB_JOIN_INNER, nullptr, u"ON r.TOWN = t.ID",
                              DB_JOIN_ITEM_TABLE, u"SCOTT.TOWNS t"};
  static const VYRWCHAR* alone[1] = {u"SCOTT.ROADS r"};
  static const VYRWCHAR* with_aliases[2] = {u"SCOTT.ROADS r", u"SCOTT.TOWNS t"};
  struct Case {
    const char* what;
    const VYRWCHAR* const* tables;
    int32_t table_count;
    const DB_QUERY_JOIN* join;
    std::string own, search;
  } cases[] = {
      {"one table", alone, 1, nullptr, "SELECT NAME, 0, r.SHAPE.points, r.SHAPE.numpts, r.SHAPE.entity, r.SHAPE.minx, r.SHAPE.miny, r.SHAPE.maxx, "
       "r.SHAPE.maxy, r.OBJECTID FROM SCOTT.ROADS r WHERE (r.NAME <> 'x')", "SELECT NAME, 0, r.SHAPE.points, r.SHAPE.numpts, r.SHAPE.entity, r.SHAPE.minx, r.SHAPE.miny, r.SHAPE.maxx, "
       "r.SHAPE.maxy, r.OBJECTID FROM SCOTT.ROADS r WHERE VYR.ST_EnvIntersects(r.SHAPE,:1,:2,:3,:4) = 1  AND "
       "(r.NAME <> 'x')"},
      {"joined", with_aliases, 2, &aliased, "SELECT NAME, 0, r.SHAPE.points, r.SHAPE.numpts, r.SHAPE.entity, r.SHAPE.minx, r.SHAPE.miny, r.SHAPE.maxx, "
       "r.SHAPE.maxy, r.OBJECTID FROM SCOTT.ROADS r INNER JOIN SCOTT.TOWNS t ON r.TOWN = t.ID WHERE (r.NAME <> 'x')", "SELECT NAME, 0, r.SHAPE.points, r.SHAPE.numpts, r.SHAPE.entity, r.SHAPE.minx, r.SHAPE.miny, r.SHAPE.maxx, "
       "r.SHAPE.maxy, r.OBJECTID FROM  SCOTT.ROADS r INNER JOIN SCOTT.TOWNS t ON r.TOWN = t.ID WHERE "
       "VYR.ST_EnvIntersects(r.SHAPE,:1,:2,:3,:4) = 1  AND (r.NAME <> 'x')"},
  };
  double sq[4], ln[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  const std::string line = stored("LINESTRING (300 300, 350 360)", ln);
  KxShape box = nullptr;
  ASSERT_NO_FATAL_FAILURE(search_box("POLYGON ((100 100, 200 100, 200 200, 100 200, 100 100))", &box));
  const auto described = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("0", SQLT_NUM, 22, 38, 0);
    script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
    for (const char* c : {"SHAPE.NUMPTS", "SHAPE.ENTITY", "SHAPE.MINX", "SHAPE.MINY", "SHAPE.MAXX", "SHAPE.MAXY"})
      script.column(c, SQLT_NUM, 22);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = c.table_count;
    query.tables = c.tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = u"r.NAME <> 'x'";
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    script.expect(c.own.c_str());
    described();
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    std::free(defs);
    QO_FILTER filter = box_filter(box);
    const int64_t window[4] = {box->minx, box->miny, box->maxx, box->maxy};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
    script.expect(c.search.c_str());
    described();
    script.binds({":1 4/8=100", ":2 4/8=100", ":3 4/8=200", ":4 4/8=200"});
    row("Line", line, "2", "4", ln, "14");
    row("Square", square, "5", "8", sq, "11");
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(next_row(), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
    EXPECT_EQ(shape.fid, 11);
    EXPECT_EQ(handed_out(), square);
    EXPECT_EQ(next_row(), QO_NO_MORE_ROWS) << "the line fails the filter";
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
}

// The roads read in state 42 of lineage 7 with a box filter: one search, the query's
// items over the state's derived table of ROADS whose base branch takes the window by
// the type library's envelope test on :1 .. :4, its adds branch on :5 .. :8, each
// reading the state's lineage through bound subqueries (every row of the state was read
// before). The rows answered are tested on their shapes: the line is dropped.
TEST_F(OraStgeomQueryTest, ABoxFilterInAStateSearchesEachBranchOfTheLayersTable) {
  inst.versioned_table_sql = &db_query_versioned_table;
  inst.log_data_table = &db_make_logfile_data_table_name;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_stream_close = &db_xml_stream_close;
  double sq[4], ln[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  const std::string line = stored("LINESTRING (300 300, 350 360)", ln);
  static const VYRWCHAR* tables[2] = {u"SCOTT.ROADS", u"SCOTT.TOWNS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  static const VYRWCHAR* aliased[1] = {u"SCOTT.ROADS r"};
  RoadsStateRead state;
  DB_STATE_SELECT& select = state.select;
  const DB_LOGFILE_INFO log = picked_log(layer.layer_id);
  const DB_QUERY_JOIN towns{DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS", DB_JOIN_INNER, nullptr,
                            u"ON ROADS.NAME = TOWNS.ROAD_NAME", DB_JOIN_ITEM_TABLE, u"SCOTT.TOWNS"};
  const std::string logged_rows =
      "(SELECT DISTINCT vyr_row_id FROM SCOTT.VYR_LOGFILE_DATA WHERE SCOTT.VYR_LOGFILE_DATA.logfile_data_id = "
      ":lf_data_id ) LF_, ";
  struct Case {
    const char* what;
    const DB_LOGFILE_INFO* log;
    bool xml;
    const DB_QUERY_JOIN* join;
    // Around the state's rows in the query's own FROM list and the search's, and the
    // query's conditions.
    std::string before, own_after, search_after, where;
    std::vector<std::string> binds;  // ahead of the box's
    const VYRWCHAR* const* tables = nullptr;  // the roads, and the towns when joined
    const VYRWCHAR* client_where = nullptr;
  } cases[] = {
      {"plain", nullptr, false, nullptr, "", "", "", "", {}},
      {"log file", &log, false, nullptr, logged_rows, "", "", " WHERE (LF_.vyr_row_id = V__3.OBJECTID)",
       {":lf_data_id 3/4=3"}},
      {"XML searches", nullptr, true, nullptr, "", ", SCOTT.vyr_xml_doc3, SCOTT.VYR_LOGFILE_DATA XLF_4",
       ",SCOTT.vyr_xml_doc3,SCOTT.VYR_LOGFILE_DATA XLF_4",
       " WHERE SCOTT.vyr_xml_doc3.VYR_XML_ID = V__3.BODY AND SCOTT.vyr_xml_doc3.xml_doc IS NOT NULL AND "
       "V__3.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = 77 )",
       {}},
      {"joined", nullptr, false, &towns, "", " INNER JOIN SCOTT.TOWNS ON V__3.NAME = TOWNS.ROAD_NAME",
       " INNER JOIN  SCOTT.TOWNS ON V__3.NAME = TOWNS.ROAD_NAME", "", {}},
      // The derived table takes the place of the client's alias in its texts.
      {"under the client's alias", nullptr, false, nullptr, "", "", "", " WHERE (V__3.NAME <> 'x')", {}, aliased,
       u"r.NAME <> 'x'"},
  };
  const auto described = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("0", SQLT_NUM, 22, 38, 0);
    script.column("ST_POINTS", SQLT_BLOB, 4000);
    script.column("ST_NUMPTS", SQLT_NUM, 22, 38, 0);
    script.column("ST_ENTITY", SQLT_NUM, 22, 38, 0);
    for (const char* c : {"ST_MINX", "ST_MINY", "ST_MAXX", "ST_MAXY"}) script.column(c, SQLT_NUM, 22);
    script.column("ST_ROWID", SQLT_CHR, 18);
    script.column("ST_SHAPE$", SQLT_NUM, 22, 38, 0);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  };
  const std::string items =
      "SELECT NAME, 0, V__3.st_points, V__3.st_numpts, V__3.st_entity, V__3.st_minx, V__3.st_miny, "
      "V__3.st_maxx, V__3.st_maxy, V__3.st_rowid, V__3.st_SHAPE$, V__3.OBJECTID FROM ";
  const auto lineage = [](const char* k) {
    return std::string("SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name") + k +
           " AND l.lineage_id <= :state_id" + k;
  };
  KxShape box = nullptr;
  ASSERT_NO_FATAL_FAILURE(search_box("POLYGON ((100 100, 200 100, 200 200, 100 200, 100 100))", &box));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.xml_query_init = c.xml ? &st_road_xml_searches : nullptr;
    DB_QUERYINFO query{};
    query.table_count = c.join ? 2 : 1;
    query.tables = c.tables ? c.tables : tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = c.client_where;
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    query.xml_log_count = c.xml ? 1 : 0;  // the hook above stands for the searches
    script.expect((items + c.before + state_rows() + c.own_after + c.where).c_str());
    described();
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, c.log, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    std::free(defs);
    QO_FILTER filter = box_filter(box);
    const int64_t window[4] = {box->minx, box->miny, box->maxx, box->maxy};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
    script.expect((items + c.before + "(SELECT " + branch_list("b", "1") +
                   " FROM SCOTT.ROADS b WHERE VYR.ST_EnvIntersects(b.SHAPE,:1,:2,:3,:4) = 1  AND b.OBJECTID NOT "
                   "IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM SCOTT.D3 WHERE DELETED_AT IN (" +
                   lineage("1") + ") AND VYR_STATE_ID = 0) UNION ALL SELECT " + branch_list("a", "2") +
                   " FROM SCOTT.A3 a,VYR.state_lineages SL WHERE VYR.ST_EnvIntersects(a.SHAPE,:5,:6,:7,:8) = 1  AND "
                   "(a.OBJECTID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID, VYR_STATE_ID FROM "
                   "SCOTT.D3 WHERE DELETED_AT IN (" +
                   lineage("2") +
                   ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = :lineage_name3 "
                   "AND SL.lineage_id <= :state_id3) V__3" +
                   c.search_after + c.where)
                      .c_str());
    described();
    // The box in the layer's plane for each branch, every lineage pair the state's.
    std::vector<std::string> binds = c.binds;
    for (const char* b : {":1 4/8=100", ":2 4/8=100", ":3 4/8=200", ":4 4/8=200", ":5 4/8=100", ":6 4/8=100",
                          ":7 4/8=200", ":8 4/8=200"})
      binds.push_back(b);
    for (const char* k : {"1", "2", "3"}) {
      binds.push_back(std::string(":state_id") + k + " 6/22=42");
      binds.push_back(std::string(":lineage_name") + k + " 6/22=7");
    }
    script.binds(binds);
    // A state's row also carries its ROWID and its branch (1 the base table).
    const auto state_row = [&](const char* n, const std::string& p, const char* numpts, const char* entity,
                               const double* env, const char* rowid, const char* id) {
      const std::string e[4] = {num(env[0]), num(env[1]), num(env[2]), num(env[3])};
      script.row({n, "0", "", numpts, entity, e[0].c_str(), e[1].c_str(), e[2].c_str(), e[3].c_str(), rowid, "1", id});
      script.row_bytes(2, p);
    };
    state_row("Line", line, "2", "4", ln, "AAAR3sAAEAAAACXAAA", "14");
    state_row("Square", square, "5", "8", sq, "AAAR3sAAEAAAACXAAB", "11");
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
    ASSERT_EQ(next_row(), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), "Square");
    EXPECT_EQ(shape.fid, 11);
    EXPECT_EQ(handed_out(), square);
    EXPECT_EQ(next_row(), QO_NO_MORE_ROWS) << "the line fails the filter";
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  inst.xml_query_init = nullptr;
}

// The ST_Geometry search's text: the query's select list over its tables (the layer's
// aliased by its table name), the type library's envelope test on the alias first, then
// the client's condition; with an envelope-ordered filter the test orders the rows and
// the client's order is not written. A log file's rows and the document tables are read
// beside the layer's table, joins stand for the tables.
TEST(OraStgeomSearchSql, TheEnvelopeFilterLeadsTheClientsCondition) {
  QO_LAYER l{};
  l.eflags = 0x4000000;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  const std::string head = "SELECT NAME, ROADS.SHAPE.points FROM ";
  const std::string filter = " WHERE VYR.ST_EnvIntersects(ROADS.SHAPE,:1,:2,:3,:4) = 1 ";
  const std::string ordered = " WHERE VYR.ST_EnvIntersects(ROADS.SHAPE,:1,:2,:3,:4,'OrderByGrid') = 1 ";
  const OraQueryJoin join{DB_JOIN_ITEM_TABLE, u"GIS.ROADS", DB_JOIN_INNER, u"", u"ON ROADS.TOWN = TOWNS.ID",
                          DB_JOIN_ITEM_TABLE, u"GIS.TOWNS"};
  struct Case {
    const char* what;
    std::u16string where, order;
    bool envelope_order;
    std::vector<std::u16string> tables;
    std::u16string logfile;
    std::vector<OraSearchXmlTables> xml;
    bool joined;
    std::string sql;
  } cases[] = {
      {"plain", u"", u"", false, {u"GIS.ROADS"}, u"", {}, false, head + "GIS.ROADS ROADS" + filter},
      {"condition and order", u"WHERE (NAME = 'A1')", u"ORDER BY NAME", false, {u"GIS.ROADS"}, u"", {}, false,
       head + "GIS.ROADS ROADS" + filter + " AND (NAME = 'A1') ORDER BY NAME"},
      {"cell order", u"WHERE (NAME = 'A1')", u"ORDER BY NAME", true, {u"GIS.ROADS"}, u"", {}, false,
       head + "GIS.ROADS ROADS" + ordered + " AND (NAME = 'A1')"},
      {"other tables", u"", u"", false, {u"GIS.ROADS", u"TOWNS", u"ROADS", u"GIS.ROADSIDE"}, u"", {}, false,
       head + "GIS.ROADS ROADS,TOWNS ,GIS.ROADSIDE " + filter},
      {"log file and documents", u"WHERE (LF_.vyr_row_id = ROADS.OBJECTID)", u"", false, {u"GIS.ROADS"},
       u"(SELECT DISTINCT vyr_row_id FROM GIS.LOGS WHERE logfile_data_id = :lf_data_id ) LF_, ",
       {OraSearchXmlTables{{u"GIS.vyr_xml_doc3"}, false}}, false,
       head + "(SELECT DISTINCT vyr_row_id FROM GIS.LOGS WHERE logfile_data_id = :lf_data_id ) LF_, "
              "GIS.ROADS ROADS,GIS.vyr_xml_doc3" + filter + " AND (LF_.vyr_row_id = ROADS.OBJECTID)"},
      {"join", u"", u"", false, {u"GIS.ROADS", u"GIS.TOWNS"}, u"", {}, true,
       head + " GIS.ROADS ROADS INNER JOIN GIS.TOWNS ON ROADS.TOWN = TOWNS.ID" + filter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OraSearchQuery q;
    q.layer = &l;
    q.storage = l.eflags;
    q.type_owner = u"VYR";
    q.select_text = u"SELECT NAME, ROADS.SHAPE.points";
    q.where_text = c.where;
    q.order_by_text = c.order;
    q.envelope_order = c.envelope_order;
    q.tables = c.tables;
    q.logfile_subquery = c.logfile;
    q.xml_tables = c.xml;
    if (c.joined) q.joins = {join};
    std::u16string sql;
    int32_t markers = -1;
    ASSERT_EQ(db_spatial_search_build_sql(q, &sql, &markers), 0);
    EXPECT_EQ(markers, 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(sql), c.sql);
  }
}

// A plain query's ST_Geometry search shape, bound by the next prepare in the filter
// text's placeholders: the envelope methods its plane envelope alone, the relations the
// constructor's thirteen values and the shape's own points in a temporary BLOB as :st14.
// The execute clears the mark; the BLOB lives until the close.
TEST_F(OraStgeomQueryTest, ASearchShapeIsBoundInTheFilterTextsPlaceholders) {
  KxShape square = nullptr;
  double env[4];
  const std::string points = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", env);
  square = made.back();
  const std::string hex = [&] {
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char c : points) h += digits[c >> 4], h += digits[c & 15];
    return h;
  }();
  const std::string values = ":st1 3/2=8; :st2 3/4=5; :st3 4/8=110; :st4 4/8=110; :st5 4/8=120; :st6 4/8=120; :st7 4/8=<null>; "
                             ":st8 4/8=<null>; :st9 4/8=<null>; :st10 4/8=<null>; :st11 4/8=100; :st12 4/8=40; "
                             ":st13 3/4=4326; :st14 113/8=x'" + hex + "'";
  struct Case {
    int32_t method;
    const char* matrix;
    std::string text;  // the filter text on SCOTT.ROADS.SHAPE
    std::string binds;
    int32_t bind_count;
  } cases[] = {
      {1, "", "VYR.st_envintersects(SCOTT.ROADS.SHAPE, :minx, :miny, :maxx, :maxy ) = 1",
       ":minx 4/8=110; :miny 4/8=110; :maxx 4/8=120; :maxy 4/8=120", 4},
      {2, "",
       "VYR.st_intersects(SCOTT.ROADS.SHAPE,VYR.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,"
       ":st12,:st13,:st14)) = 1",
       values, 14},
      {7, "",
       "VYR.st_contains(VYR.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14),"
       "SCOTT.ROADS.SHAPE) = 1",
       values, 14},
      {8, "T*F**F***",
       "VYR.st_relate(SCOTT.ROADS.SHAPE,VYR.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,"
       ":st12,:st13,:st14),'T*F**F***') = 1",
       values, 14},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    VYRWCHAR filter[1024] = {};
    ASSERT_EQ(DB_connection_get_spatial_filter_sql(&inst, u"SCOTT.ROADS.SHAPE", 3, k.method,
                                                   vyr::core::widen(k.matrix).c_str(), filter),
              0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(filter), k.text);
    const std::string sql = "SELECT OBJECTID FROM SCOTT.ROADS WHERE " + k.text;
    ASSERT_EQ(DB_stream_set_spatial_filter_shape(stream, 3, k.method, 4326, 0, 0, 0, env, env, square), 0);
    ASSERT_NE(stream->common.layer, nullptr);
    EXPECT_EQ(stream->common.layer->layer_id, -1);
    EXPECT_EQ(stream->common.layer->eflags, 0x4400080);
    script.expect(sql.c_str());
    script.binds({k.binds});
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
    ASSERT_EQ(DB_stream_prepare_sql(stream, vyr::core::widen(sql).c_str(), 0), 0) << script.faults();
    EXPECT_EQ(stream->fetch.query[0].bind_count, k.bind_count);
    EXPECT_EQ(script.temporary_lobs_live(), k.bind_count == 14 ? 1 : 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    int32_t id = 0;
    int16_t ind = 0;
    void* out[1] = {&id};
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, out, &ind, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    // A prepare after the execute binds no search shape.
    EXPECT_EQ(db_stream_filter_shape_bind_count(stream), 0);
    DB_stream_close(stream, 1, 1);
    EXPECT_EQ(script.temporary_lobs_live(), 0) << "the points' BLOB outlives the stream";
  }
}

// A search shape the statement has no placeholder for fails the prepare with -51 and
// the DBMS error in the stream, logged; a method that names no relation is refused.
TEST_F(OraStgeomQueryTest, ASearchShapeWithoutItsPlaceholdersFailsThePrepare) {
  double env[4];
  stored("LINESTRING (101 102, 150 160)", env);
  KxShape line = made.back();
  EXPECT_EQ(DB_stream_set_spatial_filter_shape(stream, 3, 9, 4326, 0, 0, 0, env, env, line), QO_INVALID_PARAM_VALUE);
  const char* sql = "SELECT OBJECTID FROM SCOTT.ROADS WHERE VYR.st_envintersects(SHAPE, :minx, :miny, :maxx, :maxy ) = 1";
  ASSERT_EQ(DB_stream_set_spatial_filter_shape(stream, 3, 2, 4326, 0, 0, 0, env, env, line), 0);
  script.expect(sql);
  EXPECT_EQ(DB_stream_prepare_sql(stream, vyr::core::widen(sql).c_str(), 0), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1036);
  EXPECT_NE(log_text().find("db_stgeom_bind_ql_filter_columns Bind Error (1036)"), std::string::npos) << log_text();
}

// A filtered query that does not select the shape is prepared again with the search's
// columns behind the client's: the registration's row-id column, the value whole and its
// points inline. Each row's shape is read into the stream's own record and tested there
// (points cut to the row's share read again through the value's locator), and only the
// rows that pass come out, without a shape column of the client's.
TEST_F(OraStgeomQueryTest, FiltersOnAQueryWithoutTheShapeTestTheShapeItsRequeryReads) {
  double sq[4], ln[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  const std::string line = stored("LINESTRING (300 300, 350 360)", ln);
  static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  static const VYRWCHAR* columns[1] = {u"NAME"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  script.expect("SELECT NAME FROM SCOTT.ROADS ROADS");
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  ASSERT_EQ(count, 1);
  KxShape box = nullptr;
  ASSERT_NO_FATAL_FAILURE(search_box("POLYGON ((100 100, 200 100, 200 200, 100 200, 100 100))", &box));
  QO_FILTER filter = box_filter(box);
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, nullptr, 0), 0);
  // Many points inside the box: more than a row's 2,000 bytes inline.
  std::string zigzag = "LINESTRING (101 110";
  for (int k = 1; k <= 800; ++k) zigzag += ", " + num(101 + k * 0.1) + " " + std::to_string(k % 2 ? 190 : 110);
  zigzag += ")";
  double zz[4];
  const std::string large = stored(zigzag.c_str(), zz);
  const std::string large_entity = std::to_string(made.back()->entity);
  ASSERT_GT(large.size(), 2000u);
  // The row id first, then the value and its points, which come inline.
  script.expect("SELECT NAME,ROADS.OBJECTID,ROADS.SHAPE,ROADS.SHAPE.POINTS  FROM SCOTT.ROADS ROADS");
  script.column("NAME", SQLT_CHR, 40);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("SHAPE", SQLT_NTY, 0);
  script.column_object("ST_GEOMETRY", "VYR");
  script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
  script.defines({"1 5/82", "2 3/4", "3 108/0", "4 24/2000"});
  const std::string line_value = value("4", "2", ln, ""), square_value = value("8", "5", sq, "");
  const std::string large_value = value(large_entity.c_str(), "801", zz, large);
  script.row({"Line", "14", line_value.c_str(), ""});
  script.row_bytes(3, line);
  script.row({"Nowhere", "13", nullptr, nullptr});
  script.row({"Zigzag", "12", large_value.c_str(), ""});
  script.row_bytes(3, large);
  script.row({"Square", "11", square_value.c_str(), ""});
  script.row_bytes(3, square);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  VYRWCHAR got[41] = {};
  int16_t ind[1] = {};
  int32_t result = 0;
  void* values[1] = {got};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, &result, nullptr), 0) << script.faults();
  EXPECT_EQ(vyr::core::utf16_to_utf8(got), "Zigzag") << "the line lies outside, a row without a shape fails";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->sql_text.search->hidden.data),
                        size_t(stream->sql_text.search->hidden.data_size)),
            large)
      << "cut inline, read again whole through the value's locator";
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, &result, nullptr), 0) << script.faults();
  EXPECT_EQ(vyr::core::utf16_to_utf8(got), "Square");
  EXPECT_EQ(stream->sql_text.fetch->last_id, 11) << "the row's id is the appended row-id column's";
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, ind, &result, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The same re-query in a state reads the derived table's items: the points inline as
// LONG RAW with the counts and envelope, then the row's ROWID and branch; complete points
// are copied, NULL points make no shape, and points cut to the row's share are read
// again whole by the ROWID in the table the branch names, never through a locator.
TEST_F(OraStgeomQueryTest, AStatesRequeryReadsThePointsInline) {
  inst.versioned_table_sql = &db_query_versioned_table;
  double sq[4], big[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  std::string zigzag = "LINESTRING (100 100";
  for (int k = 1; k <= 800; ++k) zigzag += ", " + std::to_string(100 + k) + " " + std::to_string(k % 2 ? 1100 : 100);
  zigzag += ")";
  const std::string large = stored(zigzag.c_str(), big);
  const std::string large_entity = std::to_string(made.back()->entity);
  ASSERT_GT(large.size(), 2000u);
  static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  static const VYRWCHAR* columns[1] = {u"NAME"};
  RoadsStateRead state;
  DB_STATE_SELECT& select = state.select;
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  const std::string from = " FROM " + state_rows();
  script.expect(("SELECT NAME" + from).c_str());
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
  std::free(defs);
  KxShape box = nullptr;
  ASSERT_NO_FATAL_FAILURE(search_box("POLYGON ((100 100, 1200 100, 1200 1200, 100 1200, 100 100))", &box));
  QO_FILTER filter = box_filter(box);
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, nullptr, 0), 0);
  script.expect(("SELECT NAME, V__3.OBJECTID, V__3.st_points, V__3.st_numpts, V__3.st_entity, V__3.st_minx, "
                 "V__3.st_miny, V__3.st_maxx, V__3.st_maxy, V__3.st_rowid, V__3.st_SHAPE$" +
                 from)
                    .c_str());
  script.column("NAME", SQLT_CHR, 40);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("ST_POINTS", SQLT_BLOB, 4000);
  for (const char* c : {"ST_NUMPTS", "ST_ENTITY", "ST_MINX", "ST_MINY", "ST_MAXX", "ST_MAXY"})
    script.column(c, SQLT_NUM, 22);
  script.column("ST_ROWID", SQLT_CHR, 18);
  script.column("ST_SHAPE$", SQLT_NUM, 22, 38, 0);
  // The points inline, a row's 2,000 bytes; the ROWID as 36 bytes of text.
  script.defines({"1 5/82", "2 3/4", "3 24/2000", "4 3/4", "5 3/2", "6 4/8", "7 4/8", "8 4/8", "9 4/8", "10 1/36",
                  "11 3/4"});
  script.binds({":source_lineage_name 6/22=7; :source_state_id 6/22=42"});
  const auto state_row = [&](const char* n, const char* id, const std::string& p, const char* numpts,
                             const char* entity, const double* env, const char* rowid, const char* branch) {
    const std::string e[4] = {num(env[0]), num(env[1]), num(env[2]), num(env[3])};
    script.row({n, id, p.empty() ? nullptr : "", numpts, entity, e[0].c_str(), e[1].c_str(), e[2].c_str(),
                e[3].c_str(), rowid, branch});
    if (!p.empty()) script.row_bytes(2, p);
  };
  state_row("Square", "11", square, "5", "8", sq, "AAAR3sAAEAAAACXAAB", "1");
  state_row("No points", "12", "", "5", "8", sq, "AAAR3sAAEAAAACXAAC", "1");
  state_row("Zigzag", "13", large, "801", large_entity.c_str(), big, "AAAR3sAAEAAAACYAAA", "2");
  // The cut one again, from the adds table its branch names.
  script.expect("SELECT a.SHAPE.points FROM SCOTT.A3 a WHERE rowid = :row_id");
  script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
  script.binds({":row_id 1/36=AAAR3sAAEAAAACYAAA"});
  script.row({""});
  script.row_bytes(0, large);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
  VYRWCHAR got[41] = {};
  int16_t ind[1] = {};
  int32_t result = 0;
  void* values[1] = {got};
  for (const char* want : {"Square", "Zigzag"}) {
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, &result, nullptr), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(got), want) << "a row without points fails the filter";
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->sql_text.search->hidden.data),
                        size_t(stream->sql_text.search->hidden.data_size)),
            large);
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, ind, &result, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A spatial search's ST columns behind a select list of two columns: with the client's
// shape, the registration's row id when the fetch has none (the column and row id first
// for fetch kind 3), then the points; without it, the value and its points with the row
// id first, or last when the query lists tables (their prefix then). A table without a
// registered row id gets none; each group leads with a comma when asked.
TEST_F(OraStgeomQueryTest, TheSearchsColumnsAndWhereTheyGo) {
  struct Case {
    const char* what;
    int16_t shape_column;  // the client's, -1 none
    int32_t rowid_column;  // the fetch's, -1 none
    int32_t fetch_kind;
    bool tables, comma_first;
    const char16_t* table;
    std::string text;
    int32_t rowid, shape, points;
    bool added;
  } cases[] = {
      {"the client's shape, no row id", 1, -1, 5, false, true, u"ROADS", ",ROADS.OBJECTID ,ROADS.SHAPE.POINTS ", 2, 1,
       3, true},
      {"the client's shape and row id", 1, 0, 5, false, true, u"ROADS", ",ROADS.SHAPE.POINTS ", 0, 1, 2, false},
      {"fetch kind 3", 1, -1, 3, false, true, u"ROADS", ",ROADS.SHAPE,ROADS.OBJECTID ,ROADS.SHAPE.POINTS ", 3, 1, 4,
       true},
      {"no shape, no tables", -1, -1, 5, false, true, u"ROADS", ",ROADS.OBJECTID,ROADS.SHAPE,ROADS.SHAPE.POINTS ", 2,
       3, 4, true},
      {"no shape, tables", -1, -1, 5, true, true, u"ROADS", ",R.SHAPE,R.SHAPE.POINTS,R.OBJECTID ", 4, 2, 3, true},
      {"no shape, tables, row id known", -1, 1, 5, true, true, u"ROADS", ",R.SHAPE,R.SHAPE.POINTS ", 1, 2, 3, false},
      {"no leading comma", -1, 0, 5, false, false, u"ROADS", "ROADS.SHAPE,ROADS.SHAPE.POINTS ", 0, 2, 3, false},
      {"no registered row id", -1, -1, 5, false, true, u"PARKS", ",PARKS.SHAPE,PARKS.SHAPE.POINTS ", -1, 2, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, c.table);
    stream->common.layer = &layer;
    auto* fetch = new OraSqlFetch;
    fetch->columns.resize(2);
    fetch->rowid_column = c.rowid_column;
    stream->sql_text.fetch = fetch;
    OraQueryInfo info;
    if (c.tables) info.tables = {u"SCOTT.ROADS R"};
    stream->query.info = &info;
    stream->query.shape_column = c.shape_column;
    stream->fetch.fetch_kind = c.fetch_kind;
    std::u16string sql;
    OraStgeomSearchColumns out;
    EXPECT_EQ(db_stgeom_append_search_columns(stream, &sql, c.comma_first, u"R", u"SHAPE", &out), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(sql), c.text);
    EXPECT_EQ(out.rowid_position, c.rowid);
    EXPECT_EQ(out.shape_position, c.shape);
    EXPECT_EQ(out.points_position, c.points);
    EXPECT_EQ(out.rowid_added, c.added);
    stream->query.info = nullptr;
    stream->sql_text.fetch = nullptr;
    delete fetch;
  }
  stream->query.shape_column = -1;
  stream->fetch.fetch_kind = kDefaultFetchKind;
}

// The AREA and LEN of the spatial column in the client's WHERE and its by clause are the
// value's attributes on the table; a literal keeps its case and its text.
TEST_F(OraStgeomQueryTest, AreaAndLenInTheWhereClause) {
  static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  static const VYRWCHAR* columns[1] = {u"NAME"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  query.where = u"shape.area > 100 AND name = 'shape.area is' AND (SHAPE.LEN < 5)";
  script.expect(
      "SELECT NAME FROM SCOTT.ROADS ROADS WHERE (ROADS.SHAPE.AREA  > 100 AND name = 'shape.area is' AND "
      "(ROADS.SHAPE.LEN  < 5))");
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  query.where = nullptr;
  query.postfix = u"ORDER BY shape.area DESC, NAME";
  script.expect("SELECT NAME FROM SCOTT.ROADS ROADS ORDER BY ROADS.SHAPE.AREA  DESC, NAME");
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  EXPECT_EQ(script.faults(), "");
}

// A WHERE text naming the shape column fetches the values whole: the column itself and
// its points inline behind the client's columns. Complete inline points are the
// shape's (the object's locator is not read); a NULL object or NULL points are a NULL
// shape; points longer than their inline slot (1406), or shorter than their header says,
// are read again whole through the object's locator.
TEST_F(OraStgeomQueryTest, AWhereTextNamingTheColumnFetchesTheValuesWhole) {
  double sq[4], big[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  std::string zigzag = "LINESTRING (100 100";
  for (int k = 1; k <= 800; ++k) zigzag += ", " + std::to_string(100 + k) + " " + std::to_string(k % 2 ? 1100 : 100);
  zigzag += ")";
  const std::string large = stored(zigzag.c_str(), big);
  const std::string large_entity = std::to_string(made.back()->entity);
  // Two rows a fetch of a 4,000-byte points buffer: 2,000 bytes a row inline.
  ASSERT_GT(large.size(), 2000u);
  auto hex = [](const std::string& bytes) {
    std::string h;
    for (unsigned char c : bytes) {
      char b[3];
      std::snprintf(b, sizeof b, "%02X", c);
      h += b;
    }
    return h;
  };
  auto value = [&](const char* entity, const char* numpts, const double* env, const std::string& points) {
    std::string v = std::string("VYR.ST_GEOMETRY(") + entity + ", " + numpts;
    for (int k = 0; k < 4; ++k) v += ", " + num(env[k]);
    return v + ", NULL, NULL, -1, -1, 0, 0, 300001, '" + hex(points) + "')";
  };
  const std::string whole_square = value("8", "5", sq, square);
  const std::string unread_square = value("8", "5", sq, "");  // its locator must not be read
  const std::string whole_large = value(large_entity.c_str(), "801", big, large);
  static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  query.where = u"roads.shape IS NOT NULL";
  script.expect(
      "SELECT NAME, ROADS.SHAPE, ROADS.SHAPE.points, ROADS.OBJECTID FROM SCOTT.ROADS ROADS WHERE (roads.shape IS "
      "NOT NULL)");
  script.column("NAME", SQLT_CHR, 40);
  script.column("SHAPE", SQLT_NTY, 0);
  script.column_object("ST_GEOMETRY", "VYR");
  script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.defines({"1 5/82", "2 108/0", "3 24/2000", "4 3/4"});
  script.row({"Inline", unread_square.c_str(), "", "11"});
  script.row_bytes(2, square);
  script.row({"Null", nullptr, nullptr, "12"});
  script.row({"Cut", whole_large.c_str(), "", "13"});
  script.row_bytes(2, large);
  script.row({"Short", whole_square.c_str(), "", "14"});
  script.row_bytes(2, square.substr(0, square.size() - 3));
  script.row({"No points", whole_square.c_str(), nullptr, "15"});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  struct Want {
    const char* name;
    const std::string* points;
    int64_t fid;
    const double* env;
  } want[] = {{"Inline", &square, 11, sq},   {"Null", nullptr, 0, nullptr},     {"Cut", &large, 13, big},
              {"Short", &square, 14, sq},    {"No points", nullptr, 0, nullptr}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(next_row(), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), w.name);
    if (!w.points) {
      EXPECT_EQ(indicators[1], DB_IND_NULL);
      continue;
    }
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape.fid, w.fid);
    EXPECT_EQ(handed_out(), *w.points);
    double env[4];
    const int64_t sys[4] = {shape.minx, shape.miny, shape.maxx, shape.maxy};
    ASSERT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(env[k], w.env[k]) << k;
  }
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// Which WHERE texts name the layer's column, so that the query fetches its values whole.
TEST(OraStgeomRead, WhereTextsNamingTheShapeColumn) {
  struct Case {
    const char16_t* where;
    bool single_table;
    bool names;
  } cases[] = {
      {u"ROADS.SHAPE IS NOT NULL", false, true},  // qualified by the layer's table
      {u"x = 1 AND roads.shape is null", false, true},
      {u"SHAPE IS NOT NULL", true, true},  // bare, in a query of one table
      {u"SHAPE IS NOT NULL", false, false},
      {u"R.SHAPE IS NULL", true, true},  // after a point
      {u"(SHAPE IS NULL)", true, false},  // glued to a parenthesis
      {u"XSHAPE = 1", true, false},       // glued to a letter
      {u"SHAPE.AREA > 10", true, false},  // an attribute, not the column
      {u"NAME = 'A'", true, false},
      {u"", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db_stgeom_where_names_column(c.where, u"ROADS", u"SHAPE", c.single_table), c.names)
        << vyr::core::narrow(c.where) << " single " << c.single_table;
}

TEST(OraStgeomRead, AreaAndLenRewritten) {
  struct Case {
    const char16_t* where;
    const char* out;
  } cases[] = {
      {u" WHERE (shape.area > 100 AND name = 'abc')", " WHERE (ROADS.SHAPE.AREA  > 100 AND name = 'abc')"},
      {u" WHERE (x = 1) AND (Shape.Len<2 OR  SHAPE.AREA=3)",
       " WHERE (x = 1) AND (ROADS.SHAPE.LEN <2 OR  ROADS.SHAPE.AREA =3)"},
      {u" WHERE (name = ' shape.area')", " WHERE (name = ' shape.area')"},  // a literal
      {u" WHERE (myshape.area > 1)", " WHERE (myshape.area > 1)"},         // another column
      {u" WHERE (shape.length > 1 AND shape.area_m < 2)", " WHERE (shape.length > 1 AND shape.area_m < 2)"},
      {u" WHERE (shape.len)", " WHERE (ROADS.SHAPE.LEN )"},  // ends the text's word at the parenthesis
      {u" WHERE (NAME = 'A')", " WHERE (NAME = 'A')"},
      {u"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vyr::core::narrow(db_stgeom_qualify_area_len(c.where, u"ROADS", u"SHAPE")), c.out)
        << vyr::core::narrow(c.where);
}

// The attribute items in the order the attribute layout reads them, with and without
// the placeholder, the business table's row address and the version filter's parts.
TEST(OraStgeomRead, AttributeColumnsOfASelectList) {
  const std::string plain = "R.SHAPE.points,R.SHAPE.numpts,R.SHAPE.entity,R.SHAPE.minx,R.SHAPE.miny,R.SHAPE.maxx,"
                            "R.SHAPE.maxy";
  struct Case {
    bool placeholder, alias, no_rowid;
    std::string items;
  } cases[] = {
      {false, false, true, plain},
      {false, false, false, plain + ",R.rowid"},
      {true, false, false, "1," + plain + ",R.rowid"},
      {true, true, false,
       "1,R.st_points,R.st_numpts,R.st_entity,R.st_minx,R.st_miny,R.st_maxx,R.st_maxy,R.st_minz,R.st_maxz,"
       "R.st_minm,R.st_maxm,R.st_area$,R.st_len$,R.st_rowid"},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> items = {u"NAME"};
    db_stgeom_append_attribute_columns(&items, u"R", u"SHAPE", c.placeholder, c.alias, c.no_rowid);
    std::string joined;
    for (size_t k = 1; k < items.size(); ++k) joined += (k > 1 ? "," : "") + vyr::core::narrow(items[k]);
    EXPECT_EQ(vyr::core::narrow(items[0]), "NAME") << "the list so far is kept";
    EXPECT_EQ(joined, c.items) << c.placeholder << c.alias << c.no_rowid;
  }
}

TEST(OraStgeomRead, EmptyAndNullValues) {
  struct Case {
    const char* what;
    OraStgeomAttributes a;
    int32_t kind;
  } cases[] = {
      {"a NULL object", {true, false, false, false, false, 5, 8, 0}, kStgeomNull},
      {"every attribute NULL", {false, true, true, true, true, 0, 0, 0}, kStgeomNull},
      {"entity 16, no points, no length", {false, false, false, false, false, 0, 16, 0}, kStgeomEmpty},
      {"entity 257, no points", {false, false, false, false, false, 0, 257, 0}, kStgeomPresent},
      {"entity 27 is still empty", {false, false, false, false, false, 0, 27, 0}, kStgeomEmpty},
      {"a length without points", {false, false, false, false, false, 0, 4, 2.5}, kStgeomPresent},
      {"a NaN length", {false, false, false, false, false, 0, 4, std::nan("")}, kStgeomPresent},
      {"points", {false, false, false, false, false, 5, 8, 0}, kStgeomPresent},
      {"numpts NULL reads 0", {false, true, false, false, false, 9, 12, 0}, kStgeomEmpty},
  };
  for (const Case& c : cases) EXPECT_EQ(db_stgeom_check_empty_object(c.a), c.kind) << c.what;
}

// On a connection with buffer pools a query's ST values fetch into a pooled set the
// stream holds: two streams querying at once each read their own rows (the first's
// second row still its own after the second stream fetched), a stream's next execution
// keeps its set and reads the new rows, a set given back at a close goes to the next
// stream while the stream that gave it back takes another, and a search's re-query
// fetches into the stream's set as the layer query does.
TEST_F(OraStgeomQueryTest, EachStreamsShapesComeFromAPooledSetOfItsOwn) {
  script.expect(
      "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
               ":error_string 5/1024="});
  script.output(":ival", "300");
  ASSERT_EQ(SGA_Param(&inst), 0);
  script.discard();
  stream->settings.attrbufsize = 50000;
  struct Stored {
    std::string points;
    double env[4];
    std::string numpts, entity;
  };
  std::vector<Stored> shapes;
  for (const char* wkt : {"POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", "LINESTRING (101 102, 150 160)",
                          "LINESTRING (300 300, 350 360, 390 301)", "POLYGON ((130 130, 140 130, 135 140, 130 130))",
                          "LINESTRING (200 200, 210 220)", "POLYGON ((150 150, 160 150, 160 165, 150 150))"}) {
    Stored st;
    st.points = stored(wkt, st.env);
    st.numpts = std::to_string(made.back()->numofpts);
    st.entity = std::to_string(made.back()->entity);
    shapes.push_back(st);
  }
  // Each execution of the query answers the next list of (shape, id).
  std::vector<std::vector<std::pair<int, int>>> answers = {
      {{0, 11}, {1, 12}, {2, 13}}, {{3, 21}, {4, 22}}, {{5, 31}}, {{1, 41}}, {{4, 51}}};
  size_t executions = 0;
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != kQuery) return false;
        *columns = {"NAME VARCHAR2(40)",          "0 NUMBER(38,0)",           "SHAPE.POINTS BLOB",
                    "SHAPE.NUMPTS NUMBER(38,0)",  "SHAPE.ENTITY NUMBER(38,0)", "SHAPE.MINX NUMBER",
                    "SHAPE.MINY NUMBER",          "SHAPE.MAXX NUMBER",         "SHAPE.MAXY NUMBER",
                    "OBJECTID NUMBER(38,0) NOT NULL"};
        return true;
      },
      [&](vyr::oci::ScriptedCall& call) {
        if (call.describe_only || executions >= answers.size()) return;
        for (const auto& [k, id] : answers[executions]) {
          const Stored& st = shapes[size_t(k)];
          call.rows.push_back({"r" + std::to_string(id), "0", st.points, st.numpts, st.entity, num(st.env[0]),
                               num(st.env[1]), num(st.env[2]), num(st.env[3]), std::to_string(id)});
        }
        ++executions;
      });
  static const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  const auto open = [&](DB_STREAM* s) {
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    ASSERT_EQ(DB_stream_init_query_layer(s, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, nullptr), 0) << script.faults();
  };
  // The next row of `s` is shape `k` with id `id`.
  const auto reads = [&](DB_STREAM* s, int k, int64_t id) {
    SCOPED_TRACE("id " + std::to_string(id));
    std::memset(name, 0, sizeof name);
    void* values[2] = {name, &shape};
    ASSERT_EQ(DB_stream_fetch_row(s, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), "r" + std::to_string(id));
    ASSERT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape.fid, id);
    EXPECT_EQ(handed_out(), shapes[size_t(k)].points);
  };
  const auto ends = [&](DB_STREAM* s) {
    void* values[2] = {name, &shape};
    EXPECT_EQ(DB_stream_fetch_row(s, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  };
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 2;
  options.shapeptsbufsize = 4000;
  options.attrbufsize = 50000;
  const DB_STREAM_CALLER caller{u"SCOTT", "1_2"};
  DB_STREAM* other = nullptr;
  ASSERT_EQ(DB_stream_init(&other, &inst, &caller, &options), 0);

  open(stream);
  OraFeatureEntry* mine = stream->fetch.feature_entry;
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->holder, stream);
  reads(stream, 0, 11);
  open(other);
  ASSERT_NE(other->fetch.feature_entry, nullptr);
  EXPECT_NE(other->fetch.feature_entry, mine);
  reads(other, 3, 21);
  reads(stream, 1, 12);  // the first batch's second row, fetched before the other stream's
  reads(stream, 2, 13);
  ends(stream);
  reads(other, 4, 22);
  ends(other);
  // The next execution: the same set, the new rows.
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  EXPECT_EQ(stream->fetch.feature_entry, mine);
  reads(stream, 5, 31);
  ends(stream);
  // Closed, the stream's set serves the next stream; the stream then takes another,
  // its cached statement defined again into it.
  const int32_t hits = inst.caches->spatial.hits;
  DB_stream_close(stream, 1, 1);
  EXPECT_EQ(mine->holder, nullptr);
  DB_stream_close(other, 1, 1);
  open(other);
  reads(other, 1, 41);
  open(stream);
  EXPECT_NE(stream->fetch.feature_entry, other->fetch.feature_entry);
  reads(stream, 4, 51);
  ends(stream);
  ends(other);
  EXPECT_GT(inst.caches->spatial.hits, hits) << "the query's cached statement served again";
  EXPECT_EQ(inst.caches->feature_pool.size(), 2u);
  // A search on a query without the shape, after the stream gave its set back: the
  // re-query's points fetch into the set taken again, carved from its start.
  DB_stream_close(stream, 1, 1);
  static const VYRWCHAR* names[1] = {u"NAME"};
  DB_QUERYINFO bare{};
  bare.table_count = 1;
  bare.tables = tables;
  bare.column_count = 1;
  bare.columns = names;
  script.expect("SELECT NAME FROM SCOTT.ROADS ROADS");
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &bare, nullptr, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  KxShape box = nullptr;
  ASSERT_NO_FATAL_FAILURE(search_box("POLYGON ((100 100, 200 100, 200 200, 100 200, 100 100))", &box));
  QO_FILTER filter = box_filter(box);
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, nullptr, 0), 0);
  script.expect("SELECT NAME,ROADS.OBJECTID,ROADS.SHAPE,ROADS.SHAPE.POINTS  FROM SCOTT.ROADS ROADS");
  script.column("NAME", SQLT_CHR, 40);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("SHAPE", SQLT_NTY, 0);
  script.column_object("ST_GEOMETRY", "VYR");
  script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
  for (const auto& [k, id] : {std::pair{2, 61}, std::pair{0, 62}}) {
    const Stored& st = shapes[size_t(k)];
    const std::string v = value(st.entity.c_str(), st.numpts.c_str(), st.env, "");
    script.row({("r" + std::to_string(id)).c_str(), std::to_string(id).c_str(), v.c_str(), ""});
    script.row_bytes(3, st.points);
  }
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  OraFeatureEntry* held = stream->fetch.feature_entry;
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->holder, stream);
  ASSERT_EQ(stream->sql_text.fetch->columns.size(), 4u);
  EXPECT_EQ(stream->sql_text.fetch->columns[3].buffer.data(), held->st_values.data());
  {
    std::memset(name, 0, sizeof name);
    void* values[1] = {name};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), "r62") << "the line lies outside the box";
    EXPECT_EQ(stream->sql_text.fetch->last_id, 62);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  }
  DB_stream_close(other, 1, 1);
  other->common.layer = nullptr;
  DB_stream_free(other);
  std::free(other);
  DB_stream_close(stream, 1, 1);
  db_cache_free(&inst);
  EXPECT_EQ(script.faults(), "");
}

TEST(OraStgeomRead, MeasuresAndPointsHeaders) {
  double lo = -1, hi = -1;
  EXPECT_FALSE(db_stgeom_measures_present(&lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  lo = -1, hi = 0;
  EXPECT_TRUE(db_stgeom_measures_present(&lo, &hi));
  EXPECT_EQ(lo, -1);
  const uint8_t header[4] = {0x10, 0, 0, 0};
  EXPECT_EQ(db_stgeom_points_total(header, 4), 24);
  EXPECT_EQ(db_stgeom_points_total(header, 3), -1);
  EXPECT_EQ(db_stgeom_points_total(nullptr, 0), -1);
}

}  // namespace ora_stgeom_query_test
