// Shapes written through a stream's inserts and read back through spatial filters on a
// real server: every relation filter answers exactly the rows PostGIS's own predicate
// gives; shapes with Z and M keep their coordinates; gathered inserts with a failing
// row; extent statistics against SQL aggregates.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_db_stream.h"
#include "stream/pg_distinct.h"
#include "stream/pg_feature.h"
#include "stream/pg_stream.h"
#include "stream/pg_stream_query.h"
#include "connection/pg_text.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "statement/pg_cursor.h"
#include "statement/pg_trans.h"
#include "round_trips.h"
#include "systab_db.h"
#include "vyr/backend_api.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// A few thousand shapes on a grid of 10-unit cells: every kind, holes, multipart,
// shapes sharing edges and corners with their neighbours and with the search shapes.
std::vector<std::string> fixture_shapes(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    double x = (i % 50) * 10.0, y = (i / 50) * 10.0;
    auto p = [](double a, double b) { return fmt(a) + " " + fmt(b); };
    switch (i % 8) {
      case 0: out.push_back("POINT (" + p(x, y) + ")"); break;
      case 1: out.push_back("LINESTRING (" + p(x, y) + ", " + p(x + 10, y + 10) + ")"); break;
      case 2:
        out.push_back("POLYGON ((" + p(x, y) + ", " + p(x + 10, y) + ", " + p(x + 10, y + 10) + ", " + p(x, y + 10) +
                      ", " + p(x, y) + "))");
        break;
      case 3:
        out.push_back("POLYGON ((" + p(x, y) + ", " + p(x + 10, y) + ", " + p(x + 10, y + 10) + ", " + p(x, y + 10) +
                      ", " + p(x, y) + "), (" + p(x + 2.5, y + 2.5) + ", " + p(x + 2.5, y + 7.5) + ", " +
                      p(x + 7.5, y + 7.5) + ", " + p(x + 7.5, y + 2.5) + ", " + p(x + 2.5, y + 2.5) + "))");
        break;
      case 4: out.push_back("MULTIPOINT ((" + p(x + 0.5, y + 0.5) + "), (" + p(x + 5, y + 9.5) + "))"); break;
      case 5:
        out.push_back("MULTILINESTRING ((" + p(x, y + 5) + ", " + p(x + 10, y + 5) + "), (" + p(x + 5, y) + ", " +
                      p(x + 5, y + 3) + "))");
        break;
      case 6:
        out.push_back("MULTIPOLYGON (((" + p(x, y) + ", " + p(x + 4, y) + ", " + p(x + 4, y + 4) + ", " + p(x, y + 4) +
                      ", " + p(x, y) + ")), ((" + p(x + 6, y + 6) + ", " + p(x + 10, y + 6) + ", " + p(x + 10, y + 10) +
                      ", " + p(x + 6, y + 10) + ", " + p(x + 6, y + 6) + ")))");
        break;
      default: out.push_back("LINESTRING (" + p(x, y) + ", " + p(x + 10, y) + ", " + p(x + 10, y + 20) + ")"); break;
    }
  }
  return out;
}

class StreamSpatial : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<ScratchDb>();
    ASSERT_EQ(q("CREATE TABLE vyr.shapes (objectid integer PRIMARY KEY, shape public.geometry)"), "");
    s_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(s_->ok());
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 250;
    options.attrbufsize = 10000;
    DB_STREAM_CALLER caller{u"vyr", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, s_->get(), &caller, &options), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -10000, -10000, 1000, 0, 1000, 0, 1000), 0);
    ref_->srid = 4326;
    layer_.layer_id = 5;
    layer_.eflags = PG_STORAGE_POSTGIS | KX_TYPE_POINT_FLAG | KX_TYPE_LINE_FLAG | KX_TYPE_SIMPLE_LINE_FLAG |
                    KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG;
    layer_.privileges = QO_PRIV_SELECT | QO_PRIV_INSERT;
    wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"vyr");
    wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"shapes");
    wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    layer_.minx = layer_.miny = 0, layer_.maxx = 520, layer_.maxy = 820;
    layer_.coordref = ref_;
  }
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    KxCoordRefFree(ref_);
    s_.reset();
    db_.reset();
  }
  std::string q(const std::string& sql) { return admin_exec(sql, db_->name()); }

  KxShape shape(const std::string& wkt) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref_, &s), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt.c_str(), &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
    return s;
  }

  // The stream's gathered insert of (objectid, shape) rows into `table`, one row a call.
  void start_shape_insert(const char16_t* table) {
    stream_->common.layer = &layer_;
    const VYRWCHAR* cols[] = {u"objectid", u"shape"};
    ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, table, 2, cols), 0);
    DB_COLUMN_DEF defs[2] = {};
    wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"objectid"), defs[0].type = PG_CT_INTEGER, defs[0].size = 4;
    wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"shape"), defs[1].type = PG_CT_SHAPE;
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs, 1), 0);
  }

  // Every shape through one stream insert, gathered; objectid = position + 1.
  void insert_shapes(const std::vector<std::string>& wkts, const char16_t* table = u"vyr.shapes") {
    ASSERT_NO_FATAL_FAILURE(start_shape_insert(table));
    for (size_t i = 0; i < wkts.size(); ++i) {
      int32_t id = int32_t(i + 1);
      KxShape s = shape(wkts[i]);
      void* values[2] = {&id, s};
      int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
      ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 1, 0), 0) << wkts[i];
      KxShapeFree(s);
    }
    ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }

  // The ids the engine answers for one filter, as "1,5,9".
  std::string engine_ids(KxShape search, int32_t method, const char* pattern, const char16_t* where = nullptr) {
    const VYRWCHAR* tables[] = {u"vyr.shapes"};
    const VYRWCHAR* cols[] = {u"objectid", u"shape"};
    DB_QUERYINFO info{};
    info.table_count = 1, info.tables = tables, info.column_count = 2, info.columns = cols;
    info.postfix = u"ORDER BY objectid";
    info.where = where;
    EXPECT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, &layer_), 0);
    int16_t n = 0;
    EXPECT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
    QO_FILTER f{};
    f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = search, f.method = method, f.truth = 1;
    std::snprintf(f.relation, sizeof f.relation, "%s", pattern);
    int64_t env[4] = {search->minx, search->miny, search->maxx, search->maxy};
    EXPECT_EQ(DB_stream_set_spatial_constraints(stream_, 1, &f, env, 0), 0);
    EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
    std::string ids;
    int32_t id = 0;
    COMPRESSED_FEATURE feature{};
    void* values[2] = {&id, &feature};
    int16_t ind[2];
    int rc;
    while ((rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr)) == 0)
      ids += (ids.empty() ? "" : ",") + std::to_string(id);
    EXPECT_EQ(rc, -4);
    MUB_comp_feature_free(&feature);
    if (stream_->rec.sql_text) last_sql_ = vyr::core::narrow(stream_->rec.sql_text);
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
    return ids;
  }

  std::unique_ptr<ScratchDb> db_;
  std::unique_ptr<Session> s_;
  DB_STREAM* stream_ = nullptr;
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
  std::string last_sql_;  // the statement of the last filtered query
};

TEST_F(StreamSpatial, EveryRelationFilterAnswersWhatPostgisAnswers) {
  insert_shapes(fixture_shapes(4000));
  ASSERT_EQ(q("SELECT count(*) FROM vyr.shapes WHERE public.ST_SRID(shape) = 4326"), "4000");
  const char* searches[] = {
      "POLYGON ((95 95, 305 95, 305 205, 95 205, 95 95))",
      // On the grid lines: many shapes only touch it.
      "POLYGON ((100 100, 200 100, 200 200, 100 200, 100 100), (120 120, 120 180, 180 180, 180 120, 120 120))",
      "LINESTRING (0 0, 250 400, 490 100)",
  };
  struct {
    int32_t method;
    const char* pattern;
    const char* predicate;  // PostGIS's own, %s the search shape
  } relations[] = {
      {1, "", "shape && %s"},
      {2, "", "public.ST_Intersects(shape, %s)"},
      {3, "", "public.ST_Touches(shape, %s)"},
      {4, "", "public.ST_Overlaps(shape, %s)"},
      {5, "", "public.ST_Crosses(shape, %s)"},
      {6, "", "public.ST_Within(shape, %s)"},
      {7, "", "public.ST_Contains(shape, %s)"},
      {8, "T********", "public.ST_Relate(shape, %s, 'T********')"},
      {8, "F***T****", "public.ST_Relate(shape, %s, 'F***T****')"},
  };
  for (const char* wkt : searches) {
    KxShape search = shape(wkt);
    std::string geom = std::string("public.ST_GeomFromText('") + wkt + "', 4326)";
    for (const auto& r : relations) {
      char pred[512];
      std::snprintf(pred, sizeof pred, r.predicate, geom.c_str());
      std::string expected =
          q(std::string("SELECT coalesce(string_agg(objectid::text, ',' ORDER BY objectid), '') FROM vyr.shapes WHERE ") +
            pred);
      EXPECT_EQ(engine_ids(search, r.method, r.pattern), expected) << wkt << " method " << r.method << " " << r.pattern;
      if (r.method == 3) {
        EXPECT_NE(expected, "") << "the fixture has touching shapes";
      }
    }
    KxShapeFree(search);
  }
}

