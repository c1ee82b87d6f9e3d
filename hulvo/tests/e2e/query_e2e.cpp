// The query road end to end: a layer of a few thousand known shapes read through the
// server with no filter, with a where clause and with each relation filter, against the
// DBMS's own answer for the same predicate (the bed's spatial_ids); single rows by id; a
// result of many buffers; a long value in pieces.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include <vyr/backend/layers.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/client/layers.h>
#include <vyr/client/logfile.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/layer_record.h>
#include <vyr/proj/rq.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"
#include "vyr/testing/early_second.h"

namespace {

using vyr::client::ColumnInfo;

constexpr int kShapes = 2500;
// A filter's result for a row whose envelope alone proves the relation.
constexpr int32_t kEnvelopeProven = 0x9080;

class VYR_ON_BED(Query) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Query)() { need({"DB_sp_layers_def_insert", "DB_stream_execute_query", "DB_stream_fetch_row"}); }

  // Squares of 8 units on a 10-unit grid, every fifth one a triangle; a text column and,
  // on the first rows, a long binary value. `extra` joins them; each row's envelope is
  // kept for the answers the case works out itself.
  void make_layer(const std::vector<vyr::testing::ServerTestBed::SpatialRow>& extra = {}) {
    std::vector<vyr::testing::ServerTestBed::SpatialRow> rows;
    for (int i = 1; i <= kShapes; ++i) {
      const int x = (i % 50) * 10, y = (i / 50) * 10;
      auto at = [](int a, int b) { return std::to_string(a) + " " + std::to_string(b); };
      const std::string ring = i % 5 == 0 ? at(x, y) + ", " + at(x + 8, y) + ", " + at(x, y + 8) + ", " + at(x, y)
                                          : at(x, y) + ", " + at(x + 8, y) + ", " + at(x + 8, y + 8) + ", " +
                                                at(x, y + 8) + ", " + at(x, y);
      std::string doc;
      if (i <= 2)
        for (int k = 0; k < 130000; ++k) doc += char((i + k) % 251);
      rows.push_back({i, "plot " + std::to_string(i), "POLYGON ((" + ring + "))", doc});
      envelopes_[i] = {double(x), double(y), double(x + 8), double(y + 8)};
    }
    for (const auto& r : extra) {
      rows.push_back(r);
      envelopes_[r.id] = envelope_of(r.wkt);
    }
    int32_t kind = 0;
    bool as_text = false;
    ASSERT_EQ("", bed().make_spatial_table("vyr", "plots", rows, &kind, &as_text));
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
    // The names as the server's layer writer hands them to the export.
    for (VYRWCHAR* name : {l.owner, l.table_name, l.spatial_column}) {
      const std::u16string given(name);
      const std::string folded = bed().layer_row_name(std::string(given.begin(), given.end()));
      if (folded.size() == given.size()) std::copy(folded.begin(), folded.end(), name);
    }
    // The run's storage; ST_Geometry keeps 64-bit coordinates only.
    l.eflags = layer_storage() | KX_TYPE_AREA_FLAG | KX_TYPE_NIL_FLAG |
               (layer_storage() == QO_STORAGE_STGEOM_TYPE ? 0x80 : 0);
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
    ASSERT_EQ(1, bed().count_rows("layers", "table_name = '" + bed().layer_row_name("plots") + "'"));
  }

  // The least and greatest x and y of a shape's text.
  static std::array<double, 4> envelope_of(const std::string& wkt) {
    std::array<double, 4> e = {1e300, 1e300, -1e300, -1e300};
    std::istringstream in(wkt.substr(wkt.find_first_of("0123456789-")));
    double x = 0, y = 0;
    while (in >> x >> y) {
      e = {std::min(e[0], x), std::min(e[1], y), std::max(e[2], x), std::max(e[3], y)};
      while (in && !(std::isdigit(in.peek()) || in.peek() == '-')) in.get();
    }
    return e;
  }

  // The rows the DBMS itself finds in `relation` to `box` ("" for all of them).
  std::set<int32_t> dbms_ids(const std::string& relation, const double box[4]) {
    const std::string all = bed().spatial_ids("vyr.plots", relation, box);
    EXPECT_EQ(std::string::npos, all.find("ERROR")) << all;
    std::set<int32_t> ids;
    std::stringstream in(all);
    std::string item;
    while (std::getline(in, item, ','))
      if (!item.empty()) ids.insert(std::stoi(item));
    return ids;
  }

  std::map<int32_t, std::array<double, 4>> envelopes_;

  // A direct-connect thread or a server process as the listener starts one, greeted.
  template <class Server>
  void start_client(Server& s) {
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
  // A reading session (a server process as the listener starts one) with the layer's
  // query set up on a new stream, and a second session beside it.
  struct TwoSessions {
    Process reader;
    ThreadServer writer;
    int32_t stream = 0;
    ColumnInfo info;
  };
  // The layer made and registered, and both sessions started.
  void reader_and_writer(TwoSessions* s) {
    ASSERT_NO_FATAL_FAILURE(make_layer());
    ASSERT_NO_FATAL_FAILURE(start_client(s->reader));
    ASSERT_NO_FATAL_FAILURE(start_client(s->writer));
    Client a = s->reader.client();
    ASSERT_NO_FATAL_FAILURE(plots_query_setup(a, &s->stream, &s->info));
  }
  // The reader's stream closed and both sessions ended.
  static void end_both(TwoSessions& s) {
    Client a = s.reader.client();
    Client b(s.writer.client());
    ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {s.stream, 1}));
    ASSERT_EQ(0, a.disconnect());
    EXPECT_EQ(0, s.reader.wait_exit());
    ASSERT_EQ(0, b.disconnect());
    EXPECT_EQ(0, s.writer.join());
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
    bool where;  // the remainder of the id by 7 is 3
    int32_t method;  // 0: no filter
    const char* relation;  // the DBMS's relation of a row's shape to the box
  } cases[] = {
      {"no filter", false, 0, ""},           {"where clause", true, 0, ""},
      {"envelope", false, 0 + 100, "envelope"}, {"intersects", false, 2, "intersects"},
      {"touches", false, 3, "touches"},      {"overlaps", false, 4, "overlaps"},
      {"crosses", false, 5, "crosses"},      {"within", false, 6, "within"},
      {"contains", false, 7, "contains"},
  };
  // The where clause in the DBMS's own SQL.
  const std::string remainder = bed().remainder_sql("objectid", 7) + " = 3";
  const std::u16string where(remainder.begin(), remainder.end());
  const double box[4] = {95, 95, 205, 205};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    ColumnInfo info;
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = cols;
    qi.where = t.where ? where.c_str() : nullptr;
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
    std::set<int32_t> want = dbms_ids(t.relation, box);
    // The where clause keeps the rows whose id leaves 3 divided by 7.
    if (t.where)
      for (auto it = want.begin(); it != want.end();) it = *it % 7 == 3 ? std::next(it) : want.erase(it);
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
  struct Case {
    const char* name;
    int32_t results_wanted;
    const char* rows;  // the rows the statistics cover: the DBMS's relation to the box
  };
  const Case cases[] = {
      {"the filter's results asked for: the rows that pass", 1, "intersects"},
      {"not asked for: every row of the layer", 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(0, vyr::client::stream_set_spatial_constraints(c, stream, 0, k.results_wanted, 1, &f));
    const std::set<int32_t> rows = dbms_ids(k.rows, box);
    ASSERT_FALSE(rows.empty());
    const std::string count = std::to_string(rows.size());
    std::array<double, 4> covered = envelopes_.at(*rows.begin());
    for (int32_t id : rows) {
      const std::array<double, 4>& e = envelopes_.at(id);
      covered = {std::min(covered[0], e[0]), std::min(covered[1], e[1]), std::max(covered[2], e[2]),
                 std::max(covered[3], e[3])};
    }
    DB_LAYER_STATS st{};
    const int32_t stats_rc = answer_of("layer statistics of a native layer", 0);
    ASSERT_EQ(stats_rc, vyr::client::stream_calculate_layer_stats(c, stream, qi, &st));
    if (stats_rc == 0) EXPECT_EQ(count, std::to_string(st.total_count));
    double extent[6] = {};
    ASSERT_EQ(0, vyr::client::stream_calculate_envelope(c, stream, qi, extent));
    EXPECT_EQ(std::to_string(int(covered[0])) + " " + std::to_string(int(covered[1])) + " " +
                  std::to_string(int(covered[2])) + " " + std::to_string(int(covered[3])),
              std::to_string(int(std::lround(extent[0]))) + " " + std::to_string(int(std::lround(extent[1]))) + " " +
                  std::to_string(int(std::lround(extent[2]))) + " " + std::to_string(int(std::lround(extent[3]))));
    vyr::client::ColumnStats cs;
    ASSERT_EQ(0, vyr::client::stream_calculate_table_stats(c, stream, u"objectid", DB_STATS_COUNT | DB_STATS_MAX, qi, 0,
                                                         &cs));
    EXPECT_EQ(count, std::to_string(cs.count));
    ASSERT_EQ(1u, cs.floats.size());
    EXPECT_EQ(std::to_string(*rows.rbegin()), std::to_string(int64_t(cs.floats[0])));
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
  // A circle of 40,000 points inside both boxes: a row too large for any buffer.
  std::string ring;
  for (int k = 0; k <= 40000; ++k) {
    const double a = 2 * M_PI * (k % 40000) / 40000;
    char point[64];
    std::snprintf(point, sizeof point, "%s%.9f %.9f", k ? ", " : "", 175 + 20 * std::cos(a), 175 + 20 * std::sin(a));
    ring += point;
  }
  ASSERT_NO_FATAL_FAILURE(make_layer({{9999, "round", "POLYGON ((" + ring + "))"}}));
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
  // "id:ab" per row read, a and b 1 when that filter's result says its envelope proved it:
  // the rows the DBMS finds meeting both boxes, each whose envelope lies in a box proven.
  std::set<int32_t> both = dbms_ids("intersects", boxes[0]);
  const std::set<int32_t> second = dbms_ids("intersects", boxes[1]);
  for (auto it = both.begin(); it != both.end();) it = second.count(*it) ? std::next(it) : both.erase(it);
  auto in_box = [&](int32_t id, int k) {
    const std::array<double, 4>& e = envelopes_.at(id);
    return e[0] >= boxes[k][0] && e[1] >= boxes[k][1] && e[2] <= boxes[k][2] && e[3] <= boxes[k][3];
  };
  std::string proven;
  for (int32_t id : both)
    proven += (proven.empty() ? "" : ",") + std::to_string(id) + ":" + std::to_string(int(in_box(id, 0))) +
              std::to_string(int(in_box(id, 1)));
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

// A session keeps the catalogue facts of its layer queries from one query to the next;
// another session's change to the layer reaches its next query once the change stamps
// say so (stamps count seconds, and a session reads them again after the configured
// interval, one second by default): nothing older is served. The reading session is a
// server process as the listener starts one.
VYR_CASE_NEEDS(Query, ASessionsNextQueryTakesTheLayerAnotherSessionChanged, "DB_sp_layers_def_update");
VYR_CASE_NEEDS_PROCESS(Query, ASessionsNextQueryTakesTheLayerAnotherSessionChanged);
TEST_F(VYR_ON_BED(Query), ASessionsNextQueryTakesTheLayerAnotherSessionChanged) {
  constexpr int32_t kLoadOnly = 0x100000;
  TwoSessions s;
  ASSERT_NO_FATAL_FAILURE(reader_and_writer(&s));
  Client a = s.reader.client();
  Client b(s.writer.client());
  int32_t& stream = s.stream;
  ColumnInfo& info = s.info;
  EXPECT_EQ(0, info.shapes[0].eflags & kLoadOnly);
  // The session's facts serve its next query.
  ASSERT_EQ(0, vyr::client::stream_query(a, SVR_REQ_STREAM_QUERY, stream, plots_ids_and_shapes(), &info));
  EXPECT_EQ(0, info.shapes[0].eflags & kLoadOnly);
  auto past_a_stamp = [] { vyr::testing::wait_into_the_next_second(); };
  for (const bool load_only : {true, false}) {
    SCOPED_TRACE(load_only ? "load-only set by the other session" : "and cleared again");
    past_a_stamp();
    vyr::client::LayerRecord r;
    ASSERT_EQ(0, vyr::client::layer_get_info_by_name(b, u"plots", u"shape", &r));
    r.layer.eflags = load_only ? r.layer.eflags | kLoadOnly : r.layer.eflags & ~kLoadOnly;
    ASSERT_EQ(0, vyr::client::layer_alter(b, r.layer));
    past_a_stamp();
    ASSERT_EQ(0, vyr::client::stream_query(a, SVR_REQ_STREAM_QUERY, stream, plots_ids_and_shapes(), &info));
    ASSERT_EQ(1u, info.shapes.size());
    EXPECT_EQ(load_only ? kLoadOnly : 0, info.shapes[0].eflags & kLoadOnly);
  }
  {
    SCOPED_TRACE("the layer's spatial reference changed by the other session");
    const KxCoordRef before = info.shapes[0].primary.ref;
    past_a_stamp();
    vyr::client::LayerRecord r;
    ASSERT_EQ(0, vyr::client::layer_get_info_by_name(b, u"plots", u"shape", &r));
    ASSERT_NE(nullptr, r.layer.coordref);
    r.layer.coordref->xy_cluster_tol = before.xy_cluster_tol * 4;
    ASSERT_EQ(0, vyr::client::layer_alter(b, r.layer));
    vyr::client::LayerRecord now;
    ASSERT_EQ(0, vyr::client::layer_get_info_by_name(b, u"plots", u"shape", &now));
    ASSERT_NE(nullptr, now.layer.coordref);
    ASSERT_DOUBLE_EQ(before.xy_cluster_tol * 4, now.layer.coordref->xy_cluster_tol) << "the change was made";
    past_a_stamp();
    ASSERT_EQ(0, vyr::client::stream_query(a, SVR_REQ_STREAM_QUERY, stream, plots_ids_and_shapes(), &info));
    ASSERT_EQ(1u, info.shapes.size());
    EXPECT_EQ(now.layer.coordref->srid, info.shapes[0].primary.ref.srid);
    EXPECT_DOUBLE_EQ(now.layer.coordref->xy_cluster_tol, info.shapes[0].primary.ref.xy_cluster_tol);
  }
  // The layer as it was: every row read.
  ASSERT_EQ(0, vyr::client::stream_execute(a, stream));
  int32_t buffers = 0;
  EXPECT_EQ(size_t(kShapes), fetch_all(a, stream, info, &buffers).size());
  ASSERT_NO_FATAL_FAILURE(end_both(s));
}

// Each change another session makes to a layer query's table (its columns, its
// registration) reaches the next query of a session that holds the facts of an earlier
// query, once the change stamps say so, as the layer's own change does (above): a
// column added, renamed and dropped shows so in the next query of every column, a
// registered column widened shows its new size, a registration whose row ids the engine now hands out gives the
// row-id column that kind.
VYR_CASE_NEEDS(Query, ASessionsNextQuerySeesEachChangeAnotherSessionMade, "DB_registered_table_add_column",
               "DB_registered_column_metadata_alter", "DB_registered_table_rename_column",
               "DB_registered_table_drop_column");
VYR_CASE_NEEDS_PROCESS(Query, ASessionsNextQuerySeesEachChangeAnotherSessionMade);
TEST_F(VYR_ON_BED(Query), ASessionsNextQuerySeesEachChangeAnotherSessionMade) {
  TwoSessions s;
  ASSERT_NO_FATAL_FAILURE(reader_and_writer(&s));
  Client a = s.reader.client();
  Client b(s.writer.client());
  auto every_column = [&](ColumnInfo* out) {
    static const VYRWCHAR* tables[] = {u"plots"};
    static const VYRWCHAR* cols[] = {u"*"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 1, qi.columns = cols;
    return vyr::client::stream_query(a, SVR_REQ_STREAM_QUERY, s.stream, qi, out);
  };
  auto named = [](const ColumnInfo& i, const std::u16string& name) -> const DB_COLUMN_DEF* {
    for (const DB_COLUMN_DEF& d : i.defs) {
      std::u16string n(d.name);
      for (char16_t& ch : n) ch = ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
      if (n == name) return &d;
    }
    return nullptr;
  };
  // The session's facts, each read once and then served.
  ColumnInfo all;
  ASSERT_EQ(0, every_column(&all));
  ASSERT_EQ(0, every_column(&all));
  const size_t columns_before = all.defs.size();
  ASSERT_NE(nullptr, named(all, u"objectid"));
  EXPECT_EQ(2, named(all, u"objectid")->rowid_kind);
  EXPECT_EQ(nullptr, named(all, u"note"));
  ASSERT_NE(nullptr, named(all, u"name"));
  EXPECT_EQ(20, named(all, u"name")->size);
  ASSERT_EQ(0, vyr::client::stream_query(a, SVR_REQ_STREAM_QUERY, s.stream, plots_ids_and_shapes(), &s.info));
  ASSERT_NE(nullptr, named(s.info, u"objectid"));
  EXPECT_EQ(2, named(s.info, u"objectid")->rowid_kind);

  auto past_a_stamp = [] { vyr::testing::wait_into_the_next_second(); };
  const struct {
    const char* what;
    std::function<int32_t()> change;
    std::function<void()> seen;
  } changes[] = {
      {"a column added",
       [&] {
         DB_COLUMN_DEF note{};
         std::memcpy(note.name, u"note", 10);
         note.type = DB_CT_STRING, note.size = 20, note.nullable = 1, note.rowid_kind = 3;
         return vyr::client::table_add_column(b, u"plots", note);
       },
       [&] {
         ColumnInfo now;
         ASSERT_EQ(0, every_column(&now));
         EXPECT_EQ(columns_before + 1, now.defs.size());
         EXPECT_NE(nullptr, named(now, u"note"));
       }},
      {"that column renamed",
       [&] { return vyr::client::table_rename_column(b, u"plots", u"note", u"remark"); },
       [&] {
         ColumnInfo now;
         ASSERT_EQ(0, every_column(&now));
         EXPECT_EQ(columns_before + 1, now.defs.size());
         EXPECT_EQ(nullptr, named(now, u"note"));
         EXPECT_NE(nullptr, named(now, u"remark"));
       }},
      {"and dropped",
       [&] { return vyr::client::table_drop_column(b, u"plots", u"remark"); },
       [&] {
         ColumnInfo now;
         ASSERT_EQ(0, every_column(&now));
         EXPECT_EQ(columns_before, now.defs.size());
         EXPECT_EQ(nullptr, named(now, u"remark"));
       }},
      {"a registered column widened",
       [&] {
         std::vector<DB_COLUMN_REGINFO> cols;
         if (int32_t rc = b.registered_columns_get_list(u"plots", &cols)) return rc;
         for (DB_COLUMN_REGINFO c : cols) {
           std::u16string n(c.column_name);
           for (char16_t& ch : n) ch = ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
           if (n != u"name") continue;
           c.column_size = 40;
           return vyr::client::registered_column_alter(b, u"plots", c);
         }
         return int32_t(QO_COLUMN_NOEXIST);
       },
       [&] {
         ColumnInfo now;
         ASSERT_EQ(0, every_column(&now));
         ASSERT_NE(nullptr, named(now, u"name"));
         EXPECT_EQ(40, named(now, u"name")->size);
       }},
      {"the registration's row ids handed out by the engine",
       [&] {
         DB_REGINFO reg{};
         if (int32_t rc = b.registration_get_by_name(u"plots", &reg)) return rc;
         reg.object_flags |= DB_REG_ROWID_MANAGED;
         return b.registration_alter(reg);
       },
       [&] {
         ColumnInfo now;
         ASSERT_EQ(0, vyr::client::stream_query(a, SVR_REQ_STREAM_QUERY, s.stream, plots_ids_and_shapes(), &now));
         ASSERT_NE(nullptr, named(now, u"objectid"));
         EXPECT_EQ(1, named(now, u"objectid")->rowid_kind);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    past_a_stamp();
    ASSERT_EQ(0, c.change());
    past_a_stamp();
    c.seen();
  }
  ASSERT_NO_FATAL_FAILURE(end_both(s));
}


// A registration another session drops reaches the next query of a session that held
// it: that session then answers the table's query as a session that never saw the
// registration does, not with the row-id column it had.
VYR_CASE_NEEDS(Query, ASessionsNextQuerySeesARegistrationAnotherSessionDropped, "DB_table_create");
VYR_CASE_NEEDS_PROCESS(Query, ASessionsNextQuerySeesARegistrationAnotherSessionDropped);
TEST_F(VYR_ON_BED(Query), ASessionsNextQuerySeesARegistrationAnotherSessionDropped) {
  TwoSessions s;
  ASSERT_NO_FATAL_FAILURE(reader_and_writer(&s));
  Client a = s.reader.client();
  Client b(s.writer.client());
  // A table of the writer's with no layer, registered with its row ids.
  DB_COLUMN_DEF id{}, note{};
  std::memcpy(id.name, u"objectid", 18);
  id.type = DB_CT_INTEGER, id.nullable = 0;
  std::memcpy(note.name, u"note", 10);
  note.type = DB_CT_STRING, note.size = 20, note.nullable = 1;
  ASSERT_EQ(0, vyr::client::table_create(b, u"notes", {id, note}));
  DB_REGINFO reg{};
  ASSERT_EQ(0, b.registration_get_by_name(u"notes", &reg));
  std::memcpy(reg.rowid_column, u"objectid", 18);
  reg.object_flags |= DB_REG_ROWID_COLUMN;
  reg.minimum_id = 1;
  ASSERT_EQ(0, b.registration_alter(reg));

  auto notes_query = [](Client& c, int32_t stream, ColumnInfo* out) {
    static const VYRWCHAR* tables[] = {u"notes"};
    static const VYRWCHAR* cols[] = {u"objectid", u"note"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = cols;
    *out = ColumnInfo{};
    return vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, out);
  };
  // What a session answers of each column: its name, kind and row-id kind.
  auto answer = [](const ColumnInfo& i) {
    std::vector<std::tuple<std::u16string, int32_t, int32_t>> out;
    for (const DB_COLUMN_DEF& d : i.defs) out.emplace_back(std::u16string(d.name), int32_t(d.type), int32_t(d.rowid_kind));
    return out;
  };
  auto past_a_stamp = [] { vyr::testing::wait_into_the_next_second(); };
  past_a_stamp();
  int32_t mine[5] = {};
  ASSERT_EQ(0, a.stream_create(mine));  // the layer's stream keeps its filter
  ColumnInfo held;
  ASSERT_EQ(0, notes_query(a, mine[0], &held));
  ASSERT_EQ(0, notes_query(a, mine[0], &held));  // served from what the session keeps
  ASSERT_EQ(2u, held.defs.size());
  const auto registered = answer(held);

  past_a_stamp();
  ASSERT_EQ(0, b.registration_delete(u"notes"));
  past_a_stamp();
  ColumnInfo now;
  const int32_t rc = notes_query(a, mine[0], &now);

  // A session that never read the table, started after the drop.
  ThreadServer fresh;
  ASSERT_NO_FATAL_FAILURE(start_client(fresh));
  Client c(fresh.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  ColumnInfo first;
  const int32_t fresh_rc = notes_query(c, created[0], &first);
  EXPECT_EQ(fresh_rc, rc);
  EXPECT_EQ(answer(first), answer(now));
  EXPECT_NE(registered, answer(first)) << "the drop changes nothing a query answers: the case shows nothing";
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, fresh.join());
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {mine[0], 1}));
  ASSERT_NO_FATAL_FAILURE(end_both(s));
}

}  // namespace
