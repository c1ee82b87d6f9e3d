// Layer and table upkeep through the real server: a layer's grants, envelope,
// statistics and per-extent counts, the global-id fill of a table, storage migration,
// the stream settings every back-end answers alike, and a stored extent that another
// connection sees. The database is checked from a connection of its own.
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/client/layers.h>
#include <vyr/client/table.h>

#include "parcels_fixture.h"

namespace {

using vyr::client::LayerRecord;

class VYR_ON_BED(LayerUpkeep) : public VYR_ON_BED(Parcels) {
 protected:
  // What a request sends after its code, for the requests the client library has no call of.
  struct Send {
    VYR_CHANNEL* ch;
    Send& l(int32_t v) { EXPECT_EQ(0, CH_write_long(ch, v)); return *this; }
    Send& d(double v) { EXPECT_EQ(0, CH_write_lfloat(ch, v)); return *this; }
    Send& s(const char16_t* v) { EXPECT_EQ(0, CH_write_nstring(ch, v)); return *this; }
    // The tables a statistic runs over: the one table, no where clause.
    Send& construct(const char16_t* table) {
      std::u16string t(table);
      VYRWCHAR* tables[] = {t.data()};
      DB_SQL_CONSTRUCT c{1, tables, nullptr};
      EXPECT_EQ(0, CH_write_construct(ch, &c));
      return *this;
    }
    Send& query(const char16_t* table) {
      const VYRWCHAR* tables[] = {table};
      const VYRWCHAR* columns[] = {u"objectid"};
      DB_QUERYINFO qi{};
      qi.table_count = 1, qi.tables = tables, qi.column_count = 1, qi.columns = columns;
      EXPECT_EQ(0, CH_write_query_info(ch, &qi));
      return *this;
    }
  };
  static Send request(Client& c, SVR_REQUEST_CODE code) {
    EXPECT_EQ(0, CH_write_command(c.channel(), code));
    return Send{c.channel()};
  }
  static int32_t answer(Client& c) {
    int32_t rc = -1;
    EXPECT_EQ(0, CH_read_long(c.channel(), &rc));
    return rc;
  }
  static std::vector<double> doubles(Client& c, int n) {
    std::vector<double> v(size_t(n), 0);
    for (double& x : v) EXPECT_EQ(0, CH_read_lfloat(c.channel(), &x));
    return v;
  }
  // Inserts one row at (x, y) through the server and closes the stream.
  void insert_at(Client& c, int64_t id, int64_t x, int64_t y) {
    namespace vc = vyr::client;
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"parcels", {u"objectid", u"descr", u"shape"}, &cols))
        << stream_error(c, created[0]);
    ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs, row_of(cols, id, u"far", x, y)))
        << stream_error(c, created[0]);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  }
};

// Another connection of the same user has read the layer (its cache holds it); an insert
// beyond the stored extent widens it, and the other connection reads the wider one.
TEST_F(VYR_ON_BED(LayerUpkeep), StoredExtentReachesAnotherConnection) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor1");
  Client a(sa.client()), b(sb.client());
  versioned_parcels(a, {u"one", u"two"}, false);
  LayerRecord before;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(b, u"parcels", u"shape", &before));
  EXPECT_EQ(10.0, before.layer.maxx);

  insert_at(a, 3, 40, 30);
  EXPECT_EQ("40|30", q("SELECT maxx::integer || '|' || maxy::integer FROM vyr.vyr_layers WHERE layer_id = 5"));
  // The other connection reads the layers' stamp at most once per TLMINTERVAL.
  LayerRecord after;
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(0, vyr::client::layer_get_info_by_name(b, u"parcels", u"shape", &after));
    if (after.layer.maxx != before.layer.maxx) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(40.0, after.layer.maxx) << "the other connection kept a stale extent";
  EXPECT_EQ(30.0, after.layer.maxy);
}