TEST_F(StreamSpatial, WhereTextWithStFunctionsGetsTheSearchShapeAsText) {
  insert_shapes(fixture_shapes(400));
  KxShape search = shape("POLYGON ((95 95, 305 95, 305 205, 95 205, 95 95))");
  std::string geom = "public.ST_GeomFromText('POLYGON ((95 95, 305 95, 305 205, 95 205, 95 95))', 4326)";
  struct {
    const char16_t* where;
    const char* sql_where;
    bool as_text;
  } cases[] = {{nullptr, "", false},
               {u"public.ST_NPoints(shape) > 1", " AND public.ST_NPoints(shape) > 1", true},
               {u"objectid > 100", " AND objectid > 100", false}};
  for (const auto& c : cases) {
    std::string expected =
        q("SELECT coalesce(string_agg(objectid::text, ',' ORDER BY objectid), '') FROM vyr.shapes WHERE "
          "public.ST_Intersects(shape, " + geom + ")" + c.sql_where);
    EXPECT_EQ(engine_ids(search, 2, "", c.where), expected) << last_sql_;
    // The search envelope as text carries the layer's SRID; as a parameter it is $1.
    EXPECT_EQ(last_sql_.find("ST_GeomFromTEXT('POLYGON ((95.00000000 95.00000000,305.00000000 95.00000000,"
                             "305.00000000 205.00000000,95.00000000 205.00000000,95.00000000 95.00000000))',4326)") !=
                  std::string::npos,
              c.as_text)
        << last_sql_;
    EXPECT_EQ(last_sql_.find("ST_GeomFromEWKB($1),4326)") != std::string::npos, !c.as_text) << last_sql_;
  }
  KxShapeFree(search);
}

TEST_F(StreamSpatial, ShapesWithZAndMKeepTheirCoordinates) {
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -10000, -10000, 1000, -1000, 1000, -1000, 1000), 0);
  layer_.eflags |= KX_TYPE_Z_FLAG | KX_TYPE_M_FLAG;
  std::vector<std::string> texts = {
      "POINT ZM (1 2 3 4)",
      "LINESTRING ZM (0 0 1 10,5 5 2 20,10 0 3 30)",
      "POLYGON ZM ((0 0 1 1,10 0 2 2,10 10 3 3,0 10 4 4,0 0 1 1),(2 2 5 5,2 8 6 6,8 8 7 7,8 2 8 8,2 2 5 5))",
      "MULTIPOINT ZM ((1 1 -1 -2),(2 2 -3 -4))",
      "MULTILINESTRING ZM ((0 0 0 0,1 1 1 1),(2 2 2 2,3 3 3 3))",
      "MULTIPOLYGON ZM (((0 0 1 1,1 0 1 1,1 1 1 1,0 1 1 1,0 0 1 1)),((5 5 2 2,6 5 2 2,6 6 2 2,5 6 2 2,5 5 2 2)))",
  };
  insert_shapes(texts);
  // Every vertex with its Z and M, in any order (rings may be turned around).
  auto vertices = [&](const std::string& geom_sql) {
    return q("SELECT string_agg(v, ' ' ORDER BY v) FROM (SELECT public.ST_X(g) || '/' || public.ST_Y(g) || '/' || "
             "public.ST_Z(g) || '/' || public.ST_M(g) AS v FROM (SELECT (public.ST_DumpPoints(s)).geom AS g FROM (" +
             geom_sql + ") t) d) e");
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string got = q("SELECT public.ST_SRID(shape) || ' ' || public.ST_Equals(shape, public.ST_GeomFromText('" +
                        texts[i] + "', 4326)) FROM vyr.shapes WHERE objectid = " + std::to_string(i + 1));
    EXPECT_EQ(got, "4326 true") << texts[i];
    EXPECT_EQ(q("SELECT public.ST_NDims(shape) FROM vyr.shapes WHERE objectid = " + std::to_string(i + 1)), "4")
        << texts[i];
    EXPECT_EQ(vertices("SELECT shape AS s FROM vyr.shapes WHERE objectid = " + std::to_string(i + 1)),
              vertices("SELECT public.ST_GeomFromText('" + texts[i] + "') AS s"))
        << texts[i];
  }
  // Read back through a layer query: every fetched shape, written out again, has the
  // vertices PostGIS holds.
  const VYRWCHAR* tables[] = {u"vyr.shapes"};
  const VYRWCHAR* cols[] = {u"objectid", u"shape"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables, info.column_count = 2, info.columns = cols;
  info.postfix = u"ORDER BY objectid";
  ASSERT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, &layer_), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  int32_t id = 0;
  COMPRESSED_FEATURE feature{};
  void* values[2] = {&id, &feature};
  int16_t ind[2];
  size_t rows = 0;
  while (DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr) == 0) {
    uint8_t* wkb = nullptr;
    int32_t allocated = 0, size = 0;
    ASSERT_EQ(db_feature_to_wkb(&feature, layer_.eflags, ref_, &wkb, &allocated, &size), 0);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (int32_t b = 0; b < size; ++b) hex += digits[wkb[b] >> 4], hex += digits[wkb[b] & 15];
    std::free(wkb);
    EXPECT_EQ(vertices("SELECT public.ST_GeomFromWKB(decode('" + hex + "', 'hex')) AS s"),
              vertices("SELECT shape AS s FROM vyr.shapes WHERE objectid = " + std::to_string(id)))
        << texts[size_t(id - 1)];
    ++rows;
  }
  EXPECT_EQ(rows, texts.size());
  MUB_comp_feature_free(&feature);
}

TEST_F(StreamSpatial, InvalidAndForeignShapesAreRefusedBeforeWriting) {
  layer_.eflags = PG_STORAGE_POSTGIS | KX_TYPE_AREA_FLAG;  // areas only
  stream_->common.layer = &layer_;
  const VYRWCHAR* cols[] = {u"objectid", u"shape"};
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"vyr.shapes", 2, cols), 0);
  DB_COLUMN_DEF defs[2] = {};
  defs[0].type = PG_CT_INTEGER, defs[0].size = 4, defs[1].type = PG_CT_SHAPE;
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs, 0), 0);
  int32_t id = 1;
  KxShape point = shape("POINT (1 1)");
  void* values[2] = {&id, point};
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), QO_INVALID_SHAPE_TYPE);
  KxShapeFree(point);
  ind[1] = DB_IND_NULL;  // a NULL shape is written as NULL
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
  EXPECT_EQ(q("SELECT count(*) || ' ' || count(shape) FROM vyr.shapes"), "1 0");
}

// An area with a ring fault is refused by the insert, a row among the first hundred
// (each under its savepoint) as a gathered one; shapes that only look odd go in. The
// refused rows cost the transaction nothing.
TEST_F(StreamSpatial, AreasWithRingFaultsAreRefusedByTheInsert) {
  struct Case {
    const char* what;
    const char* wkt;
    int rc;
  };
  const Case cases[] = {
      {"square with a hole", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))", 0},
      {"hole touching its shell at a point", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (0 5, 4 3, 4 7, 0 5))", 0},
      {"island in a lake",
       "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 8, 8 8, 8 2, 2 2)), ((4 4, 6 4, 6 6, 4 6, 4 4)))", 0},
      {"bow tie", "POLYGON ((0 0, 10 10, 10 0, 0 10, 0 0))", QO_INVALID_SHAPE},
      {"ring touching itself", "POLYGON ((0 0, 10 0, 10 10, 5 0, 0 10, 0 0))", QO_INVALID_SHAPE},
      {"spike", "POLYGON ((0 0, 10 0, 10 10, 10 20, 10 10, 0 10, 0 0))", QO_INVALID_SHAPE},
      {"hole outside its shell", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (20 20, 20 24, 24 24, 24 20, 20 20))",
       QO_INVALID_SHAPE},
      {"hole inside a hole",
       "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 1 9, 9 9, 9 1, 1 1), (3 3, 3 6, 6 6, 6 3, 3 3))",
       QO_INVALID_SHAPE},
      {"overlapping parts", "MULTIPOLYGON (((0 0, 6 0, 6 6, 0 6, 0 0)), ((4 4, 9 4, 9 9, 4 9, 4 4)))",
       QO_INVALID_SHAPE},
      {"part inside a part", "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0)), ((4 4, 6 4, 6 6, 4 6, 4 4)))",
       QO_INVALID_SHAPE},
  };
  DB_INSTANCE* inst = s_->get();
  ASSERT_EQ(DB_trans_user_start(inst), 0);
  ASSERT_NO_FATAL_FAILURE(start_shape_insert(u"vyr.shapes"));
  auto insert = [&](int32_t id, const std::string& wkt) {
    KxShape s = shape(wkt);
    void* values[2] = {&id, s};
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    int rc = DB_stream_execute_insert_table(stream_, ind, values, 1, 0);
    KxShapeFree(s);
    return rc;
  };
  std::string expected;
  // Ids 1.. among the first hundred rows, 1001.. gathered after 120 plain squares.
  for (int32_t base : {0, 1000}) {
    for (int32_t i = 0; base > 0 && i < 120; ++i)
      ASSERT_EQ(insert(500 + i, "POLYGON ((20 20, 30 20, 30 30, 20 30, 20 20))"), 0) << i;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const int32_t id = base + int32_t(i) + 1;
      EXPECT_EQ(insert(id, cases[i].wkt), cases[i].rc) << cases[i].what << " as row " << id;
      if (cases[i].rc == 0) expected += (expected.empty() ? "" : ",") + std::to_string(id);
    }
  }
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
  ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
  ASSERT_EQ(DB_trans_user_commit(inst), 0);
  EXPECT_EQ(q("SELECT string_agg(objectid::text, ',' ORDER BY objectid) FROM vyr.shapes WHERE objectid NOT BETWEEN "
              "500 AND 619"),
            expected);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.shapes WHERE objectid BETWEEN 500 AND 619"), "120");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.shapes WHERE NOT public.ST_IsValid(shape)"), "0");
}

