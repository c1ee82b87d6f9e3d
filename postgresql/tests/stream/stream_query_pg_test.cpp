// Layer queries against the test bed: a PostGIS layer queried through the stream
// exports returns exactly the rows and shapes PostGIS returns for the same SELECT;
// the end of rows, re-execution, NULL shapes, "count" columns, caller parameters and a
// large result fetched through the server cursor in bounded batches.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_db_stream.h"
#include "statement/pg_dbms.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "spatial_ref/pg_spatial_ref_info.h"
#include "stream/pg_stream.h"
#include "stream/pg_stream_query.h"
#include "pq.h"
#include "systab_db.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

std::string hex(const uint8_t* p, int32_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += d[p[i] >> 4], out += d[p[i] & 15];
  return out;
}

class StreamQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<ScratchDb>();
    // Coordinates on a 0.125 grid, so system units of 1/1000 hold them exactly.
    ASSERT_EQ(q("CREATE TABLE vyr.roads (objectid integer PRIMARY KEY, name varchar(40), shape public.geometry)"), "");
    ASSERT_EQ(q("INSERT INTO vyr.roads SELECT i, 'road ' || i, CASE WHEN i % 97 = 0 THEN NULL "
                "WHEN i % 3 = 0 THEN public.ST_SetSRID(public.ST_MakePoint(i * 0.5, i * 0.25), 4326) "
                "WHEN i % 3 = 1 THEN public.ST_SetSRID(public.ST_MakeLine(public.ST_MakePoint(i, 1.125), "
                "public.ST_MakePoint(i + 2.5, 7.75)), 4326) "
                "ELSE public.ST_SetSRID(public.ST_Translate('POLYGON((0 0, 4 0, 4 4, 0 4, 0 0), "
                "(1 1, 1 2.5, 2.5 2.5, 1 1))'::public.geometry, i, i * 0.5), 4326) END "
                "FROM generate_series(1, 3000) i"),
              "");
    s_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(s_->ok());
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 250;
    options.attrbufsize = 64000;
    DB_STREAM_CALLER caller{u"vyr", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, s_->get(), &caller, &options), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -10000, -10000, 1000, 0, 1, 0, 1), 0);
    ref_->srid = 4326;
    layer_.layer_id = 5;
    layer_.eflags = PG_STORAGE_POSTGIS | 0x2 | 0x4 | 0x10 | 0x40000;
    layer_.privileges = QO_PRIV_SELECT;
    wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"vyr");
    wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"roads");
    wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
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

  int query(std::vector<const VYRWCHAR*> columns, const VYRWCHAR* where, const QO_LAYER* layer) {
    const VYRWCHAR* tables[] = {u"vyr.roads"};
    DB_QUERYINFO info{};
    info.table_count = 1, info.tables = tables;
    info.column_count = int32_t(columns.size()), info.columns = columns.data();
    info.where = where;
    info.postfix = u"ORDER BY objectid";
    return DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, layer);
  }

  // Every row as "id|name|wkb hex" (wkb written back from the fetched feature).
  std::vector<std::string> fetch_all(int16_t ncols) {
    std::vector<std::string> rows;
    int32_t id = 0;
    VYRWCHAR name[41];
    COMPRESSED_FEATURE shape{};
    void* values[3] = {&id, name, &shape};
    int16_t ind[3];
    int rc;
    while ((rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr)) == 0) {
      std::string row = std::to_string(id) + "|";
      std::string n;
      n = vyr::core::narrow(name);
      row += n + "|";
      if (ncols > 2 && ind[2] == DB_IND_VALUE) {
        std::vector<uint8_t> wkb(size_t(shape.numofpts) * 16 + 4096);
        int32_t len = int32_t(wkb.size());
        EXPECT_EQ(KxShapeToWkb(&shape, len, &len, wkb.data()), 0);
        row += hex(wkb.data(), len);
      } else if (ncols > 2) {
        row += "NULL";
      }
      rows.push_back(row);
    }
    EXPECT_EQ(rc, -4) << "the rows end with -4";
    MUB_comp_feature_free(&shape);
    return rows;
  }

  // PostGIS's own answer for the same rows.
  std::vector<std::string> expected(const std::string& where) {
    std::string all = q("SELECT string_agg(objectid || '|' || name || '|' || coalesce(encode(public.ST_AsBinary("
                        "shape, 'NDR'), 'hex'), 'NULL'), E'\\n' ORDER BY objectid) FROM vyr.roads" + where);
    std::vector<std::string> out;
    size_t b = 0;
    while (b <= all.size()) {
      size_t e = all.find('\n', b);
      if (e == std::string::npos) e = all.size();
      out.push_back(all.substr(b, e - b));
      b = e + 1;
    }
    return out;
  }

  std::unique_ptr<ScratchDb> db_;
  std::unique_ptr<Session> s_;
  DB_STREAM* stream_ = nullptr;
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
};