TEST_F(VYR_ON_BED(LayerUpkeep), GrantsEnvelopeStatisticsAndGlobalIds) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  versioned_parcels(a, {u"one", u"two", u"three"}, false);
  const auto select_right = [] { return right_of("editor2", "editor1.parcels", "SELECT"); };
  EXPECT_EQ("false", select_right());

  // Grant and revoke of the layer's table.
  request(a, SVR_REQ_LAYER_GRANT_ACCESS).s(u"parcels").s(u"shape").l(QO_PRIV_SELECT).l(0).s(u"editor2");
  EXPECT_EQ(0, answer(a));
  EXPECT_EQ("true", select_right());
  request(a, SVR_REQ_LAYER_REVOKE_ACCESS).s(u"parcels").s(u"shape").l(QO_PRIV_SELECT).s(u"editor2");
  EXPECT_EQ(0, answer(a));
  EXPECT_EQ("false", select_right());

  // The envelope of the stored shapes: (1, 1) to (3, 3).
  request(a, SVR_REQ_LAYER_CALCULATE_ENVELOPE).s(u"parcels").s(u"shape").l(0).construct(u"parcels");
  ASSERT_EQ(0, answer(a));
  const std::vector<double> env = doubles(a, 6);
  EXPECT_EQ((std::vector<double>{1, 1, 3, 3}), std::vector<double>(env.begin(), env.begin() + 4));

  // Statistics: the back-end gives no date, the client sees the layer's creation date.
  DB_LAYER_STATS stats{};
  const int32_t stats_rc = answer_of("layer statistics of a native layer", 0);
  ASSERT_EQ(stats_rc, vyr::client::layer_get_stats(a, u"parcels", u"shape", &stats));
  if (stats_rc == 0) {
    EXPECT_EQ(3, stats.total_count);
    EXPECT_EQ(3, stats.point_count);
    EXPECT_EQ(q("SELECT cdate FROM vyr.vyr_layers WHERE layer_id = 5"), std::to_string(stats.stats_date));
  }

  // Counts per extent: one extent of 2 x 1 cells over the plane, split at x = 2.5.
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  request(a, SVR_REQ_STREAM_CALCULATE_EXTENT_STATS).l(created[0]).query(u"parcels").l(0).l(1)
      .d(0).d(0).d(5).d(10).l(2).l(1);
  ASSERT_EQ(0, answer(a)) << stream_error(a, created[0]);
  int32_t cells = 0;
  ASSERT_EQ(0, CH_read_long(a.channel(), &cells));
  ASSERT_LE(1, cells);
  int64_t features = 0;
  for (int32_t i = 0; i < cells; ++i) {
    doubles(a, 4);
    int64_t f = 0, points = 0;
    ASSERT_EQ(0, CH_read_int64(a.channel(), &f));
    ASSERT_EQ(0, CH_read_int64(a.channel(), &points));
    features += f;
  }
  EXPECT_EQ(3, features) << "every row is counted once";

  // Global ids: a column the engine knows as one, then every row gets a value of its own.
  DB_COLUMN_DEF gid{};
  std::u16string gid_name = u"gid";
  gid_name.copy(gid.name, gid_name.size());
  gid.type = DB_CT_UUID, gid.size = 38, gid.nullable = 1;
  ASSERT_EQ(0, vyr::client::table_add_column(a, u"parcels", gid));
  // The rows holding the nil id, the column's default, where the back-end gives a
  // nullable id column one.
  const int32_t nil_ids = answer_of("rows given the nil id by a new nullable global-id column", 3);
  EXPECT_EQ(std::to_string(nil_ids) + "/" + (nil_ids ? "1" : "0"),
            as_editor1("SELECT count(gid) || '/' || count(DISTINCT gid) FROM editor1.parcels"))
      << "the column's default, the nil id";
  request(a, SVR_REQ_TABLE_POPULATE_UUID_COLUMN).s(u"parcels").s(u"descr");
  EXPECT_EQ(QO_NOT_UUID_COLUMN, answer(a));
  request(a, SVR_REQ_TABLE_POPULATE_UUID_COLUMN).s(u"parcels").s(u"GID");
  EXPECT_EQ(0, answer(a));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_table_locks")) << "the fill's table lock released";
  EXPECT_EQ("3/3", as_editor1("SELECT count(gid) || '/' || count(DISTINCT gid) FROM editor1.parcels"));

  // Storage migration of a layer already in the DBMS's type: without a keyword nothing to
  // do; to the storage DEFAULTS names, not supported (where that storage is the layer's
  // own, nothing to do). Neither changes the layer.
  const std::string layer_sql = "SELECT eflags || '/' || minx || '/' || maxx FROM vyr.vyr_layers WHERE layer_id = 5";
  const std::string layer_row = q(layer_sql);
  const struct {
    const char16_t* keyword;
    int32_t rc;
  } migrations[] = {{u"", answer_of("storage migration without a keyword", 0)},
                    {u"DEFAULTS", answer_of("storage migration to the DEFAULTS storage", QO_FUNCTION_NOT_SUPPORTED)}};
  for (const auto& m : migrations) {
    request(a, SVR_REQ_LAYER_MIGRATE_STORAGE).s(u"parcels").s(u"shape").s(m.keyword);
    EXPECT_EQ(m.rc, answer(a));
    EXPECT_EQ(layer_row, q(layer_sql));
  }
  // Binary conversions and the attribute migration of a layer in the DBMS's type and a
  // table without binary columns: where the back-end converts, the layer has nothing to
  // convert and the table's conversion does nothing (an attribute migration that does
  // nothing answers 0 where the back-end serves it).
  const std::string table_sql = "SELECT count(*) || '/' || count(shape) FROM editor1.parcels";
  const std::string rows = as_editor1(table_sql);
  request(a, SVR_REQ_LAYER_CONVERT_BINARY).s(u"parcels").s(u"shape").l(1);
  EXPECT_EQ(answer_of("binary conversion of a layer in the DBMS's type", QO_OPERATION_NOT_AVAILABLE), answer(a))
      << "a value in the place of the code";
  request(a, SVR_REQ_TABLE_CONVERT_BINARY).s(u"parcels").l(1);
  EXPECT_EQ(answer_of("binary conversion of a table without binary columns", QO_OPERATION_NOT_AVAILABLE), answer(a));
  request(a, SVR_REQ_TABLE_MIGRATE_BINARY_STORAGE).s(u"parcels").s(u"shape").s(u"DEFAULTS");
  EXPECT_EQ(answer_of("attribute binary storage migration", QO_OPERATION_NOT_AVAILABLE), answer(a));
  EXPECT_EQ(rows, as_editor1(table_sql));
  EXPECT_EQ(layer_row, q(layer_sql));
  int32_t id = 0;
  EXPECT_EQ(0, a.connection_id_get(&id)) << "the session goes on";
}

