// The query road end to end on PostgreSQL: a layer of a few thousand known shapes read
// through the server with no filter, with a where clause and with each relation filter,
// against PostGIS's own answer for the same predicate; single rows by id; a result of
// many buffers; a long value in pieces.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <vyr/backend/layers.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/client/logfile.h>
#include <vyr/client/query.h>
#include <vyr/layer_record.h>
#include <vyr/proj/rq.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"

namespace {

using vyr::client::ColumnInfo;

constexpr int kShapes = 2500;
// A filter's result for a row whose envelope alone proves the relation.
constexpr int32_t kEnvelopeProven = 0x9080;

class VYR_ON_BED(Query) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Query)() { need({"DB_sp_layers_def_insert", "DB_stream_execute_query", "DB_stream_fetch_row"}); }

  // Squares of 8 units on a 10-unit grid, every fifth one a triangle; a text column and,
  // on the first rows, a long binary value.
  void make_layer() {
    ASSERT_EQ("", q("CREATE TABLE vyr.plots (objectid integer PRIMARY KEY, name varchar(20), doc bytea, "
                    "shape public.geometry(Geometry, 4326))"));
    ASSERT_EQ("", q("INSERT INTO vyr.plots SELECT i, 'plot ' || i, NULL, CASE WHEN i % 5 = 0 THEN "
                    "public.ST_GeomFromText(format('POLYGON((%s %s, %s %s, %s %s, %s %s))', (i % 50) * 10, "
                    "(i / 50) * 10, (i % 50) * 10 + 8, (i / 50) * 10, (i % 50) * 10, (i / 50) * 10 + 8, (i % 50) * 10, "
                    "(i / 50) * 10), 4326) ELSE public.ST_MakeEnvelope((i % 50) * 10, (i / 50) * 10, (i % 50) * 10 + 8, "
                    "(i / 50) * 10 + 8, 4326) END FROM generate_series(1, " + std::to_string(kShapes) + ") i"));
    ASSERT_EQ("", q("UPDATE vyr.plots SET doc = (SELECT string_agg(decode(lpad(to_hex((objectid + k) % 251), 2, '0'), "
                    "'hex'), ''::bytea) FROM generate_series(0, 129999) k) WHERE objectid <= 2"));
    // The layer row, through the back-end's own export.
    DB_INSTANCE* inst = nullptr;
    ASSERT_EQ(0, open_admin_instance("e2e_layer", &inst));
    QO_LAYER l{};
    KxCoordRef* ref = nullptr;
    ASSERT_EQ(0, KxCoordRefCreate(&ref));
    std::vector<char> text;
    ASSERT_EQ(0, geographic_coordref(ref, &text));
    l.layer_id = 1;
    std::memcpy(l.owner, u"vyr", 8);
    std::memcpy(l.table_name, u"plots", 12);
    std::memcpy(l.spatial_column, u"shape", 12);
    l.eflags = QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_AREA_FLAG | KX_TYPE_NIL_FLAG;
    l.minx = 0, l.miny = 0, l.maxx = 510, l.maxy = 520;
    l.minimum_id = 1;
    l.gsize1 = -2;
    l.coordref = ref;
    int rc = DB_sp_layers_def_insert(inst, &l);
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst);
    EXPECT_EQ(0, rc) << std::string(x.text, x.text + 200).c_str() << " / " << std::string(x.message, x.message + 200).c_str();
    if (rc == 0) DB_trans_def_commit(inst);
    ref->description = nullptr;
    KxCoordRefFree(ref);
    DB_instance_close(inst);
    ASSERT_EQ("1", q("SELECT count(*) FROM vyr.vyr_layers WHERE table_name = 'plots'"));
  }

  void start_client(ThreadServer& s) {
    start(s);
    ASSERT_EQ(0, s.outcome().status);
    vyr::client::Hello h;
    ASSERT_EQ(0, Client(s.client()).hello(&h));
    ASSERT_EQ(0, Client(s.client()).client_release_set(103006));
  }

  // Object ids and shape sizes of every row of an executed query, through buffers.
  static std::map<int32_t, int32_t> fetch_all(Client& c, int32_t stream, const ColumnInfo& info, int32_t* buffers) {
    std::map<int32_t, int32_t> out;
    BufferedRows r(c, info.defs);
    *buffers = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      vyr::client::FetchedBuffer f;
      EXPECT_EQ(0, r.fetch(c, stream, &f));
      EXPECT_EQ(0, f.error);
      ++*buffers;
      while (r.next_row()) out[*static_cast<int32_t*>(r.values[0])] = r.ind[1] == SB_IND_VALUE ? r.lengths[1] : 0;
      if (f.last || f.error) break;
    }
    return out;
  }

  // The table registered as the layer's table, so that queries of it are layer queries.
  static void register_plots(Client& c) {
    DB_REGINFO r{};
    std::memcpy(r.tag, "ReG", 4);
    std::memcpy(r.table_name, u"plots", 12);
    std::memcpy(r.rowid_column, u"objectid", 18);
    r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_LAYER;
    r.minimum_id = 1;
    ASSERT_EQ(0, c.registration_create(r));
  }

  // A query of the layer's ids and shapes.
  static DB_QUERYINFO plots_ids_and_shapes() {
    static const VYRWCHAR* tables[] = {u"plots"};
    static const VYRWCHAR* cols[] = {u"objectid", u"shape"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = cols;
    return qi;
  }
  // The layer registered and that query set up on a new stream; `info` holds its columns
  // (the shape column's reference is the one filters' shapes take).
  static void plots_query_setup(Client& c, int32_t* stream, ColumnInfo* info) {
    ASSERT_NO_FATAL_FAILURE(register_plots(c));
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    *stream = created[0];
    ASSERT_EQ(0, vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, *stream, plots_ids_and_shapes(), info));
    ASSERT_EQ(1u, info->shapes.size());
  }

  std::set<int32_t> postgis_ids(const std::string& predicate) {
    std::string all = q("SELECT string_agg(objectid::text, ',' ORDER BY objectid) FROM vyr.plots WHERE " + predicate);
    std::set<int32_t> ids;
    std::stringstream in(all);
    std::string item;
    while (std::getline(in, item, ','))
      if (!item.empty()) ids.insert(std::stoi(item));
    return ids;
  }
};