namespace {

// An insert of (objectid, name) rows into vyr.nums on the stream, buffering allowed.
void start_nums_insert(DB_STREAM* stream) {
  const VYRWCHAR* cols[] = {u"objectid", u"name"};
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream, u"vyr.nums", 2, cols), 0);
  DB_COLUMN_DEF defs[2] = {};
  defs[0].type = PG_CT_INTEGER, defs[0].size = 4, defs[1].type = PG_CT_STRING, defs[1].size = 20;
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), 0);
}

int insert_num(DB_STREAM* stream, int32_t id, const std::u16string& name) {
  void* values[2] = {&id, const_cast<char16_t*>(name.c_str())};
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  return DB_stream_execute_insert_table(stream, ind, values, 1, 0);
}

}  // namespace

TEST_F(StreamSpatial, GatheredRowsWithAFailingRow) {
  ASSERT_EQ(q("CREATE TABLE vyr.nums (objectid integer PRIMARY KEY, name varchar(20) CHECK (name <> 'bad'))"), "");
  struct {
    const char* what;
    int32_t rows, bad;
    const char* left;  // rows in the table after the failing row and a commit
  } cases[] = {
      // The first hundred rows go in one batch whose rows keep their savepoints: the
      // failure comes back from the call that sends it, the hundredth row's (whose row
      // is not taken), the failing row alone is undone, the rows taken after it go in
      // behind it and the transaction goes on.
      {"failure in the first hundred rows", 300, 50, "298"},
      // From the 101st row on the statement has no savepoint: the transaction goes back.
      // Those rows are gathered, so the failure comes back from the call that sends the
      // batch after the one holding the failing row, whose answers it reads (156 rows of
      // 64 bytes in a 10,000-byte budget).
      {"failure after a hundred rows", 10000, 5000, "0"},
  };
  const int32_t batch = 10000 / 64;
  for (const auto& c : cases) {
    ASSERT_EQ(q("TRUNCATE vyr.nums"), "");
    DB_INSTANCE* inst = s_->get();
    ASSERT_EQ(DB_trans_user_start(inst), 0);
    ASSERT_NO_FATAL_FAILURE(start_nums_insert(stream_));
    int failures = 0;
    int32_t reported_at = 0;
    auto failed = [&](int rc, int32_t at) {
      EXPECT_EQ(rc, QO_DB_IO_ERROR) << c.what;
      std::string msg;
      msg = vyr::core::narrow(stream_->common.xerr.message);
      EXPECT_NE(msg.find(".vyr.nums)"), std::string::npos) << msg;
      EXPECT_NE(msg.find("nums_name_check"), std::string::npos) << "the failing row's own error: " << msg;
      ++failures;
      reported_at = at;
    };
    for (int32_t i = 1; i <= c.rows; ++i) {
      int rc = insert_num(stream_, i, i == c.bad ? u"bad" : u"row" + widen(std::to_string(i).c_str()));
      if (rc != 0) {
        failed(rc, i);
        if (c.bad > 100) break;
      }
    }
    if (failures == 0)
      if (int rc = DB_stream_flush_buffered_inserts(stream_)) failed(rc, c.rows + 1);
    EXPECT_EQ(failures, 1);
    if (c.bad <= 100) {
      EXPECT_EQ(reported_at, 100) << c.what;
    } else {
      EXPECT_GE(reported_at, c.bad) << c.what;
      EXPECT_LT(reported_at, c.bad + 2 * batch) << c.what;
    }
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
    // A lost transaction's commit reports the loss.
    EXPECT_EQ(DB_trans_user_commit(inst) == 0, c.bad <= 100) << c.what;
    EXPECT_EQ(q("SELECT count(*) FROM vyr.nums"), c.left) << c.what;
    EXPECT_EQ(q("SELECT count(*) FROM vyr.nums WHERE name = 'bad'"), "0") << c.what;
    if (c.bad <= 100)
      EXPECT_EQ(q("SELECT count(*) FROM vyr.nums WHERE objectid BETWEEN " + std::to_string(c.bad) + " AND " +
                  std::to_string(reported_at)),
                std::to_string(reported_at - c.bad - 1))
          << "the rows on their way behind the failing one";
  }
  // A retry after the rolled-back transaction starts clean and writes every row.
  DB_INSTANCE* inst = s_->get();
  ASSERT_EQ(DB_trans_user_start(inst), 0);
  ASSERT_NO_FATAL_FAILURE(start_nums_insert(stream_));
  for (int32_t i = 1; i <= 10000; ++i) {
    ASSERT_EQ(insert_num(stream_, i, u"row"), 0) << i;
  }
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
  ASSERT_EQ(DB_trans_user_commit(inst), 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.nums"), "10000");
}

// Rows of the first hundred on their way under their savepoints when the transaction
// ends or the stream is asked for them: a commit reads their answers, keeps the rows
// before a failing one and commits them (the failure is the stream's next answer, as
// when it came back at once); a rollback drops them; a flush or a close answers with
// the failure; another statement on the connection reads them before it runs.
TEST_F(StreamSpatial, RowsOnTheirWayAnswerWhereTheirTransactionEnds) {
  ASSERT_EQ(q("CREATE TABLE vyr.nums (objectid integer PRIMARY KEY, name varchar(20) CHECK (name <> 'bad'))"), "");
  enum class End { kCommit, kRollback, kFlush, kClose, kOtherStatement };
  struct {
    const char* what;
    int32_t bad;  // 0: none
    End end;
    int next;          // the stream's answer after the end (flush; the close's own for kClose)
    const char* left;  // rows in the table after the user's commit
  } cases[] = {
      {"a commit with every row fine", 0, End::kCommit, 0, "10"},
      {"a commit with a failing row on its way", 5, End::kCommit, QO_DB_IO_ERROR, "9"},
      {"a rollback with a failing row on its way", 5, End::kRollback, 0, "0"},
      {"a flush", 5, End::kFlush, QO_DB_IO_ERROR, "9"},
      {"a close", 5, End::kClose, QO_DB_IO_ERROR, "9"},
      {"another statement on the connection", 5, End::kOtherStatement, QO_DB_IO_ERROR, "9"},
  };
  DB_INSTANCE* inst = s_->get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(q("TRUNCATE vyr.nums"), "");
    ASSERT_EQ(DB_trans_user_start(inst), 0);
    ASSERT_NO_FATAL_FAILURE(start_nums_insert(stream_));
    for (int32_t i = 1; i <= 10; ++i) {
      ASSERT_EQ(insert_num(stream_, i, i == c.bad ? u"bad" : u"row"), 0) << "row " << i << " went ahead";
    }
    int answer = 0;
    switch (c.end) {
      case End::kCommit:
        EXPECT_EQ(DB_trans_user_commit(inst), 0);
        answer = DB_stream_flush_buffered_inserts(stream_);
        break;
      case End::kRollback:
        EXPECT_EQ(DB_trans_user_rollback(inst), 0);
        answer = DB_stream_flush_buffered_inserts(stream_);
        break;
      case End::kFlush:
        answer = DB_stream_flush_buffered_inserts(stream_);
        break;
      case End::kClose:
        answer = DB_stream_close(stream_, 1, 0);
        break;
      case End::kOtherStatement: {
        // Any statement on the primary connection reads the rows' answers before it runs.
        vyr::pg::DBCursor cur;
        ASSERT_EQ(cur.executeImmediate(inst, nullptr, u"SELECT count(*) FROM vyr.nums"), 0);
        int ind = 0;
        int64_t n = -1;
        EXPECT_EQ(cur.getInt64(1, &ind, &n), 0);
        EXPECT_EQ(n, 9) << "every row but the failing one, seen inside the transaction";
        cur.close();
        answer = DB_stream_flush_buffered_inserts(stream_);
        break;
      }
    }
    EXPECT_EQ(answer, c.next);
    if (c.next != 0) {
      const std::string msg = vyr::core::narrow(stream_->common.xerr.message);
      EXPECT_NE(msg.find("nums_name_check"), std::string::npos) << "the failing row's own error: " << msg;
    }
    EXPECT_EQ(DB_stream_flush_buffered_inserts(stream_), 0) << "reported once";
    if (c.end != End::kClose) ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
    if (c.end != End::kCommit && c.end != End::kRollback) EXPECT_EQ(DB_trans_user_commit(inst), 0);
    EXPECT_EQ(q("SELECT count(*) FROM vyr.nums"), c.left);
    EXPECT_EQ(q("SELECT count(*) FROM vyr.nums WHERE objectid >= 5"), c.end == End::kRollback ? "0" : c.bad ? "5" : "6");
  }
}