TEST_F(StreamQuery, LayerQueryReturnsWhatPostgisReturns) {
  struct {
    const VYRWCHAR* where;
    std::string sql_where;
  } cases[] = {{nullptr, ""}, {u"objectid % 7 = 0 AND name LIKE 'road %'", " WHERE objectid % 7 = 0"}};
  for (const auto& c : cases) {
    ASSERT_EQ(query({u"objectid", u"name", u"shape"}, c.where, &layer_), 0);
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    QO_LAYER** layers = nullptr;
    int32_t* kinds = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, &defs, &layers, &kinds), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(defs[0].type, PG_CT_INTEGER);
    EXPECT_EQ(defs[1].type, PG_CT_STRING);
    EXPECT_EQ(defs[2].type, PG_CT_SHAPE);
    EXPECT_EQ(kinds[2], 8);
    EXPECT_EQ(layers[2], stream_->common.layer);
    std::free(defs);
    std::free(layers);
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
    std::vector<std::string> got = fetch_all(3);
    EXPECT_EQ(got, expected(c.sql_where));
    EXPECT_EQ(DB_stream_fetch_row(stream_, 0, nullptr, nullptr, nullptr, nullptr), -4) << "stays at the end";
    // Executed again: the same rows, without a new prepare.
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(fetch_all(3).size(), got.size());
    ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
  }
}

// PostGIS turns the SRID -1 into the unknown SRID 0 with a notice it formats for every
// row, whether or not any client takes it: the layer query's text, run with notices on,
// raises none, and its shapes are byte for byte those of the -1 form.
TEST_F(StreamQuery, ShapesAreReadWithoutANoticePerRow) {
  DB_INSTANCE* inst = s_->get();
  ASSERT_EQ(db_get_postgis_version(inst, inst->postgis_version), 0);  // as the instance's open reads it
  ASSERT_GE(inst->postgis_version[0], 2);
  ASSERT_EQ(query({u"objectid", u"shape"}, u"objectid <= 200", &layer_), 0);
  const PgStreamQuery* sq = db_stream_query_get(stream_, false);
  ASSERT_NE(sq, nullptr);
  const std::string text = vyr::core::narrow(sq->q.statement.c_str());
  const std::string item = "ST_setSRID(vyr.roads.shape,0)";
  const size_t at = text.find(item);
  ASSERT_NE(at, std::string::npos) << text;
  std::string minus_one = text;
  minus_one.replace(at, item.size(), "ST_setSRID(vyr.roads.shape,-1)");
  PqSession c(db_->name(), "", PqStyle{});
  ASSERT_TRUE(c.ok()) << c.error();
  ASSERT_EQ(c.value("SET client_min_messages = notice"), "");
  const std::string rows = c.all_rows(text);
  EXPECT_TRUE(c.notices().empty()) << c.last_notice();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 200);
  // The form the notices come from, as a check that the session would hear them.
  EXPECT_EQ(c.all_rows(minus_one), rows);
  EXPECT_FALSE(c.notices().empty());
  ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
}