std::set<int32_t> keys(const std::map<int32_t, int32_t>& m) {
  std::set<int32_t> out;
  for (auto& kv : m) out.insert(kv.first);
  return out;
}

// The layer's column metadata is brought up to date through the server, the stream takes
// the spatial filters, and the table is asked whether it is a versioned view.
VYR_CASE_NEEDS(Query, LayerReadThroughTheServerEqualsPostgisForEveryFilter, "DB_is_mv_view",
               "DB_registered_column_metadata_update", "DB_stream_set_spatial_constraints");
TEST_F(VYR_ON_BED(Query), LayerReadThroughTheServerEqualsPostgisForEveryFilter) {
  make_layer();
  ThreadServer s;
  start_client(s);
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plots(c));
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  int32_t stream = created[0];
  const VYRWCHAR* tables[] = {u"plots"};
  const VYRWCHAR* cols[] = {u"objectid", u"shape"};

  struct Case {
    const char* name;
    const VYRWCHAR* where;
    int32_t method;  // 0: no filter
    const char* predicate;
  } cases[] = {
      {"no filter", nullptr, 0, "true"},
      {"where clause", u"objectid % 7 = 3", 0, "objectid % 7 = 3"},
      {"envelope", nullptr, 0 + 100, "shape && public.ST_MakeEnvelope(95, 95, 205, 205, 4326)"},
      {"intersects", nullptr, 2, "public.ST_Intersects(shape, public.ST_MakeEnvelope(95, 95, 205, 205, 4326))"},
      {"touches", nullptr, 3, "public.ST_Touches(shape, public.ST_MakeEnvelope(95, 95, 205, 205, 4326))"},
      {"overlaps", nullptr, 4, "public.ST_Overlaps(shape, public.ST_MakeEnvelope(95, 95, 205, 205, 4326))"},
      {"crosses", nullptr, 5, "public.ST_Crosses(shape, public.ST_MakeEnvelope(95, 95, 205, 205, 4326))"},
      {"within", nullptr, 6, "public.ST_Within(shape, public.ST_MakeEnvelope(95, 95, 205, 205, 4326))"},
      {"contains", nullptr, 7, "public.ST_Contains(shape, public.ST_MakeEnvelope(95, 95, 205, 205, 4326))"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    ColumnInfo info;
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = cols, qi.where = t.where;
    ASSERT_EQ(0, vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info));
    ASSERT_EQ(1u, info.shapes.size());
    struct Guard {
      KxShape s = nullptr;
      ~Guard() {
        if (s) KxShapeFree(s);
      }
    } guard;
    KxShape& filter = guard.s;
    if (t.method) {
      KxCoordRef& ref = info.shapes[0].primary.ref;
      ASSERT_EQ(0, KxShapeCreate(&ref, &filter));
      const double env[4] = {95, 95, 205, 205};
      ASSERT_EQ(0, KxShapeGenerateRectangle(env, filter));
      ASSERT_EQ(0, MUB_feature_compress(filter, KX_TYPE_AREA_FLAG));
      QO_FILTER f{};
      std::memcpy(f.table, u"plots", 12);
      std::memcpy(f.column, u"shape", 12);
      f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = filter, f.truth = 1;
      f.method = t.method == 100 ? 0 : t.method;
      ASSERT_EQ(0, vyr::client::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f));
    }
    ASSERT_EQ(0, vyr::client::stream_execute(c, stream));
    int32_t buffers = 0;
    std::map<int32_t, int32_t> got = fetch_all(c, stream, info, &buffers);
    std::set<int32_t> want = postgis_ids(t.predicate);
    EXPECT_EQ(want, keys(got));
    if (std::string(t.name) == "no filter") {
      EXPECT_EQ(size_t(kShapes), got.size());
      EXPECT_GT(buffers, 1) << "a result of many buffers";
    }
    // Clear the filters for the next case.
    if (t.method) {
      ASSERT_EQ(0, vyr::client::stream_set_spatial_constraints(c, stream, 3, 0, 0, nullptr));
    }
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