// Stream settings with fixed answers: the schema-edit mode is kept, the cursor type is
// never available, a search shape is not supported where the DBMS keeps the shapes.
VYR_CASE_NEEDS(LayerUpkeep, StreamSettingsOfFixedAnswers, "DB_stream_set_schema_edit_mode",
               "DB_stream_set_spatial_filter_shape");
TEST_F(VYR_ON_BED(LayerUpkeep), StreamSettingsOfFixedAnswers) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t stream = created[0];
  struct Case {
    SVR_REQUEST_CODE code;
    int32_t value;
    int32_t answer;
  } cases[] = {
      {SVR_REQ_STREAM_SET_SCHEMA_EDIT_MODE, 1, 0},
      {SVR_REQ_STREAM_SET_SCHEMA_EDIT_MODE, 0, 0},
      {SVR_REQ_STREAM_SET_CURSOR_TYPE, 2, QO_OPERATION_NOT_AVAILABLE},
      {SVR_REQ_STREAM_SET_INVALIDSHAPE_MODE, 1,
       answer_of("invalid-shape mode kept by the stream", QO_OPERATION_NOT_AVAILABLE)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "request " << k.code);
    request(a, k.code).l(stream).l(k.value);
    EXPECT_EQ(k.answer, answer(a));
  }
  // The search shape: its filter words, the plane, a reference and an empty shape.
  Send s = request(a, SVR_REQ_STREAM_SET_SPATIAL_FILTER_SHAPE).l(stream);
  for (int i = 0; i < 6; ++i) s.l(0);
  for (int i = 0; i < 8; ++i) s.d(0);
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&ref));
  char text[] = "";
  ref->description = text;
  EXPECT_EQ(0, CH_write_coordref(a.channel(), ref));
  ref->description = nullptr;
  KxCoordRefFree(ref);
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  EXPECT_EQ(0, CH_write_compressed_feature(a.channel(), &f));
  EXPECT_EQ(answer_of("spatial filter shape of kind 0", QO_FUNCTION_NOT_SUPPORTED), answer(a));
  int32_t id = 0;
  EXPECT_EQ(0, a.connection_id_get(&id)) << "the session goes on";
}

}  // namespace