// A search path with a schema ahead of the engine's, holding a table of the layer's
// name and PostGIS's function names: a layer query that names its table without the
// schema still reads the user's own table and PostGIS's functions.
TEST_F(StreamQuery, AHostileSearchPathChangesNothingTheQueryReads) {
  ASSERT_EQ(q("CREATE SCHEMA hostile; GRANT USAGE ON SCHEMA hostile TO PUBLIC; "
              "CREATE TABLE hostile.roads (objectid integer, name varchar(40), shape public.geometry); "
              "INSERT INTO hostile.roads VALUES (1, 'planted', NULL); GRANT SELECT ON hostile.roads TO PUBLIC; "
              "CREATE FUNCTION hostile.st_asewkb(public.geometry) RETURNS bytea LANGUAGE sql AS $$ SELECT NULL::bytea $$; "
              "CREATE FUNCTION hostile.st_setsrid(public.geometry, integer) RETURNS public.geometry LANGUAGE sql "
              "AS $$ SELECT NULL::public.geometry $$; "
              "CREATE FUNCTION hostile.st_srid(public.geometry) RETURNS integer LANGUAGE sql AS $$ SELECT 999 $$; "
              "CREATE FUNCTION hostile.st_xmin(public.box3d) RETURNS float8 LANGUAGE sql AS $$ SELECT -1e9::float8 $$; "
              "INSERT INTO hostile.roads VALUES (5, 'planted', NULL); GRANT DELETE ON hostile.roads TO PUBLIC; "
              "ALTER ROLE vyr IN DATABASE \"" + db_->name() + "\" SET search_path = hostile, \"$user\", public"),
            "");
  Session hostile(db_->name());
  ASSERT_TRUE(hostile.ok());
  ASSERT_EQ(db_get_postgis_schema(hostile.get()), 0);
  db_instance_set_session_user(hostile.get(), u"vyr");  // as the server's open sets it
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 250;
  options.attrbufsize = 64000;
  DB_STREAM_CALLER caller{u"vyr", "1_1"};
  DB_STREAM* own = nullptr;
  ASSERT_EQ(DB_stream_init(&own, hostile.get(), &caller, &options), 0);
  std::swap(own, stream_);
  const VYRWCHAR* tables[] = {u"roads"};
  const VYRWCHAR* columns[] = {u"objectid", u"name", u"shape"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables;
  info.column_count = 3, info.columns = columns;
  info.where = u"objectid <= 300";
  info.postfix = u"ORDER BY objectid";
  EXPECT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, &layer_), 0);
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(fetch_all(3), expected(" WHERE objectid <= 300"));
  EXPECT_EQ(DB_stream_close(stream_, 0, 0), 0);
  // The shapes' srid and extent are PostGIS's answers; a delete of a row named by the
  // table alone takes the user's own row.
  int32_t srid = 0;
  EXPECT_EQ(db_layer_get_postgis_srid(hostile.get(), u"vyr", u"roads", u"shape", &srid), 0);
  EXPECT_EQ(srid, 4326);
  double envelope[4] = {}, zm[4] = {};
  EXPECT_EQ(DB_table_get_spatial_extent(hostile.get(), u"vyr", u"roads", u"shape", 0, 0, envelope, zm), 0);
  const std::string extent = "(SELECT public.ST_3DExtent(shape) e FROM vyr.roads) x";
  EXPECT_EQ(envelope[0], std::stod(q("SELECT public.ST_XMin(e)::float8 FROM " + extent)));
  EXPECT_EQ(envelope[3], std::stod(q("SELECT public.ST_YMax(e)::float8 FROM " + extent)));
  EXPECT_EQ(DB_stream_delete_where(stream_, u"roads", u"objectid = 5"), 0);
  ASSERT_EQ(db_trans_commit(hostile.get()), 0);
  EXPECT_EQ(q("SELECT (SELECT count(*) FROM vyr.roads WHERE objectid = 5) || '/' || (SELECT count(*) FROM "
              "hostile.roads WHERE objectid = 5)"),
            "0/1");
  std::swap(own, stream_);
  DB_stream_free(own);
  own->~DB_STREAM();
  std::free(own);
}

TEST_F(StreamQuery, SetUpRefusals) {
  QO_LAYER no_select = layer_;
  no_select.privileges = 0;
  EXPECT_EQ(query({u"name"}, nullptr, &no_select), -25);
  QO_LAYER other = layer_;
  wcopy(other.table_name, QO_LAYER_TABLE_LEN, u"parcels");
  EXPECT_EQ(query({u"name"}, nullptr, &other), -24) << "the layer is not among the query's tables";
  const VYRWCHAR* tables[] = {u"otherdb.vyr.roads"};
  const VYRWCHAR* cols[] = {u"name"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables, info.column_count = 1, info.columns = cols;
  EXPECT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, nullptr), -162);
  EXPECT_EQ(query({u"name"}, u"1 = 1; DELETE FROM vyr.roads", &layer_), -42);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.roads"), "3000");
}