TEST_F(VYR_ON_BED(Query), SqlQueryDeliversALongValueInPieces) {
  make_layer();
  ThreadServer s;
  start_client(s);
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  int32_t stream = created[0];
  // Single rows: unregistered tables are refused by the registry, so the SQL road
  // carries this table's row; the long value is read in pieces.
  ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, u"select objectid, doc from vyr.plots where objectid <= 2 "
                                                          u"order by objectid", {}, &info));
  ASSERT_EQ(2u, info.defs.size());
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream));
  SB_BUFFER* b = nullptr;
  ASSERT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, 0, 1 << 20, 1000, 0, c.channel(), &b));
  std::vector<void*> values(2);
  std::vector<int32_t> lengths(2);
  std::vector<int16_t> ind(2);
  SB_ROW row{2, info.defs.data(), values.data(), lengths.data(), ind.data()};
  vyr::client::RowBlock oob(info.defs);
  int rows = 0;
  for (int guard = 0; guard < 20; ++guard) {
    vyr::client::FetchedBuffer f;
    ASSERT_EQ(0, vyr::client::stream_fetch_buffer(c, stream, b, &oob.row, &f));
    while (SB_get_row(b, &row) == 0) {
      int32_t id = *static_cast<int32_t*>(values[0]);
      const void* part = nullptr;
      int64_t len = 0;
      int32_t brc = SB_get_blob(b, 1, &part, &len);
      std::vector<uint8_t> whole(static_cast<const uint8_t*>(part), static_cast<const uint8_t*>(part) + len);
      if (brc == SB_BLOBS_OUT_OF_BAND) {
        std::vector<uint8_t> rest;
        ASSERT_EQ(0, vyr::client::stream_get_blob(c, stream, 1, &rest));
        whole.insert(whole.end(), rest.begin(), rest.end());
      }
      ASSERT_EQ(130000u, whole.size());
      for (size_t k = 0; k < whole.size(); k += 4999) ASSERT_EQ(uint8_t((id + int64_t(k)) % 251), whole[k]);
      ++rows;
    }
    if (f.last) break;
  }
  SB_free(b);
  EXPECT_EQ(2, rows);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The layer's column metadata is brought up to date through the server, the stream takes
// the spatial filters, the table is asked whether it is a versioned view, and the
// statistics and envelope of the log file's rows come from the back-end.
VYR_CASE_NEEDS(Query, StatisticsOfAStreamWhoseFiltersAskForResultsCoverTheRowsThatPass, "DB_column_stats_free",
               "DB_envelope_get_by_logfile", "DB_is_mv_view", "DB_layer_calculate_envelope",
               "DB_registered_column_metadata_update", "DB_stream_set_spatial_constraints",
               "DB_table_calculate_stats_by_logfile");
