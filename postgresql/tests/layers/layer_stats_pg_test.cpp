// Envelopes, layer statistics, column statistics and clearing a spatial column, computed
// by the server over layers of known shapes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "layers_fixture.h"
#include "layers/pg_envelope.h"
#include "connection/pg_instance.h"
#include "connection/pg_db_stream.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "layers/pg_layer_stats.h"
#include "registry/pg_registration.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/reginfo.h"

namespace vyr::pg::testing {
namespace {

// The server's registration answer: the catalogue's own row.
int32_t registration_hook(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  return db_registry_get_by_name(static_cast<DB_INSTANCE*>(ctx), table, out);
}

class LayerStats : public Layers {
 protected:
  void SetUp() override {
    Layers::SetUp();
    DB_INSTANCE* i = inst();
    db_backend_services_install(i);
    ASSERT_EQ(db_layer_cache_init(i, 0), 0);
    i->common.hooks.server_context = i;
    i->common.hooks.registration_by_name_hook = registration_hook;
  }
  void TearDown() override {
    db_layer_cache_free(inst());
    Layers::TearDown();
  }
  // editor1.<table> (id, g) registered with row ids in id, as layer `id`.
  void make_layer(int id, const std::string& table, const std::string& rows) {
    ASSERT_EQ(as_editor("CREATE TABLE editor1." + table + " (id integer PRIMARY KEY, g geometry, v integer, d "
                        "double precision, s varchar(10))"),
              "");
    if (!rows.empty()) {
      ASSERT_EQ(as_editor("INSERT INTO editor1." + table + " " + rows), "");
    }
    ASSERT_EQ(as_editor(draw_first(db_->name(), 6, id) + "SELECT vyr.VYR_registry_def_insert(" + std::to_string(id) + ", '" + db_->name() + "', '" +
                        table + "', 'editor1', 'editor1', 'id', NULL, 7, 1700000000, NULL, NULL, NULL)"),
              "0");
    LayerRecord l(id, "editor1", table.c_str(), "g", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
    ASSERT_EQ(DB_sp_layers_def_insert(inst(), &l.rec), 0) << why(inst());
  }
  const QO_LAYER* layer(int id) {
    QO_LAYER* l = nullptr;
    EXPECT_EQ(DB_layer_get_info(inst(), nullptr, id, &l), 0) << why(inst());
    return l;
  }
};

constexpr double kMin = DB_ENVELOPE_EMPTY_MIN, kMax = DB_ENVELOPE_EMPTY_MAX;

struct ShapeCase {
  const char* name;
  std::string rows;  // VALUES of (id, g)
  double env[4];
  double z[2];
  int64_t total, points, lines, polygons, generic;
  double min_length, max_length, avg_length, max_area;
};

// One table of known shapes per case: the envelope is exact, empty sides stay empty, 2D
// shapes give no z, lines have their length, and the NULL shape is counted only as a row.
TEST_F(LayerStats, EnvelopeAndStatisticsOfKnownShapes) {
  const std::vector<ShapeCase> cases = {
      {"empty", "", {kMin, kMin, kMax, kMax}, {kMin, kMax}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"one_point", "(id, g) VALUES (7, 'POINT(1 2)')", {1, 2, 1, 2}, {kMin, kMax}, 1, 1, 0, 0, 0, DBL_MAX, 0, 0, 0},
      {"mixed",
       "(id, g) VALUES (1, 'POINT(0 0)'), (2, 'POINT(10 5)'), (3, 'POINT(3 3)'), (4, 'LINESTRING(0 0, 3 4)'), "
       "(5, 'LINESTRING(1 1, 1 3)'), (6, 'POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))'), (7, NULL)",
       {0, 0, 10, 5}, {kMin, kMax}, 7, 3, 2, 1, 0, 2, 16, 23.0 / 7, 16},
      {"with_z", "(id, g) VALUES (1, 'POINT Z (1 1 5)'), (2, 'POINT Z (2 3 -1)'), (3, 'POINT(9 9)')",
       {1, 1, 9, 9}, {-1, 5}, 3, 3, 0, 0, 0, DBL_MAX, 0, 0, 0},
      {"thousands", "(id, g) SELECT i, ST_MakePoint(i, 2 * i) FROM generate_series(1, 3000) i",
       {1, 2, 3000, 6000}, {kMin, kMax}, 3000, 3000, 0, 0, 0, DBL_MAX, 0, 0, 0},
  };
  int id = 1;
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    make_layer(id, c.name, c.rows);
    const QO_LAYER* l = layer(id);
    ASSERT_NE(l, nullptr);
    double env[4] = {}, zmin = 0, zmax = 0;
    ASSERT_EQ(DB_layer_calculate_envelope(inst(), l, nullptr, nullptr, 0, env, &zmin, &zmax), 0) << why(inst());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(env[k], c.env[k]) << k;
    EXPECT_EQ(zmin, c.z[0]);
    EXPECT_EQ(zmax, c.z[1]);

    DB_LAYER_STATS st;
    ASSERT_EQ(DB_layer_get_stats(inst(), id, &st), 0) << why(inst());
    EXPECT_EQ(st.total_count, c.total);
    EXPECT_EQ(st.point_count, c.points);
    EXPECT_EQ(st.line_count, c.lines);
    EXPECT_EQ(st.polygon_count, c.polygons);
    EXPECT_EQ(st.generic_count, c.generic);
    if (c.total == 0) {
      // The stored form of an empty layer.
      EXPECT_EQ(st.xmin, 0);
      EXPECT_EQ(st.ymin, 0);
      EXPECT_EQ(st.xmax, -DBL_MAX);
      EXPECT_EQ(st.ymax, -DBL_MAX);
      EXPECT_EQ(st.min_row_id, 0);
    } else {
      EXPECT_EQ(st.xmin, c.env[0]);
      EXPECT_EQ(st.ymin, c.env[1]);
      EXPECT_EQ(st.xmax, c.env[2]);
      EXPECT_EQ(st.ymax, c.env[3]);
      EXPECT_DOUBLE_EQ(st.min_length, c.min_length);
      EXPECT_DOUBLE_EQ(st.max_length, c.max_length);
      EXPECT_DOUBLE_EQ(st.avg_length, c.avg_length);
      EXPECT_DOUBLE_EQ(st.max_area, c.max_area);
    }
    ++id;
  }
  // The big layer's row ids and point counts.
  DB_LAYER_STATS st;
  ASSERT_EQ(DB_layer_get_stats(inst(), 5, &st), 0);
  EXPECT_EQ(st.min_row_id, 1);
  EXPECT_EQ(st.max_row_id, 3000);
  EXPECT_EQ(st.min_points, 1);
  EXPECT_DOUBLE_EQ(st.avg_points, 1.0);
}

// A client filter narrows the extent; it goes in as one bracketed expression, so an OR
// cannot widen the rows and a second statement is refused.
TEST_F(LayerStats, FiltersAreOneExpression) {
  make_layer(1, "f", "(id, g) VALUES (1, 'POINT(0 0)'), (2, 'POINT(5 5)'), (3, 'POINT(9 1)')");
  const QO_LAYER* l = layer(1);
  ASSERT_NE(l, nullptr);
  struct Case {
    const char16_t* where;
    int rc;
    double maxx;
  } cases[] = {
      {u"id > 1", 0, 9},
      {u"WHERE id = 2", 0, 5},
      {u"  where id = 1 OR id = 2", 0, 5},
      {u"id = 2; DROP TABLE editor1.f", QO_INVALID_PARAM_VALUE, kMax},
      {u"id = 2 -- comment", QO_INVALID_PARAM_VALUE, kMax},
      {u"id = 2) OR (true", QO_INVALID_PARAM_VALUE, kMax},
  };
  for (const Case& c : cases) {
    const VYRWCHAR* names[1] = {u"editor1.f"};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = names, q.where = c.where;
    double env[4] = {kMin, kMin, kMax, kMax};
    EXPECT_EQ(DB_layer_calculate_envelope(inst(), l, &q, nullptr, 0, env, nullptr, nullptr), c.rc)
        << db_utf8(c.where) << " " << why(inst());
    EXPECT_EQ(env[2], c.maxx) << db_utf8(c.where);
  }
  EXPECT_EQ(as_editor("SELECT count(*) FROM editor1.f"), "3");
}

TEST_F(LayerStats, LayerStatisticsRowsRoundTrip) {
  make_layer(1, "r", "");
  PgLayerStatsRow row;
  EXPECT_EQ(db_get_layer_stats(inst(), 1, 0, &row), QO_NO_STATISTICS);
  EXPECT_EQ(row.minx, kMin);
  row.layer_id = 1;
  row.minx = 1, row.miny = 2, row.maxx = 3, row.maxy = 4;
  row.minz = 1, row.maxz = 0;  // no z or m: written as NULL
  row.total_features = 10, row.total_points = 20;
  ASSERT_EQ(db_sp_layer_stats_def_insert(inst(), &row), 0) << why(inst());
  // Committed: a second connection sees it.
  EXPECT_EQ(q("SELECT total_features || '|' || coalesce(minz::text, 'null') FROM vyr.vyr_layer_stats"), "10|null");
  PgLayerStatsRow back;
  ASSERT_EQ(db_get_layer_stats(inst(), 1, 0, &back), 0);
  EXPECT_EQ(back.maxx, 3);
  EXPECT_EQ(back.minz, kMin);
  EXPECT_GT(back.last_analyzed, 1700000000);
  row.total_features = 11;
  ASSERT_EQ(db_sp_layer_stats_def_update(inst(), &row), 0);
  ASSERT_EQ(db_get_layer_stats(inst(), 1, 0, &back), 0);
  EXPECT_EQ(back.total_features, 11);
  ASSERT_EQ(db_sp_layer_stats_def_delete(inst(), 1, 0), 0);
  EXPECT_EQ(db_get_layer_stats(inst(), 1, 0, &back), QO_NO_STATISTICS);
}

// Column statistics by the server's aggregates; averages of integers are not truncated.
TEST_F(LayerStats, ColumnStatisticsAndDistinctValues) {
  make_layer(1, "c",
             "(id, g, v, d, s) VALUES (1, 'POINT(0 0)', 1, 0.5, 'b'), (2, 'POINT(1 1)', 2, 1.5, 'a'), "
             "(3, NULL, 2, NULL, 'b'), (4, NULL, NULL, 4, 'c')");
  const VYRWCHAR* names[1] = {u"editor1.c"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names;
  DB_COLUMN_STATS st;
  int32_t size = 0;
  ASSERT_EQ(DB_table_calculate_stats(inst(), u"v", 0x1f, &q, 0, &size, &st), 0) << why(inst());
  EXPECT_EQ(st.minimum, 1);
  EXPECT_EQ(st.maximum, 2);
  EXPECT_DOUBLE_EQ(st.average, 5.0 / 3);
  EXPECT_NEAR(st.stddev, std::sqrt(1.0 / 3), 1e-12);
  EXPECT_EQ(st.row_count, 4);
  EXPECT_EQ(st.distinct, nullptr);

  // Distinct values only, ascending, NULLs skipped.
  ASSERT_EQ(DB_table_calculate_stats(inst(), u"s", DB_STATS_DISTINCT, &q, 0, &size, &st), 0) << why(inst());
  ASSERT_NE(st.distinct, nullptr);
  ASSERT_EQ(st.distinct->count, 3);
  EXPECT_EQ(st.distinct->kind, DB_DISTINCT_STRING);
  EXPECT_EQ(std::u16string(st.distinct->entries[0].value.text), u"a");
  EXPECT_EQ(st.distinct->entries[1].count, 2);
  DB_column_stats_free(&st);
  // More values than asked for: the first ones and -1003.
  ASSERT_EQ(DB_table_calculate_stats(inst(), u"v", DB_STATS_DISTINCT, &q, 1, &size, &st), QO_TOO_MANY_DISTINCT);
  ASSERT_NE(st.distinct, nullptr);
  ASSERT_EQ(st.distinct->count, 1);
  EXPECT_EQ(st.distinct->entries[0].value.integer, 1);
  DB_column_stats_free(&st);

  struct Refusal {
    const char16_t* column;
    int32_t mask;
    int rc;
  } refusals[] = {
      {u"g", DB_STATS_MIN, QO_NOT_AGGREGATABLE},  // the layer's spatial column
      {u"s", DB_STATS_MAX, QO_NOT_AGGREGATABLE},  // text has no MAX here
      {u"", DB_STATS_MIN, QO_COLUMN_NOEXIST},
      {u"v; drop table x", DB_STATS_MIN, QO_INVALID_NAME},
  };
  for (const Refusal& r : refusals)
    EXPECT_EQ(DB_table_calculate_stats(inst(), r.column, r.mask, &q, 0, &size, &st), r.rc) << db_utf8(r.column);

  // An empty selection: zeros.
  q.where = u"id > 100";
  ASSERT_EQ(DB_table_calculate_stats(inst(), u"d", 0x1f, &q, 0, &size, &st), 0);
  EXPECT_EQ(st.row_count, 0);
  EXPECT_EQ(st.maximum, 0);
}

// Row ids with a gap wider than a batch: every shape is cleared, and a filter keeps the
// rows it does not select.
TEST_F(LayerStats, NullSpatialColumnCrossesGapsAndKeepsUnfilteredRows) {
  make_layer(1, "n",
             "(id, g, v) VALUES (1, 'POINT(0 0)', 1), (5, 'POINT(1 1)', 2), (25000, 'POINT(2 2)', 1), "
             "(60001, 'POINT(3 3)', 2)");
  const QO_LAYER* l = layer(1);
  ASSERT_NE(l, nullptr);
  DB_REGINFO reg{};
  ASSERT_EQ(db_registry_get_by_name(inst(), u"editor1.n", &reg), 0);
  ASSERT_EQ(DB_layer_null_spatial_column(inst(), l, &reg, u"where v = 2"), 0) << why(inst());
  EXPECT_EQ(as_editor("SELECT string_agg(id::text, ',' ORDER BY id) FROM editor1.n WHERE g IS NOT NULL"), "1,25000");
  EXPECT_EQ(DB_layer_null_spatial_column(inst(), l, &reg, u"v = 2; select 1"), QO_INVALID_PARAM_VALUE);
  ASSERT_EQ(DB_layer_null_spatial_column(inst(), l, &reg, nullptr), 0) << why(inst());
  EXPECT_EQ(as_editor("SELECT count(*) FROM editor1.n WHERE g IS NOT NULL"), "0");
  EXPECT_EQ(as_editor("SELECT count(*) FROM editor1.n"), "4");
}

TEST_F(LayerStats, SpatialExtentOfAColumnByKind) {
  make_layer(1, "e", "(id, g) VALUES (1, 'POINT(1 2)'), (2, 'POINT(-3 8)'), (3, NULL)");
  double xy[4] = {kMin, kMin, kMax, kMax}, zm[4] = {kMin, kMin, kMax, kMax};
  ASSERT_EQ(db_table_get_spatial_extent(inst(), u"editor1", u"e", u"g", PG_KIND_POSTGIS, xy, zm), 0) << why(inst());
  EXPECT_EQ(xy[0], -3);
  EXPECT_EQ(xy[3], 8);
  EXPECT_EQ(zm[0], kMin);  // 2D shapes: no z
  EXPECT_EQ(zm[1], 0);     // PostGIS reports m as 0
  double untouched[4] = {kMin, kMin, kMax, kMax};
  EXPECT_EQ(db_table_get_spatial_extent(inst(), u"editor1", u"e", u"nosuch", PG_KIND_POSTGIS, untouched, zm), 0);
  EXPECT_EQ(untouched[0], kMin);
  EXPECT_EQ(db_table_get_spatial_extent(inst(), u"editor1", u"e", u"g", 0, untouched, zm), 0);
  EXPECT_EQ(untouched[0], kMin);
}

// The envelope of a row about to be deleted, in system units; a row without a shape is
// -22 with the reason on the stream.
TEST_F(LayerStats, EnvelopeOfADeletedRow) {
  make_layer(1, "del", "(id, g) VALUES (1, 'POINT(10 20)'), (2, NULL)");
  DB_REGINFO reg{};
  ASSERT_EQ(db_registry_get_by_name(inst(), u"editor1.del", &reg), 0);
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 1;
  DB_STREAM_CALLER caller{u"editor1", "7_3"};
  DB_STREAM* s = nullptr;
  ASSERT_EQ(DB_stream_init(&s, inst(), &caller, &options), 0);
  int64_t sys[4] = {};
  int32_t layer_id = 0;
  EXPECT_EQ(DB_envelope_get_delete_by_id(s, &reg, 1, sys, &layer_id), 0) << why(inst());
  EXPECT_EQ(layer_id, 1);
  EXPECT_EQ(sys[0], sys[2]);
  EXPECT_LT(sys[0], sys[1]);
  layer_id = 0;
  EXPECT_EQ(DB_envelope_get_delete_by_id(s, &reg, 2, sys, &layer_id), QO_ROW_NOEXIST);
  EXPECT_EQ(DB_envelope_get_delete_by_id(s, &reg, 99, sys, &layer_id), QO_ROW_NOEXIST);
  EXPECT_EQ(layer_id, 0);
  EXPECT_EQ(DB_stream_free(s), 0);
  s->~DB_STREAM();
  std::free(s);
}

// A multiversioned layer read at a state: base rows 1..4 of editor1.vp (registration 30)
// and a state tree of lineage 101 (states 0, 1, 2) and 104 (0, 1, 4, branching at 1).
//   state 1: update 1; insert 5
//   state 2: delete 5 (an added row); delete 4
//   state 4: insert 6; update 1 again
// The rows each state sees are written down in editor1.want; the envelope, layer and
// column statistics of a state must be exactly what plain SQL gives over those rows.
class VersionedLayerStats : public LayerStats {
 protected:
  void SetUp() override {
    LayerStats::SetUp();
    if (HasFatalFailure()) return;
    make_layer(30, "vp", "(id, g, v) VALUES (1, 'POINT(1 1)', 1), (2, 'POINT(2 2)', 2), (3, 'POINT(3 3)', 3), "
                         "(4, 'POINT(4 40)', 4)");
    const char* setup[] = {
        "CREATE TABLE editor1.a30 (id integer, g geometry, v integer, d double precision, s varchar(10), "
        "vyr_state_id bigint)",
        "INSERT INTO editor1.a30 (id, g, v, vyr_state_id) VALUES (1, 'POINT(100 100)', 10, 1), (5, 'POINT(-50 3)', 7, 1), "
        "(6, 'POINT(0 500)', 3, 4), (1, 'POINT(7 7)', 20, 4)",
        "CREATE TABLE editor1.d30 (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint)",
        "INSERT INTO editor1.d30 VALUES (0, 1, 1), (1, 5, 2), (0, 4, 2), (1, 1, 4)",
        "CREATE TABLE editor1.want (state integer, id integer, g geometry, v integer)",
        "INSERT INTO editor1.want VALUES (0, 1, 'POINT(1 1)', 1), (0, 2, 'POINT(2 2)', 2), (0, 3, 'POINT(3 3)', 3), "
        "(0, 4, 'POINT(4 40)', 4), "
        "(2, 1, 'POINT(100 100)', 10), (2, 2, 'POINT(2 2)', 2), (2, 3, 'POINT(3 3)', 3), "
        "(4, 1, 'POINT(7 7)', 20), (4, 2, 'POINT(2 2)', 2), (4, 3, 'POINT(3 3)', 3), (4, 4, 'POINT(4 40)', 4), "
        "(4, 5, 'POINT(-50 3)', 7), (4, 6, 'POINT(0 500)', 3)",
    };
    for (const char* sql : setup) ASSERT_EQ(as_editor(sql), "") << sql;
    ASSERT_EQ(q("INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (101, 0), (101, 1), "
                "(101, 2), (104, 0), (104, 1), (104, 4)"),
              "");
  }
  // A read of the layer's table at a state: the entry leaves row id and columns to the
  // catalogue.
  DB_STATE_SELECT at(int64_t state, int64_t lineage) {
    entry_ = DB_STATE_SELECT_TABLE{};
    entry_.registration_id = 30;
    std::copy_n(u"v30", 4, entry_.alias);
    DB_STATE_SELECT ss{};
    ss.filter_type = 2;
    ss.state_id = state;
    ss.lineage_name = lineage;
    ss.table_count = 1;
    ss.tables = &entry_;
    return ss;
  }
  double num(const std::string& sql) { return std::stod(as_editor(sql)); }
  DB_STATE_SELECT_TABLE entry_{};
};

TEST_F(VersionedLayerStats, EachStateGivesWhatPlainSqlGivesOverItsRows) {
  const QO_LAYER* l = layer(30);
  ASSERT_NE(l, nullptr);
  struct Case {
    int64_t state, lineage;
    const char16_t* where;  // the client's filter, qualified as clients write it
    const char* want;       // the same filter over editor1.want
  } cases[] = {
      {0, 101, nullptr, "true"},
      {2, 101, nullptr, "true"},
      {4, 104, nullptr, "true"},
      {4, 104, u"editor1.vp.v > 2", "v > 2"},
      {4, 104, u"where vp.id <= 3 OR vp.v = 7", "id <= 3 OR v = 7"},
      {2, 101, u"v = 10", "v = 10"},
  };
  const VYRWCHAR* names[1] = {u"editor1.vp"};
  for (const Case& c : cases) {
    const std::string cond = "state = " + std::to_string(c.state) + " AND (" + c.want + ")";
    SCOPED_TRACE(cond);
    DB_STATE_SELECT ss = at(c.state, c.lineage);
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = names, qi.where = c.where;

    double env[4] = {}, zmin = 0, zmax = 0;
    ASSERT_EQ(DB_layer_calculate_envelope(inst(), l, &qi, &ss, 0, env, &zmin, &zmax), 0) << why(inst());
    const char* sides[4] = {"ST_XMin", "ST_YMin", "ST_XMax", "ST_YMax"};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(env[k], num(std::string("SELECT ") + sides[k] + "(ST_Extent(g)) FROM editor1.want WHERE " + cond))
          << sides[k];
    EXPECT_EQ(zmin, kMin);  // 2D shapes: no z

    DB_LAYER_STATS st;
    ASSERT_EQ(DB_layer_get_stats_by_logfile(inst(), 30, &qi, &ss, nullptr, &st), 0) << why(inst());
    EXPECT_EQ(st.total_count, num("SELECT count(*) FROM editor1.want WHERE " + cond));
    EXPECT_EQ(st.point_count, st.total_count);
    EXPECT_EQ(st.min_row_id, num("SELECT min(id) FROM editor1.want WHERE " + cond));
    EXPECT_EQ(st.max_row_id, num("SELECT max(id) FROM editor1.want WHERE " + cond));
    EXPECT_EQ(st.xmax, env[2]);
    EXPECT_EQ(st.ymin, env[1]);

    DB_COLUMN_STATS cs;
    int32_t size = 0;
    ASSERT_EQ(DB_table_calculate_stats_by_logfile(inst(), u"v", 0x1f, &qi, &ss, nullptr, 0, &size, &cs), 0)
        << why(inst());
    EXPECT_EQ(cs.minimum, num("SELECT min(v) FROM editor1.want WHERE " + cond));
    EXPECT_EQ(cs.maximum, num("SELECT max(v) FROM editor1.want WHERE " + cond));
    EXPECT_DOUBLE_EQ(cs.average, num("SELECT avg(v)::float8 FROM editor1.want WHERE " + cond));
    EXPECT_NEAR(cs.stddev, num("SELECT coalesce(stddev(v::float8), 0) FROM editor1.want WHERE " + cond), 1e-12);
    EXPECT_EQ(cs.row_count, num("SELECT count(*) FROM editor1.want WHERE " + cond));

    // Distinct values with their counts, and a qualified column naming the view.
    ASSERT_EQ(DB_table_calculate_stats_by_logfile(inst(), u"editor1.vp.v", DB_STATS_DISTINCT, &qi, &ss, nullptr, 0,
                                                  &size, &cs),
              0)
        << why(inst());
    ASSERT_NE(cs.distinct, nullptr);
    std::string got;
    for (int32_t i = 0; i < cs.distinct->count; ++i)
      got += (i ? "," : "") + std::to_string(cs.distinct->entries[i].value.integer) + ":" +
             std::to_string(cs.distinct->entries[i].count);
    DB_column_stats_free(&cs);
    EXPECT_EQ(got, as_editor("SELECT coalesce(string_agg(v || ':' || n, ',' ORDER BY v), '') FROM (SELECT v, "
                             "count(*) n FROM editor1.want WHERE " + cond + " GROUP BY v) t"));
  }
}

// An entry without registration reads the table plainly; names that would be pasted
// into the view's text must be plain identifiers.
TEST_F(VersionedLayerStats, PlainEntriesAndUnsafeNames) {
  const QO_LAYER* l = layer(30);
  ASSERT_NE(l, nullptr);
  const VYRWCHAR* names[1] = {u"editor1.vp"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = names;
  double env[4] = {};
  DB_STATE_SELECT ss = at(4, 104);
  entry_.registration_id = 0;
  ASSERT_EQ(DB_layer_calculate_envelope(inst(), l, &qi, &ss, 0, env, nullptr, nullptr), 0) << why(inst());
  EXPECT_EQ(env[3], 40);  // the base table: row 6 is not there

  const std::vector<const VYRWCHAR*> bad_columns = {u"v; drop table editor1.vp", u"g"};
  struct Case {
    const char* name;
    const char16_t* alias;
    bool bad_column;
  } cases[] = {
      {"alias with a statement", u"x; drop", false},
      {"empty alias", u"", false},
      {"column with a statement", u"v30", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ss = at(4, 104);
    std::u16string alias(c.alias);
    std::copy(alias.begin(), alias.end(), entry_.alias);
    entry_.alias[alias.size()] = 0;
    if (c.bad_column) {
      entry_.columns = bad_columns.data();
      entry_.column_count = int16_t(bad_columns.size());
    }
    EXPECT_EQ(DB_layer_calculate_envelope(inst(), l, &qi, &ss, 0, env, nullptr, nullptr), QO_INVALID_NAME);
    DB_COLUMN_STATS cs;
    int32_t size = 0;
    EXPECT_EQ(DB_table_calculate_stats_by_logfile(inst(), u"v", DB_STATS_MIN, &qi, &ss, nullptr, 0, &size, &cs),
              QO_INVALID_NAME);
  }
  EXPECT_EQ(as_editor("SELECT count(*) FROM editor1.vp"), "4");
}

// A log file of the versioned table is applied inside the view: only its rows, as the
// state sees them; a log file of another table is joined outside as for a plain read.
TEST_F(VersionedLayerStats, LogFileRowsAsTheStateSeesThem) {
  const QO_LAYER* l = layer(30);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(as_editor("CREATE TABLE editor1.picked (logfile_data_id integer, vyr_row_id integer)"), "");
  // Row 4 named twice: it counts once.
  ASSERT_EQ(as_editor("INSERT INTO editor1.picked VALUES (3, 1), (3, 4), (3, 6), (3, 5), (9, 2), (3, 4)"), "");
  DB_LOGFILE_INFO log{};
  wcopy(log.table_name, DB_LOG_TABLE_LEN, u"editor1.vp");
  wcopy(log.data_owner, DB_LOG_PART_LEN, u"editor1");
  wcopy(log.data_table, DB_LOG_PART_LEN, u"picked");
  wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"id");
  log.reginfo.registration_id = 30;
  log.flags = DB_LOG_ROWID;
  log.data_id = 3;
  const VYRWCHAR* names[1] = {u"editor1.vp"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = names;
  struct Case {
    int64_t state, lineage;
    const char* want;
  } cases[] = {{2, 101, "state = 2 AND id IN (1, 4, 5, 6)"}, {4, 104, "state = 4 AND id IN (1, 4, 5, 6)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    DB_STATE_SELECT ss = at(c.state, c.lineage);
    double env[4] = {};
    ASSERT_EQ(DB_envelope_get_by_logfile(inst(), l, &log, &qi, &ss, env, nullptr, nullptr), 0) << why(inst());
    EXPECT_EQ(env[0], num(std::string("SELECT ST_XMin(ST_Extent(g)) FROM editor1.want WHERE ") + c.want));
    EXPECT_EQ(env[3], num(std::string("SELECT ST_YMax(ST_Extent(g)) FROM editor1.want WHERE ") + c.want));
    DB_COLUMN_STATS cs;
    int32_t size = 0;
    ASSERT_EQ(DB_table_calculate_stats_by_logfile(inst(), u"v", DB_STATS_MAX | DB_STATS_COUNT, &qi, &ss, &log, 0,
                                                  &size, &cs),
              0)
        << why(inst());
    EXPECT_EQ(cs.maximum, num(std::string("SELECT max(v) FROM editor1.want WHERE ") + c.want));
    EXPECT_EQ(cs.row_count, num(std::string("SELECT count(*) FROM editor1.want WHERE ") + c.want));
    DB_LAYER_STATS st;
    ASSERT_EQ(DB_layer_get_stats_by_logfile(inst(), 30, &qi, &ss, &log, &st), 0) << why(inst());
    EXPECT_EQ(st.total_count, num(std::string("SELECT count(*) FROM editor1.want WHERE ") + c.want));
  }
  // A data table name that is no identifier is refused before any text is run.
  wcopy(log.data_table, DB_LOG_PART_LEN, u"picked x");
  DB_STATE_SELECT ss = at(4, 104);
  double env[4] = {};
  EXPECT_EQ(DB_envelope_get_by_logfile(inst(), l, &log, &qi, &ss, env, nullptr, nullptr), QO_INVALID_NAME);
}

}  // namespace
}  // namespace vyr::pg::testing