// A row of the first hundred that fails while rows behind it are on their way: it alone
// is undone and reported, once, with its own error; every row the stream took before
// or after it is in the table once, whichever read finds the failure (a later row's
// call, the flush, the commit, a query on the connection) and however many fail.
TEST_F(StreamSpatial, RowsOnTheirWayBehindAFailingRowGoInAfterIt) {
  ASSERT_EQ(q("CREATE TABLE vyr.nums (objectid integer, name varchar(20) CHECK (name NOT LIKE 'bad%'))"), "");
  enum class End { kFlush, kCommit, kQuery };
  struct Case {
    const char* what;
    int32_t rows;
    std::vector<int32_t> bad;
    End end;
  };
  const Case cases[] = {
      {"the oldest row on its way, found by a later row", 40, {1}, End::kFlush},
      {"a middle row, found by a later row", 40, {8}, End::kFlush},
      {"the newest row on its way, found by the flush", 12, {12}, End::kFlush},
      {"two failures in one window", 60, {5, 9}, End::kFlush},
      {"two failures side by side", 60, {20, 21}, End::kFlush},
      {"the row that fills the hundredth execution", 130, {100}, End::kFlush},
      {"a row before the hundredth with rows behind it", 130, {95}, End::kFlush},
      {"found by the commit", 10, {5}, End::kCommit},
      {"two found by the commit", 12, {3, 7}, End::kCommit},
      {"three found by the commit", 10, {3, 5, 7}, End::kCommit},
      {"found by a query on the primary", 10, {3, 7}, End::kQuery},
  };
  DB_INSTANCE* inst = s_->get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(q("TRUNCATE vyr.nums"), "");
    ASSERT_EQ(DB_trans_user_start(inst), 0);
    ASSERT_NO_FATAL_FAILURE(start_nums_insert(stream_));
    std::string taken;  // ids whose call took the row, but the failing ones
    std::vector<std::string> reports;
    auto report = [&](int rc) {
      EXPECT_EQ(rc, QO_DB_IO_ERROR);
      reports.push_back(vyr::core::narrow(stream_->common.xerr.message));
    };
    for (int32_t i = 1; i <= c.rows; ++i) {
      const bool bad = std::find(c.bad.begin(), c.bad.end(), i) != c.bad.end();
      const std::string name = (bad ? "bad" : "row") + std::to_string(i);
      if (int rc = insert_num(stream_, i, widen(name.c_str()))) {
        report(rc);
        continue;
      }
      if (!bad) taken += (taken.empty() ? "" : ",") + std::to_string(i);
    }
    if (c.end == End::kCommit) {
      EXPECT_EQ(DB_trans_user_commit(inst), 0) << "a failing row sent ahead costs the commit nothing";
    } else if (c.end == End::kQuery) {
      vyr::pg::DBCursor cur;
      ASSERT_EQ(cur.executeImmediate(inst, nullptr, u"SELECT count(*) FROM vyr.nums"), 0);
      int ind = 0;
      int64_t n = -1;
      EXPECT_EQ(cur.getInt64(1, &ind, &n), 0);
      EXPECT_EQ(n, c.rows - int64_t(c.bad.size())) << "every row but the failing ones, before the query ran";
      cur.close();
    }
    // As the server ends a load: one flush, then the close, whose answer it does not read.
    if (int rc = DB_stream_flush_buffered_inserts(stream_)) report(rc);
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0) << "nothing left for the close to tell";
    if (c.end != End::kCommit) EXPECT_EQ(DB_trans_user_commit(inst), 0);
    // Each report is the oldest untold failing row's own error and counts the others
    // found with it: every failure told, none twice.
    size_t told = 0;
    for (const std::string& r : reports) {
      EXPECT_NE(r.find("nums_name_check"), std::string::npos) << r;
      ASSERT_LT(told, c.bad.size()) << r;
      EXPECT_NE(r.find("bad" + std::to_string(c.bad[told])), std::string::npos)
          << "the failing row's own error, in order: " << r;
      const size_t others = r.find("(and ");
      told += 1 + (others == std::string::npos ? 0 : std::stoul(r.substr(others + 5)));
    }
    EXPECT_EQ(told, c.bad.size()) << "every failure told once";
    if (c.end != End::kFlush) EXPECT_EQ(reports.size(), 1u) << "found together, told together";
    EXPECT_EQ(q("SELECT coalesce(string_agg(objectid::text, ',' ORDER BY objectid), '') FROM vyr.nums"), taken);
    EXPECT_EQ(q("SELECT count(*) - count(DISTINCT objectid) FROM vyr.nums"), "0") << "no row twice";
  }
}

// Rows on their way keep their values as bound, an empty text too: a row whose only
// value is empty goes in empty, not NULL, whether it goes once or again behind a failing
// one.
TEST_F(StreamSpatial, RowsOnTheirWayKeepTheirEmptyValues) {
  ASSERT_EQ(q("CREATE TABLE vyr.texts (name varchar(20) CHECK (name NOT LIKE 'bad%'))"), "");
  DB_INSTANCE* inst = s_->get();
  ASSERT_EQ(DB_trans_user_start(inst), 0);
  const VYRWCHAR* cols[] = {u"name"};
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"vyr.texts", 1, cols), 0);
  DB_COLUMN_DEF def = {};
  def.type = PG_CT_STRING, def.size = 20;
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 1, &def, 1), 0);
  int failures = 0;
  for (int32_t i = 1; i <= 40; ++i) {
    std::u16string name = i == 3 ? u"bad3" : u"";
    void* values[1] = {name.data()};
    int16_t ind[1] = {DB_IND_VALUE};
    if (DB_stream_execute_insert_table(stream_, ind, values, 1, 0) != 0) ++failures;
  }
  if (DB_stream_flush_buffered_inserts(stream_) != 0) ++failures;
  ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
  ASSERT_EQ(DB_trans_user_commit(inst), 0);
  EXPECT_EQ(failures, 1);
  // The flush reported the failure: every other row went in, empty.
  EXPECT_EQ(q("SELECT count(*) FILTER (WHERE name = '') || '|' || count(*) FILTER (WHERE name IS NULL) FROM vyr.texts"),
            "39|0");
  // Past the first hundred the rows go in batches, their empty values still empty: the
  // second empty text breaks the unique rule, and the load fails on it.
  ASSERT_EQ(q("CREATE TABLE vyr.unique_texts (name varchar(20) UNIQUE)"), "");
  ASSERT_EQ(DB_trans_user_start(inst), 0);
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"vyr.unique_texts", 1, cols), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 1, &def, 1), 0);
  int rc = 0;
  for (int32_t i = 1; i <= 150 && rc == 0; ++i) {
    std::u16string name = i <= 100 ? u"n" + std::u16string(widen(std::to_string(i).c_str())) : u"";
    void* values[1] = {name.data()};
    int16_t ind[1] = {DB_IND_VALUE};
    rc = DB_stream_execute_insert_table(stream_, ind, values, 1, 0);
  }
  if (rc == 0) rc = DB_stream_flush_buffered_inserts(stream_);
  EXPECT_EQ(rc, QO_DB_IO_ERROR);
  EXPECT_NE(vyr::core::narrow(stream_->common.xerr.message).find("unique_texts_name_key"), std::string::npos)
      << vyr::core::narrow(stream_->common.xerr.message);
  DB_stream_close(stream_, 1, 0);
  DB_trans_user_rollback(inst);
}