TEST_F(VYR_ON_BED(Query), StatisticsOfAStreamWhoseFiltersAskForResultsCoverTheRowsThatPass) {
  make_layer();
  ThreadServer s;
  start_client(s);
  Client c(s.client());
  int32_t stream = 0;
  ColumnInfo info;
  ASSERT_NO_FATAL_FAILURE(plots_query_setup(c, &stream, &info));
  const DB_QUERYINFO qi = plots_ids_and_shapes();
  KxShape filter = nullptr;
  ASSERT_EQ(0, KxShapeCreate(&info.shapes[0].primary.ref, &filter));
  const double box[4] = {95, 95, 205, 205};
  ASSERT_EQ(0, KxShapeGenerateRectangle(box, filter));
  ASSERT_EQ(0, MUB_feature_compress(filter, KX_TYPE_AREA_FLAG));
  QO_FILTER f{};
  std::memcpy(f.table, u"plots", 12);
  std::memcpy(f.column, u"shape", 12);
  f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = filter, f.truth = 1, f.method = 2;
  const std::string passing = "public.ST_Intersects(shape, public.ST_MakeEnvelope(95, 95, 205, 205, 4326))";
  struct Case {
    const char* name;
    int32_t results_wanted;
    std::string rows;  // the rows the statistics cover
  };
  const Case cases[] = {
      {"the filter's results asked for: the rows that pass", 1, passing},
      {"not asked for: every row of the layer", 0, "true"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(0, vyr::client::stream_set_spatial_constraints(c, stream, 0, k.results_wanted, 1, &f));
    const std::string count = q("SELECT count(*) FROM vyr.plots WHERE " + k.rows);
    DB_LAYER_STATS st{};
    ASSERT_EQ(0, vyr::client::stream_calculate_layer_stats(c, stream, qi, &st));
    EXPECT_EQ(count, std::to_string(st.total_count));
    double extent[6] = {};
    ASSERT_EQ(0, vyr::client::stream_calculate_envelope(c, stream, qi, extent));
    EXPECT_EQ(q("SELECT public.ST_XMin(e)::int || ' ' || public.ST_YMin(e)::int || ' ' || public.ST_XMax(e)::int || ' ' "
                "|| public.ST_YMax(e)::int FROM (SELECT public.ST_Extent(shape) e FROM vyr.plots WHERE " + k.rows + ") x"),
              std::to_string(int(std::lround(extent[0]))) + " " + std::to_string(int(std::lround(extent[1]))) + " " +
                  std::to_string(int(std::lround(extent[2]))) + " " + std::to_string(int(std::lround(extent[3]))));
    vyr::client::ColumnStats cs;
    ASSERT_EQ(0, vyr::client::stream_calculate_table_stats(c, stream, u"objectid", DB_STATS_COUNT | DB_STATS_MAX, qi, 0,
                                                         &cs));
    EXPECT_EQ(count, std::to_string(cs.count));
    ASSERT_EQ(1u, cs.floats.size());
    EXPECT_EQ(q("SELECT max(objectid) FROM vyr.plots WHERE " + k.rows), std::to_string(int64_t(cs.floats[0])));
  }
  std::vector<DB_LOGFILE_INFO> logs;
  const int32_t listed = vyr::client::log_get_by_owner(c, u"", &logs);
  EXPECT_TRUE(listed == 0 || listed == QO_NO_MORE_ROWS || listed == QO_LOG_NOEXIST) << listed;
  EXPECT_EQ(0u, logs.size()) << "no temporary log file stays";
  KxShapeFree(filter);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// Each row a filtered query returns carries each filter's result to the client when the
// client asked for them: an intersection filter whose box holds the row's whole envelope
// is proven by the envelope alone, one whose box the row only crosses is not. Without the
// request no result travels.
// The layer's column metadata is brought up to date through the server, the stream takes
// the spatial filters, and the table is asked whether it is a versioned view.
VYR_CASE_NEEDS(Query, EachRowCarriesItsFiltersResultsToTheClient, "DB_is_mv_view",
               "DB_registered_column_metadata_update", "DB_stream_set_spatial_constraints");
TEST_F(VYR_ON_BED(Query), EachRowCarriesItsFiltersResultsToTheClient) {
  make_layer();
  // A circle of 40,000 points inside both boxes: a row too large for any buffer.
  ASSERT_EQ("", q("INSERT INTO vyr.plots VALUES (9999, 'round', NULL, public.ST_Buffer(public.ST_SetSRID("
                  "public.ST_Point(175, 175), 4326), 20, 10000))"));
  ThreadServer s;
  start_client(s);
  Client c(s.client());
  int32_t stream = 0;
  ColumnInfo info;
  ASSERT_NO_FATAL_FAILURE(plots_query_setup(c, &stream, &info));
  // Two boxes whose edges cut through rows of squares: each row that meets both is read.
  const double boxes[2][4] = {{95, 95, 205, 205}, {145, 145, 305, 305}};
  KxShape shapes[2] = {};
  QO_FILTER f[2] = {};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(0, KxShapeCreate(&info.shapes[0].primary.ref, &shapes[k]));
    ASSERT_EQ(0, KxShapeGenerateRectangle(boxes[k], shapes[k]));
    ASSERT_EQ(0, MUB_feature_compress(shapes[k], KX_TYPE_AREA_FLAG));
    std::memcpy(f[k].table, u"plots", 12);
    std::memcpy(f[k].column, u"shape", 12);
    f[k].filter_kind = QO_FILTER_KIND_SHAPE, f[k].shape = shapes[k], f[k].truth = 1, f[k].method = 2;
  }
  auto box = [&](int k) {
    return "public.ST_MakeEnvelope(" + std::to_string(int(boxes[k][0])) + ", " + std::to_string(int(boxes[k][1])) +
           ", " + std::to_string(int(boxes[k][2])) + ", " + std::to_string(int(boxes[k][3])) + ", 4326)";
  };
  // "id:ab" per row read, a and b 1 when that filter's result says its envelope proved it.
  const std::string proven = q(
      "SELECT string_agg(objectid || ':' || public.ST_CoveredBy(public.ST_Envelope(shape), " + box(0) +
      ")::int || public.ST_CoveredBy(public.ST_Envelope(shape), " + box(1) + ")::int, ',' ORDER BY objectid) "
      "FROM vyr.plots WHERE public.ST_Intersects(shape, " + box(0) + ") AND public.ST_Intersects(shape, " + box(1) + ")");
  ASSERT_NE(std::string::npos, proven.find(":10")) << "rows proven by one filter only";
  ASSERT_NE(std::string::npos, proven.find(":01"));
  ASSERT_NE(std::string::npos, proven.find(":11")) << "and by both";
  struct Case {
    const char* name;
    int32_t results_wanted;
    bool travel;
  };
  const Case cases[] = {{"results asked for", 1, true}, {"not asked for", 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(0, vyr::client::stream_set_spatial_constraints(c, stream, 0, k.results_wanted, 2, f));
    ASSERT_EQ(0, vyr::client::stream_execute(c, stream));
    BufferedRows r(c, info.defs);
    int32_t results[2] = {};
    r.row.filter_count = 2;
    r.row.filter_results = results;
    std::map<int32_t, std::string> got;
    bool any = false, out_of_band = false;
    auto take = [&](int32_t id) {
      any = any || results[0] != 0 || results[1] != 0;
      got[id] = std::to_string(int(results[0] == kEnvelopeProven)) + std::to_string(int(results[1] == kEnvelopeProven));
    };
    for (int guard = 0; guard < 1000; ++guard) {
      vyr::client::FetchedBuffer fb;
      ASSERT_EQ(0, r.fetch(c, stream, &fb));
      ASSERT_EQ(0, fb.error);
      if (fb.out_of_band) {
        out_of_band = true;
        ASSERT_EQ(0, SB_get_out_of_band_results(r.buffer, 2, results));
        take(*static_cast<int32_t*>(r.oob.row.values[0]));
      }
      while (r.next_row()) take(*static_cast<int32_t*>(r.values[0]));
      if (fb.last) break;
    }
    EXPECT_TRUE(out_of_band) << "the circle travelled on its own";
    std::string listed;
    for (auto& [id, bits] : got) listed += (listed.empty() ? "" : ",") + std::to_string(id) + ":" + bits;
    if (k.travel) {
      EXPECT_EQ(proven, listed);
    } else {
      EXPECT_FALSE(any) << "no result travels unasked";
      EXPECT_EQ(std::count(proven.begin(), proven.end(), ':'), std::ptrdiff_t(got.size()));
    }
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  for (KxShape& sh : shapes) KxShapeFree(sh);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