TEST_F(StreamQuery, SqlTextWithParametersCountsAndLargeResults) {
  // Caller parameters on an SQL text, bound in marker order; "count" is a 32-bit integer.
  int32_t lo = 10;
  VYRWCHAR pattern[] = u"road 1%";
  DB_PARAM_VALUE values[2] = {{&lo, DB_IND_VALUE}, {pattern, DB_IND_VALUE}};
  PgParamInfo defs[2] = {{PG_CT_INTEGER, 4}, {PG_CT_STRING, 20}};
  DB_stream_set_parameter_info(stream_, 2, defs, values);
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT count(*) FROM vyr.roads WHERE objectid > ? AND name LIKE ?", 0), 0);
  int16_t n = 0;
  DB_COLUMN_DEF* d = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, &d, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(d[0].type, PG_CT_INTEGER);
  EXPECT_EQ(d[0].size, 4);
  std::free(d);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  int32_t count = 0;
  void* v[1] = {&count};
  int16_t ind[1];
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, v, ind, nullptr, nullptr), 0);
  EXPECT_EQ(std::to_string(count),
            q("SELECT count(*) FROM vyr.roads WHERE objectid > 10 AND name LIKE 'road 1%'"));
  DB_stream_set_parameter_info(stream_, 0, nullptr, nullptr);

  // Numbered markers bind the values they name, not the values in their place.
  DB_PARAM_VALUE reversed[2] = {{pattern, DB_IND_VALUE}, {&lo, DB_IND_VALUE}};
  PgParamInfo reversed_defs[2] = {{PG_CT_STRING, 20}, {PG_CT_INTEGER, 4}};
  DB_stream_set_parameter_info(stream_, 2, reversed_defs, reversed);
  ASSERT_EQ(DB_stream_prepare_sql(stream_,
                                  u"SELECT count(*) FROM vyr.roads WHERE objectid > $2 AND name LIKE $1 AND $2 > 0", 0),
            0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  count = 0;
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, v, ind, nullptr, nullptr), 0);
  EXPECT_EQ(std::to_string(count),
            q("SELECT count(*) FROM vyr.roads WHERE objectid > 10 AND name LIKE 'road 1%'"));
  DB_stream_set_parameter_info(stream_, 0, nullptr, nullptr);

  // Too few values for the markers is refused before the server sees the text.
  DB_stream_set_parameter_info(stream_, 1, defs, values);
  EXPECT_EQ(DB_stream_prepare_sql(stream_, u"SELECT 1 FROM vyr.roads WHERE objectid > ? AND name LIKE ?", 0), -66);
  DB_stream_set_parameter_info(stream_, 0, nullptr, nullptr);

  // 100,000 rows through the server cursor: each batch holds at most one rowset.
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT i, repeat('x', 30)::varchar(40) FROM generate_series(1, 100000) i", 0), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  PgStreamQuery* sq = db_stream_query_get(stream_, false);
  ASSERT_NE(sq, nullptr);
  EXPECT_GT(sq->computed_rowset, 1);
  EXPECT_LE(sq->computed_rowset, 250);
  int32_t i = 0;
  VYRWCHAR text[200];
  void* row[2] = {&i, text};
  int16_t inds[2];
  int64_t rows = 0, sum = 0;
  int rc;
  // The computed rowset sizes the first batch; later batches are the cursor's 1,000 rows.
  while ((rc = DB_stream_fetch_row(stream_, 0, row, inds, nullptr, nullptr)) == 0) {
    ++rows, sum += i;
    if (rows <= sq->computed_rowset) {
      ASSERT_LE(stream_->rec.stmt->getRowCount(), sq->computed_rowset);
    }
    ASSERT_LE(stream_->rec.stmt->getRowCount(), 1000);
  }
  EXPECT_EQ(rc, -4);
  EXPECT_EQ(rows, 100000);
  EXPECT_EQ(sum, int64_t(100000) * 100001 / 2);
}

// An XML parameter is a document for PostgreSQL's XML type, read in the encoding it
// declares; an XML result column comes back as a document behind its header.
TEST_F(StreamQuery, XmlParametersAndResultsAreDocuments) {
  const std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><memo>Caf\xE9</memo>";
  DB_BLOB_VALUE in{int32_t(doc.size()), int32_t(doc.size()),
                   reinterpret_cast<uint8_t*>(const_cast<char*>(doc.data()))};
  DB_PARAM_VALUE values[1] = {{&in, DB_IND_VALUE}};
  PgParamInfo defs[1] = {{PG_CT_XML, 0}};
  DB_stream_set_parameter_info(stream_, 1, defs, values);
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT (xpath('/memo/text()', $1))[1]::varchar(12), $1", 0), 0);
  int16_t n = 0;
  DB_COLUMN_DEF* d = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, &d, nullptr, nullptr), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(d[1].type, PG_CT_XML);
  std::free(d);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  VYRWCHAR text[16] = {};
  DB_BLOB_VALUE out{0, 0, nullptr};
  void* v[2] = {text, &out};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, v, ind, nullptr, nullptr), 0);
  EXPECT_EQ(std::u16string(text), u"Caf\u00E9");
  ASSERT_EQ(ind[1], DB_IND_VALUE);
  const std::string body = "<memo>Caf\xC3\xA9</memo>";
  ASSERT_EQ(out.length, int32_t(8 + body.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data) + 8, body.size()), body);
  EXPECT_EQ(out.data[5] & 0x02, 0x02) << "marked as not compressed";
  std::free(out.data);
  DB_stream_set_parameter_info(stream_, 0, nullptr, nullptr);
}

}  // namespace