// Gathered shape rows past the first hundred go to the table in one binary COPY when
// the table takes one: each shape gets the column's srid as the statement's ST_SetSRID
// gives it (a typed column refuses any other), NULL shapes stay NULL, and the rows read
// back as the same rows sent one at a time. A table with a rule or with row security
// forced on, which a COPY would bypass or cannot fill, gets the statements.
TEST_F(StreamSpatial, GatheredShapesGoInACopyWhereTheTableTakesOne) {
  struct Case {
    const char* what;
    const char* extra;  // after the table is made
    bool copy;
    const char* logged;  // rows the rule logged
  };
  const Case cases[] = {
      {"a plain geometry column", "", true, "0"},
      {"a column typed with its srid", "ALTER TABLE vyr.dest ALTER COLUMN shape TYPE public.geometry(Geometry, 4326)",
       true, "0"},
      {"a rule on the table", "CREATE RULE dest_log AS ON INSERT TO vyr.dest DO ALSO INSERT INTO vyr.dest_log VALUES (NEW.objectid)",
       false, "450"},
      {"row security forced on", "ALTER TABLE vyr.dest ENABLE ROW LEVEL SECURITY; ALTER TABLE vyr.dest FORCE ROW LEVEL SECURITY; "
       "CREATE POLICY dest_all ON vyr.dest USING (true) WITH CHECK (true)", false, "0"},
  };
  // Row i: a point, a square on every 3rd row, no shape on every 7th.
  auto wkt = [](int32_t i) {
    const int x = 10 + i % 400, y = 20 + (i * 7) % 700;
    if (i % 3 == 0)
      return "POLYGON ((" + std::to_string(x) + " " + std::to_string(y) + ", " + std::to_string(x + 5) + " " +
             std::to_string(y) + ", " + std::to_string(x + 5) + " " + std::to_string(y + 5) + ", " +
             std::to_string(x) + " " + std::to_string(y) + "))";
    return "POINT (" + std::to_string(x) + " " + std::to_string(y) + ")";
  };
  constexpr int32_t kRows = 450;
  // The layer's reference names its coordinate system, so that its PostGIS srid is looked
  // up by that system's code (here, without the engine's tables) at the insert's start.
  KxCoordRef* named = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&named, 1024), 0);
  std::unique_ptr<KxCoordRef, void (*)(KxCoordRef*)> named_owner(named, db_coordref_free_with_text);
  ASSERT_EQ(db_coordref_set_geographic_default(named), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(named, -10000, -10000, 1000, 0, 1000, 0, 1000), 0);
  named->srid = 4326;
  layer_.coordref = named;
  const std::string kSridRead = "FROM public.spatial_ref_sys WHERE srid = 4326";
  auto load = [&](const char16_t* table, bool gathered) {
    DB_INSTANCE* inst = s_->get();
    if (gathered) ASSERT_EQ(DB_trans_user_start(inst), 0);
    wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, table);
    stream_->common.layer = &layer_;
    const VYRWCHAR* cols[] = {u"objectid", u"shape"};
    const std::u16string target = u"vyr." + std::u16string(table);
    ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, target.c_str(), 2, cols), 0);
    DB_COLUMN_DEF defs[2] = {};
    wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"objectid"), defs[0].type = PG_CT_INTEGER, defs[0].size = 4;
    wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"shape"), defs[1].type = PG_CT_SHAPE;
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs, gathered ? 1 : 0), 0);
    for (int32_t i = 1; i <= kRows; ++i) {
      int32_t id = i;
      KxShape sh = shape(wkt(i));
      void* values[2] = {&id, sh};
      int16_t ind[2] = {DB_IND_VALUE, i % 7 == 0 ? int16_t(DB_IND_NULL) : int16_t(DB_IND_VALUE)};
      ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, gathered ? 1 : 0, 0), 0)
          << i << " " << vyr::core::narrow(stream_->common.xerr.message);
      KxShapeFree(sh);
    }
    ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
    if (gathered) ASSERT_EQ(DB_trans_user_commit(inst), 0);
  };
  auto rows = [&](const std::string& table) {
    return q("SELECT string_agg(objectid || ':' || coalesce(public.ST_AsEWKT(shape), '-'), ';' ORDER BY objectid) FROM " +
             table);
  };
  ASSERT_EQ(q("CREATE TABLE vyr.one_by_one (objectid integer PRIMARY KEY, shape public.geometry)"), "");
  ASSERT_NO_FATAL_FAILURE(load(u"one_by_one", false));
  const std::string expected = rows("vyr.one_by_one");
  ASSERT_NE(expected.find("SRID=4326;POLYGON"), std::string::npos) << expected.substr(0, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(q("DROP TABLE IF EXISTS vyr.dest; DROP TABLE IF EXISTS vyr.dest_log; "
                "CREATE TABLE vyr.dest (objectid integer PRIMARY KEY, shape public.geometry); "
                "CREATE TABLE vyr.dest_log (objectid integer)"),
              "");
    if (*c.extra) ASSERT_EQ(q(c.extra), "");
    std::vector<std::string> sent;
    DB_INSTANCE* inst = s_->get();
    inst->exec_observer = [](void* ctx, PGconn*, const char* sql) {
      static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
    };
    inst->exec_observer_ctx = &sent;
    const std::vector<std::string> runs = sent_runs(inst->primary, [&] { load(u"dest", true); });
    inst->exec_observer = nullptr;
    // The columns' types, asked once, are parsed in their execution's round trip.
    size_t type_reads = 0;
    for (const std::string& r : runs)
      if (r.find("attidentity") != std::string::npos) {
        ++type_reads;
        EXPECT_NE(r.find("\tBind\t \"\" \"vyr_"), std::string::npos) << r;  // the statement's execution
      }
    EXPECT_EQ(type_reads, 1u);
    size_t copies = 0, srids = 0;
    for (const std::string& t : sent) {
      copies += t.rfind("COPY vyr.dest (objectid, shape) FROM STDIN", 0) == 0 ? 1 : 0;
      srids += t.find(kSridRead) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(copies > 0, c.copy) << copies;
    // The batches take the srid the statement was made with: the load looks it up once.
    EXPECT_EQ(srids, 2u) << "the code's srid known to PostGIS, then counted";
    EXPECT_EQ(rows("vyr.dest"), expected);
    EXPECT_EQ(q("SELECT count(*) FROM vyr.dest_log"), c.logged);
  }
  layer_.coordref = ref_;
}

// A load inside a user transaction with a commit interval: each interval's commit ends
// the last COPY's savepoint with it (no release waits a round trip of its own before the
// commit), the rows up to it are committed and seen by other sessions at once, and a
// failing row after a commit is answered as before, the committed rows kept.
TEST_F(StreamSpatial, IntervalCommitsEndTheBatchesSavepointsWithTheCommit) {
  struct Case {
    const char* what;
    int32_t bad;           // the row whose id repeats row 1's (0: none)
    const char* left;      // rows in the table once the transaction ends
  };
  const Case cases[] = {
      {"every row good", 0, "1000"},
      {"a failing row after the second commit", 750, "600"},
  };
  constexpr int32_t kRows = 1000, kInterval = 300;
  ASSERT_EQ(q("CREATE TABLE vyr.dest (objectid integer PRIMARY KEY, shape public.geometry)"), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(q("TRUNCATE vyr.dest"), "");
    DB_INSTANCE* inst = s_->get();
    ASSERT_EQ(DB_trans_set_autocommit(inst, kInterval), 0);
    ASSERT_EQ(DB_trans_user_start(inst), 0);
    wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"dest");
    ASSERT_NO_FATAL_FAILURE(start_shape_insert(u"vyr.dest"));
    std::string seen_mid_load;
    int failures = 0;
    int32_t reported_at = 0;
    const std::vector<std::string> runs = sent_runs(inst->primary, [&] {
      for (int32_t i = 1; i <= kRows; ++i) {
        int32_t id = i == c.bad ? 1 : i;
        KxShape sh = shape("POINT (" + std::to_string(10 + i % 400) + " " + std::to_string(20 + i % 700) + ")");
        void* values[2] = {&id, sh};
        int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
        const int rc = DB_stream_execute_insert_table(stream_, ind, values, 1, 0);
        KxShapeFree(sh);
        if (rc != 0) {
          EXPECT_EQ(rc, QO_DB_IO_ERROR);
          EXPECT_NE(vyr::core::narrow(stream_->common.xerr.message).find("dest_pkey"), std::string::npos)
              << "the failing row's own error: " << vyr::core::narrow(stream_->common.xerr.message);
          ++failures, reported_at = i;
          break;
        }
        if (i == 650) seen_mid_load = q("SELECT count(*) FROM vyr.dest");
      }
      if (failures == 0) EXPECT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
    });
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
    EXPECT_EQ(DB_trans_user_commit(inst) == 0, c.bad == 0);
    ASSERT_EQ(DB_trans_set_autocommit(inst, 0), 0);
    EXPECT_EQ(failures, c.bad ? 1 : 0);
    if (c.bad) {
      EXPECT_GE(reported_at, c.bad);
      EXPECT_LE(reported_at, 900) << "answered by the call that sends its batch or the next, at the latest the next commit's";
    } else {
      EXPECT_EQ(seen_mid_load, "600") << "the rows up to the second interval commit, seen by another session";
    }
    EXPECT_EQ(q("SELECT count(*) FROM vyr.dest"), c.left);
    // The runs of messages sent on the primary: an interval's commit goes right after the
    // last COPY's answer; the one release sent alone is the flush's (no commit follows it).
    size_t commits = 0, lone_releases = 0, copies = 0;
    for (const std::string& r : runs) {
      if (r.find("COMMIT; BEGIN") != std::string::npos) ++commits;
      if (r.find("COPY vyr.dest") != std::string::npos) ++copies;
      const size_t release = r.find("\"RELEASE SAVEPOINT bp_");
      if (release != std::string::npos && r.find(';', release) == std::string::npos) ++lone_releases;
    }
    EXPECT_GT(copies, 0u) << "the batches went as COPYs";
    EXPECT_EQ(commits, c.bad ? 2u : 3u) << "an interval commit each 300 rows";
    EXPECT_EQ(lone_releases, c.bad ? 0u : 1u);
  }
  layer_.table_name[0] = 0;
  wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"shapes");
}

// The statements an instance sends on its primary connection while it lives.
struct PrimaryLog {
  explicit PrimaryLog(DB_INSTANCE* instance) : inst(instance) {
    inst->exec_observer = [](void* ctx, PGconn* conn, const char* text) {
      auto* self = static_cast<PrimaryLog*>(ctx);
      if (conn == self->inst->primary) self->sql.push_back(text);
    };
    inst->exec_observer_ctx = this;
  }
  ~PrimaryLog() { inst->exec_observer = nullptr; }
  PrimaryLog(const PrimaryLog&) = delete;
  PrimaryLog& operator=(const PrimaryLog&) = delete;
  DB_INSTANCE* inst;
  std::vector<std::string> sql;
};

// One statement starts the COPYs of every batch up to the interval's next commit, each
// under its savepoint, so that the database goes from one batch to the next without
// waiting for the client. Whatever comes before a started COPY has its batch ends it
// cleanly: another statement on the connection (the gathered rows go later), the user's
// commit or rollback, the stream's flush; a failing row is answered as before.
TEST_F(StreamSpatial, OneStatementStartsTheCopiesUpToTheCommit) {
  enum class Mid { kNone, kStatement, kCommit, kRollback, kFlush };
  struct Case {
    const char* what;
    Mid mid;
    const char* seen;  // by the statement inside the transaction
    const char* left;  // rows in the table once the transaction ends
    size_t starts;     // statements that start COPYs
    int32_t interval;  // the autocommit interval (0: no intermediate commits)
    int32_t rows;
    size_t first, second, third;  // the COPYs the first three starts hold
  };
  // Batches of 100 rows, the first hundred rows a COPY of their own (answered by the call
  // that sends it). A commit every 300 rows: then COPYs of rows 101-300, 301-600, 601-900
  // and 901-1000, a span each. Without intermediate commits a start holds 8 COPYs: rows
  // 101-900, 901-1700, then 1701-2000.
  const Case cases[] = {
      {"a load of 1000 rows", Mid::kNone, "", "1000", 5, 300, 1000, 1, 2, 3},
      {"another statement on the connection mid-span", Mid::kStatement, "700", "1000", 6, 300, 1000, 1, 2, 3},
      {"the user's commit mid-span", Mid::kCommit, "", "750", 4, 300, 1000, 1, 2, 3},
      {"the user's rollback mid-span", Mid::kRollback, "", "600", 4, 300, 1000, 1, 2, 3},
      {"the stream's flush mid-span", Mid::kFlush, "", "750", 4, 300, 1000, 1, 2, 3},
      {"a load of 2000 rows without intermediate commits", Mid::kNone, "", "2000", 4, 0, 2000, 1, 8, 8},
  };
  constexpr int32_t kMid = 750;
  ASSERT_EQ(q("CREATE TABLE vyr.dest (objectid integer PRIMARY KEY, shape public.geometry)"), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(q("TRUNCATE vyr.dest"), "");
    DB_INSTANCE* inst = s_->get();
    PrimaryLog primary(inst);
    std::vector<std::string>& log = primary.sql;  // statements sent on the primary
    ASSERT_EQ(DB_trans_set_autocommit(inst, c.interval), 0);
    ASSERT_EQ(DB_trans_user_start(inst), 0);
    wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"dest");
    // Batches of 100 rows, as MAXARRAYSIZE sets them by default.
    const int32_t array_size = stream_->rec.settings[3], buffer = stream_->rec.settings[4];
    stream_->rec.settings[3] = 100, stream_->rec.settings[4] = 1 << 20;
    ASSERT_NO_FATAL_FAILURE(start_shape_insert(u"vyr.dest"));
    stream_->rec.settings[3] = array_size, stream_->rec.settings[4] = buffer;
    std::string seen;
    const int32_t last = c.mid == Mid::kNone || c.mid == Mid::kStatement ? c.rows : kMid;
    for (int32_t i = 1; i <= last; ++i) {
      int32_t id = i;
      KxShape sh = shape("POINT (" + std::to_string(10 + i % 400) + " " + std::to_string(20 + i % 700) + ")");
      void* values[2] = {&id, sh};
      int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
      ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 1, 0), 0)
          << i << " " << vyr::core::narrow(stream_->common.xerr.message);
      KxShapeFree(sh);
      if (i == kMid && c.mid == Mid::kStatement) {
        vyr::pg::DBCursor cur;
        ASSERT_EQ(cur.executeImmediate(inst, nullptr, u"SELECT count(*) FROM vyr.dest"), 0);
        int ind64 = 0;
        int64_t n = -1;
        EXPECT_EQ(cur.getInt64(1, &ind64, &n), 0);
        seen = std::to_string(n);
        cur.close();
      }
    }
    switch (c.mid) {
      case Mid::kCommit: EXPECT_EQ(DB_trans_user_commit(inst), 0); break;
      case Mid::kRollback: EXPECT_EQ(DB_trans_user_rollback(inst), 0); break;
      default: break;
    }
    EXPECT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
    if (c.mid != Mid::kCommit && c.mid != Mid::kRollback) EXPECT_EQ(DB_trans_user_commit(inst), 0);
    inst->exec_observer = nullptr;
    ASSERT_EQ(DB_trans_set_autocommit(inst, 0), 0);
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(q("SELECT count(*) FROM vyr.dest"), c.left);
    EXPECT_EQ(q("SELECT count(DISTINCT objectid) FROM vyr.dest"), c.left) << "no row twice";
    // Each start covers the batches up to its commit: rows 1-100 one, 101-300 two, 301-600
    // three.
    std::vector<size_t> spans;
    for (const std::string& t : log)
      if (t.find("SAVEPOINT bp_") != std::string::npos && t.find("COPY vyr.dest") != std::string::npos) {
        size_t n = 0;
        for (size_t at = t.find("COPY vyr.dest"); at != std::string::npos; at = t.find("COPY vyr.dest", at + 1)) ++n;
        spans.push_back(n);
      }
    EXPECT_EQ(spans.size(), c.starts);
    ASSERT_GE(spans.size(), 3u);
    EXPECT_EQ(spans[0], c.first);
    EXPECT_EQ(spans[1], c.second);
    EXPECT_EQ(spans[2], c.third);
  }
  layer_.table_name[0] = 0;
  wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"shapes");
}

// The first hundred rows of a load in a user transaction go in one COPY, no savepoint
// or execution per row, yet each keeps what its own savepoint gave it: a refused row is
// taken back alone (its rows replayed one at a time), the rows around it stay with their
// extent, its own error answers the call that sent the batch (or the flush), and the
// transaction goes on.
TEST_F(StreamSpatial, TheFirstHundredRowsGoInOneCopyWhoseRowsKeepTheirSavepoints) {
  struct Case {
    const char* what;
    int32_t rows, bad;       // bad: the refused row (0 none), far outside the others
    int32_t reported_at;     // the call that answers its error, rows + 1 for the flush
    const char* left;        // rows once the transaction is committed
    int32_t vertices = 0;    // large shapes: the first batch goes short, the rest ahead
  };
  const Case cases[] = {
      {"every row good", 150, 0, 0, "150"},
      {"a refused row, answered by the hundredth row's call", 150, 40, 100, "148"},
      {"a refused row, answered by the flush", 60, 40, 61, "59"},
      {"large shapes", 150, 0, 0, "150", 400},
  };
  ASSERT_EQ(q("CREATE TABLE vyr.first_rows (objectid integer, shape public.geometry CHECK (public.ST_XMax(shape) < 1000))"), "");
  wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"first_rows");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(q("TRUNCATE vyr.first_rows"), "");
    DB_INSTANCE* inst = s_->get();
    PrimaryLog primary(inst);
    std::vector<std::string>& log = primary.sql;  // statements sent on the primary
    ASSERT_EQ(DB_trans_user_start(inst), 0);
    const int32_t array_size = stream_->rec.settings[3], buffer = stream_->rec.settings[4];
    stream_->rec.settings[3] = 100, stream_->rec.settings[4] = 1 << 20;
    ASSERT_NO_FATAL_FAILURE(start_shape_insert(u"vyr.first_rows"));
    stream_->rec.settings[3] = array_size, stream_->rec.settings[4] = buffer;
    stream_->rec.extents[0] = PgExtent{};
    int32_t reported_at = 0;
    std::string error;
    for (int32_t i = 1; i <= c.rows; ++i) {
      int32_t id = i;
      const int32_t x = i == c.bad ? 5000 : 10 + i;
      std::string wkt = "POINT (" + std::to_string(x) + " 20)";
      if (c.vertices > 0) {
        // A line of many vertices from (x 20) to (x 21).
        wkt = "LINESTRING (";
        for (int32_t v = 0; v < c.vertices; ++v)
          wkt += (v ? ", " : "") + std::to_string(x) + "." + std::to_string(v % 2) + " " + std::to_string(20 + v / (c.vertices - 1));
        wkt += ")";
      }
      KxShape sh = shape(wkt);
      void* values[2] = {&id, sh};
      int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
      if (DB_stream_execute_insert_table(stream_, ind, values, 1, 0) != 0 && reported_at == 0)
        reported_at = i, error = vyr::core::narrow(stream_->common.xerr.message);
      KxShapeFree(sh);
    }
    if (DB_stream_flush_buffered_inserts(stream_) != 0 && reported_at == 0)
      reported_at = c.rows + 1, error = vyr::core::narrow(stream_->common.xerr.message);
    EXPECT_EQ(reported_at, c.reported_at);
    if (c.bad) EXPECT_NE(error.find("first_rows_shape_check"), std::string::npos) << "its own error: " << error;
    // The refused row's shape is not in the extent; the stored ones are.
    EXPECT_DOUBLE_EQ(stream_->rec.extents[0].minx, 11);
    EXPECT_DOUBLE_EQ(stream_->rec.extents[0].maxx, 10 + c.rows + (c.vertices ? 0.1 : 0));
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
    EXPECT_EQ(DB_trans_user_commit(inst), 0) << "the transaction went on";
    inst->exec_observer = nullptr;
    EXPECT_EQ(q("SELECT count(*) FROM vyr.first_rows"), c.left);
    EXPECT_EQ(q("SELECT count(*) FROM vyr.first_rows WHERE objectid = 40"), c.bad ? "0" : "1");
    // Before the first COPY's start nothing per row; a row's own savepoint only where its
    // batch is replayed.
    size_t first_copy = log.size(), row_savepoints = 0;
    for (size_t k = 0; k < log.size(); ++k) {
      if (first_copy == log.size() && log[k].find("COPY vyr.first_rows") != std::string::npos) first_copy = k;
      if (first_copy < k && log[k].rfind("SAVEPOINT sp_", 0) == 0) ++row_savepoints;
    }
    ASSERT_LT(first_copy, log.size());
    for (size_t k = 0; k < first_copy; ++k) EXPECT_EQ(log[k].find("INSERT INTO"), std::string::npos) << log[k];
    // The replay: each row of the batch under its savepoint but the sending call's own;
    // with large shapes the rows after the short first batch, up to the hundredth.
    if (c.vertices == 0) {
      EXPECT_EQ(row_savepoints, size_t(c.bad == 0 ? 0 : c.reported_at == 100 ? 99 : c.rows)) << "row savepoints";
    } else {
      EXPECT_GT(row_savepoints, 80u) << "rows sent ahead one by one";
      EXPECT_LT(row_savepoints, 100u) << "after a first batch of a few rows";
    }
  }
  layer_.table_name[0] = 0;
  wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"shapes");
}

// Shape updates on a plain table: by a WHERE text (row by row: the rows are selected,
// then each is updated by its row id), by row id, and by a row id given as the last
// value. A NULL shape goes as one WHERE statement; rows the text misses are untouched.
TEST_F(StreamSpatial, ShapesAreUpdatedByWhereTextAndByRowId) {
  insert_shapes({"POINT (1 1)", "POINT (2 2)", "POINT (3 3)", "POINT (4 4)"});
  stream_->common.layer = &layer_;
  DB_REGINFO r = {};
  std::memcpy(r.tag, "ReG", 4);
  r.registration_id = 1;
  r.object_flags = DB_REG_ROWID_COLUMN;
  wcopy(r.owner, DB_REGINFO_NAME_LEN, u"vyr");
  wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"shapes");
  wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  DB_COLUMN_DEF defs[2] = {};
  wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"shape"), defs[0].type = PG_CT_SHAPE;
  wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"objectid"), defs[1].type = PG_CT_INTEGER, defs[1].size = 4;
  auto where_update = [&](const std::u16string& where, KxShape value, int16_t indicator) {
    auto* text = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
    std::memcpy(text, where.c_str(), where.size() * sizeof(VYRWCHAR));
    const VYRWCHAR* cols[] = {u"shape"};
    EXPECT_EQ(DB_stream_init_update_table(stream_, &r, u"vyr.shapes", 1, cols, text), 0);
    EXPECT_EQ(DB_stream_init_update_buffer(stream_, 1, defs), 0);
    void* values[] = {value};
    int16_t ind[] = {indicator};
    return DB_stream_execute_update_table(stream_, ind, values, 0);
  };
  auto rows = [&] {
    EXPECT_EQ(db_trans_commit(s_->get()), 0);
    return q("SELECT string_agg(objectid || ':' || coalesce(ST_AsText(shape), '-'), ',' ORDER BY objectid) FROM "
             "vyr.shapes");
  };

  KxShape ten = shape("POINT (10 10)");
  EXPECT_EQ(where_update(u"objectid IN (1, 2)", ten, DB_IND_VALUE), 0);
  EXPECT_EQ(stream_->rec.rows_affected, 2);
  EXPECT_EQ(rows(), "1:POINT(10 10),2:POINT(10 10),3:POINT(3 3),4:POINT(4 4)");
  EXPECT_EQ(where_update(u"WHERE objectid = 99", ten, DB_IND_VALUE), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(where_update(u"objectid = 2", nullptr, DB_IND_NULL), 0);
  EXPECT_EQ(rows(), "1:POINT(10 10),2:-,3:POINT(3 3),4:POINT(4 4)");

  // One row by the row id of the init, then rows by the id given with each row.
  KxShape thirty = shape("POINT (30 30)"), forty = shape("LINESTRING (40 40, 41 42)");
  VYRWCHAR c0[DB_COLUMN_NAME_LEN] = u"shape", c1[DB_COLUMN_NAME_LEN] = u"objectid";
  VYRWCHAR* cols[] = {c0, c1};
  ASSERT_EQ(DB_stream_init_set_row(stream_, &r, 3, 1, cols, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs), 0);
  void* one[] = {thirty};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, one, 0, nullptr, 0), 0);
  ASSERT_EQ(DB_stream_init_set_row(stream_, &r, -1, 2, cols, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), 0);
  int32_t id = 4;
  void* by_id[] = {forty, &id};
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, by_id, 0, nullptr, 0), 0);
  id = 98;
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, by_id, 0, nullptr, 0), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(rows(), "1:POINT(10 10),2:-,3:POINT(30 30),4:LINESTRING(40 40,41 42)");

  // A shape the layer does not take changes nothing; without a layer shapes are refused.
  layer_.eflags = PG_STORAGE_POSTGIS | KX_TYPE_AREA_FLAG;
  EXPECT_EQ(where_update(u"objectid = 1", thirty, DB_IND_VALUE), QO_INVALID_SHAPE_TYPE);
  EXPECT_EQ(rows(), "1:POINT(10 10),2:-,3:POINT(30 30),4:LINESTRING(40 40,41 42)");
  stream_->common.layer = nullptr;
  const VYRWCHAR* shape_only[] = {u"shape"};
  auto* text = static_cast<VYRWCHAR*>(std::calloc(16, sizeof(VYRWCHAR)));
  std::memcpy(text, u"objectid = 1", 13 * sizeof(VYRWCHAR));
  ASSERT_EQ(DB_stream_init_update_table(stream_, &r, u"vyr.shapes", 1, shape_only, text), 0);
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 1, defs), QO_UNSUPPORTED_STORAGE);
  for (KxShape s : {ten, thirty, forty}) KxShapeFree(s);
}

TEST_F(StreamSpatial, ExtentStatisticsEqualSqlAggregates) {
  insert_shapes(fixture_shapes(2000));
  stream_->common.layer = &layer_;
  const VYRWCHAR* tables[] = {u"vyr.shapes"};
  const VYRWCHAR* cols[] = {u"objectid"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables, info.column_count = 1, info.columns = cols;
  auto sql_counts = [&](double x0, double y0, double x1, double y1) {
    std::string env = "public.ST_MakeEnvelope(" + fmt(x0) + "," + fmt(y0) + "," + fmt(x1) + "," + fmt(y1) + ",4326)";
    return q("SELECT count(*) || '/' || coalesce(sum(public.ST_NPoints(shape)), 0) FROM vyr.shapes WHERE shape && " +
             env);
  };
  auto got = [](const DB_EXTENT_CELL& c) { return std::to_string(c.features) + "/" + std::to_string(c.points); };

  // Counting per extent: the whole layer, a box, the same box again.
  DB_EXTENT_REQUEST counted[3] = {{1, 1, 0, 0, 1, 1}, {52.25, 32.25, 252.25, 182.25, 1, 1},
                                  {52.25, 32.25, 252.25, 182.25, 1, 1}};
  int32_t n = 0;
  DB_EXTENT_CELL* cells = nullptr;
  ASSERT_EQ(DB_stream_calculate_extent_stats(stream_, &info, nullptr, 0, 3, counted, &n, &cells), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(got(cells[0]), q("SELECT count(*) || '/' || sum(public.ST_NPoints(shape)) FROM vyr.shapes"));
  EXPECT_EQ(got(cells[1]), sql_counts(52.25, 32.25, 252.25, 182.25));
  EXPECT_EQ(got(cells[2]), got(cells[1]));
  EXPECT_DOUBLE_EQ(cells[1].minx, 52.25);
  EXPECT_DOUBLE_EQ(cells[1].maxy, 182.25);
  std::free(cells);

  // A 2 x 3 grid: a shape over several cells counts in each, with all its points.
  DB_EXTENT_REQUEST grid[1] = {{2.25, 2.25, 202.25, 302.25, 2, 3}};
  ASSERT_EQ(DB_stream_calculate_extent_stats(stream_, &info, nullptr, DB_EXTENT_STATS_CACHE, 1, grid, &n, &cells), 0);
  ASSERT_EQ(n, 6);
  for (int32_t c = 0; c < 6; ++c) {
    double x0 = 2.25 + (c % 2) * 100, y0 = 2.25 + (c / 2) * 100;
    EXPECT_EQ(got(cells[c]), sql_counts(x0, y0, x0 + 100, y0 + 100)) << "cell " << c;
  }
  // Asked again with the cache: the same cells, without reading the (now empty) table.
  ASSERT_EQ(q("DELETE FROM vyr.shapes"), "");
  DB_EXTENT_CELL* again = nullptr;
  ASSERT_EQ(DB_stream_calculate_extent_stats(stream_, &info, nullptr, DB_EXTENT_STATS_CACHE, 1, grid, &n, &again), 0);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(std::memcmp(cells, again, sizeof(DB_EXTENT_CELL) * 6), 0);
  std::free(again);
  std::free(cells);
  // Without the cache flag the call counts again.
  ASSERT_EQ(DB_stream_calculate_extent_stats(stream_, &info, nullptr, 0, 1, grid, &n, &cells), 0);
  EXPECT_EQ(cells[0].features, 0);
  std::free(cells);

  DB_EXTENT_REQUEST bad[1] = {{0, 0, 1, 1, 0, 1}};
  EXPECT_EQ(DB_stream_calculate_extent_stats(stream_, &info, nullptr, 0, 1, bad, &n, &cells), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_calculate_extent_stats(stream_, &info, nullptr, 1, 1, counted, &n, &cells), QO_NO_STATISTICS);
}

TEST_F(StreamSpatial, SpatialFilterSqlUsesTheConnectionsPostgisSchema) {
  VYRWCHAR sql[DB_TEXT_OUT_LEN];
  ASSERT_EQ(DB_connection_get_spatial_filter_sql(s_->get(), u"shape", 8, 8, u"T*F**F***", sql), 0);
  std::string text;
  text = vyr::core::narrow(sql);
  std::string schema = q("SELECT n.nspname FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                         "WHERE t.typname = 'geometry'");
  EXPECT_EQ(text, schema + ".ST_Relate(shape," + schema + ".ST_setSRID(" + schema +
                      ".ST_GeomFromWKB($1),$2),'T*F**F***') = 't'");
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(s_->get(), u"shape", 8, 8, u"T*F'); DROP TABLE x; --", sql),
            QO_INVALID_PARAM_VALUE);
}

}  // namespace

namespace {

TEST_F(StreamSpatial, DistinctValuesEqualSqlGroupCounts) {
  ASSERT_EQ(q("CREATE TABLE vyr.vals (name varchar(20), stamp timestamp, amount numeric, raw bytea, flag boolean)"), "");
  ASSERT_EQ(q("INSERT INTO vyr.vals SELECT 'n' || (i % 7), timestamp '2026-01-01 08:00' + (i % 4) * interval '1 day', "
              "i % 3, 'x', i % 2 = 0 FROM generate_series(1, 60) i"),
            "");
  DB_INSTANCE* inst = s_->get();
  struct {
    const char16_t* sql;
    int32_t kind;
  } kinds[] = {{u"SELECT name FROM vyr.vals", DB_DISTINCT_STRING}, {u"SELECT stamp FROM vyr.vals", DB_DISTINCT_DATE},
               {u"SELECT amount FROM vyr.vals", DB_DISTINCT_DOUBLE}, {u"SELECT flag FROM vyr.vals", DB_DISTINCT_INT},
               {u"SELECT raw FROM vyr.vals", QO_NO_DISTINCT_VALUES}};
  for (const auto& k : kinds) {
    DBCursor cur;
    ASSERT_EQ(cur.prepare(inst, nullptr, k.sql), 0);
    int32_t kind = 0, type = 0, size = 0;
    int rc = db_attr_column_kind(inst, &cur, &kind, &type, &size);
    EXPECT_EQ(rc < 0 ? rc : kind, k.kind);
  }
  // The names, read in order, become one entry per distinct value with its count.
  DBCursor cur;
  ASSERT_EQ(cur.prepare(inst, nullptr, u"SELECT name FROM vyr.vals ORDER BY name"), 0);
  DB_DISTINCT_LIST names;
  names.kind = DB_DISTINCT_WSTRING;
  int32_t capacity = 0;
  VYRWCHAR last[21] = {};
  int rc = 0;
  for (bool first = true; rc == 0; first = false) {
    if ((rc = first ? cur.execute() : cur.fetch()) != 0) break;
    VYRWCHAR v[21] = {};
    int ind = 0;
    ASSERT_EQ(cur.getWString(1, &ind, v, 21), 0);
    ASSERT_EQ(db_distinct_add_wstring(v, 20, 0, last, &capacity, &names), 0);
  }
  EXPECT_EQ(rc, -4);
  std::string got;
  for (int32_t i = 0; i < names.count; ++i) {
    std::string n;
    n = vyr::core::narrow(names.entries[i].value.s);
    got += (i ? "," : "") + n + ":" + std::to_string(names.entries[i].count);
  }
  EXPECT_EQ(got, q("SELECT string_agg(name || ':' || c, ',' ORDER BY name) FROM (SELECT name, count(*) c FROM vyr.vals "
                   "GROUP BY name) g"));
  db_distinct_list_free(&names);

  // Dates with a limit of 3: the fourth day is refused, the list keeps three counted days.
  DBCursor dates_cur;
  ASSERT_EQ(dates_cur.prepare(inst, nullptr, u"SELECT stamp FROM vyr.vals ORDER BY stamp"), 0);
  DB_DISTINCT_LIST dates;
  dates.kind = DB_DISTINCT_DATE;
  capacity = 0;
  DB_DATE_VALUE lastd{};
  rc = 0;
  int add = 0;
  for (bool first = true; rc == 0 && add == 0; first = false) {
    if ((rc = first ? dates_cur.execute() : dates_cur.fetch()) != 0) break;
    PgTime t;
    int ind = 0;
    ASSERT_EQ(dates_cur.getTimestamp(1, &ind, &t), 0);
    DB_DATE_VALUE d{t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    add = db_distinct_add_datetime(&d, 3, &lastd, &capacity, &dates);
  }
  EXPECT_EQ(add, QO_TOO_MANY_DISTINCT);
  ASSERT_EQ(dates.count, 3);
  std::string counts;
  for (int32_t i = 0; i < 3; ++i) counts += (i ? "," : "") + std::to_string(dates.entries[i].count);
  EXPECT_EQ(counts, q("SELECT string_agg(c::text, ',' ORDER BY s) FROM (SELECT stamp s, count(*) c FROM vyr.vals "
                      "GROUP BY stamp ORDER BY stamp LIMIT 3) g"));
  db_distinct_list_free(&dates);
}

TEST_F(StreamSpatial, EachPassingRowCarriesItsFiltersResults) {
  insert_shapes({"POINT (10 10)", "POINT (60 60)", "POINT (150 150)"});
  const VYRWCHAR* tables[] = {u"vyr.shapes"};
  const VYRWCHAR* cols[] = {u"objectid", u"shape"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables, info.column_count = 2, info.columns = cols;
  info.postfix = u"ORDER BY objectid";
  ASSERT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, &layer_), 0);
  int16_t n = 0;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
  // Intersection filters: the first box holds points 1 and 2, the second holds 2 and 3;
  // a row passes when both hold it, each proven by its envelope alone.
  KxShape near = shape("POLYGON ((0 0, 100 0, 100 100, 0 100, 0 0))");
  KxShape far = shape("POLYGON ((50 50, 200 50, 200 200, 50 200, 50 50))");
  QO_FILTER f[2] = {};
  for (int i = 0; i < 2; ++i) f[i].filter_kind = QO_FILTER_KIND_SHAPE, f[i].method = 2, f[i].truth = 1;
  f[0].shape = near, f[1].shape = far;
  int64_t env[4] = {far->minx, far->miny, near->maxx, near->maxy};
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream_, 2, f, env, 0), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  int32_t id = 0;
  COMPRESSED_FEATURE feature{};
  void* values[2] = {&id, &feature};
  int16_t ind[2];
  int32_t results[2] = {-7, -7};
  std::string rows;
  int rc;
  while ((rc = DB_stream_fetch_row(stream_, 0, values, ind, results, nullptr)) == 0) {
    rows += std::to_string(id) + ":" + std::to_string(results[0] == DB_SPATIAL_ENVELOPE_PROVEN) +
            std::to_string(results[1] == DB_SPATIAL_ENVELOPE_PROVEN) + " ";
    results[0] = results[1] = -7;
  }
  EXPECT_EQ(rc, -4);
  EXPECT_EQ("2:11 ", rows) << "the one row both filters pass, each filter's result proven";
  MUB_comp_feature_free(&feature);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  KxShapeFree(near);
  KxShapeFree(far);
}

}  // namespace
