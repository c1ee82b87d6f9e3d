/*
 * Computes how many features and points fall in the cells of requested extents by running extra
 * queries against the tables of a layer query. The layers are resolved first and the extents
 * turned into one grid in system units; then neighbouring extents with the same window share a
 * query per table, whose rows are added to the grid. The totals of several tables thus add up in
 * the same cells, which are handed out only after the last table. The policy at the end gives the
 * common code this computation and the connection's slot for kept results.
 */
#include "stream/pg_extent_stats.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <functional>
#include <memory>
#include <vector>

#include "connection/pg_db_stream.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "stream/pg_stream.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/extent_stats.h"
#include "vyr/common/extent_work.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::pg {

namespace {

using U = std::u16string;

bool extent_ieq(const VYRWCHAR* a, const VYRWCHAR* b) { return a && b && wcasecmp(a, b) == 0; }

// The layer of a table: the stream's own when it is that table's, else the layer cache's.
int extent_layer_of(DB_STREAM* stream, const VYRWCHAR* table, QO_LAYER** out) {
  DB_INSTANCE* inst = stream->common.instance;
  *out = nullptr;
  // Names without an owner are resolved for the stream's user, or the connection's when the stream
  // has none.
  const VYRWCHAR* user = stream->rec.user ? stream->rec.user : inst->user_name;
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(inst, table, user, db, owner, tab)) return rc;
  QO_LAYER* l = stream->common.layer;
  if (l && extent_ieq(l->owner, owner) && extent_ieq(l->table_name, tab)) {
    *out = l;
    return 0;
  }
  QO_LAYER* found = nullptr;
  // Whatever the lookup's own error was, the caller gets QO_LAYER_NOEXIST.
  if (DB_layer_get_info_by_table_name(inst, stream, table, nullptr, user, &found) != 0 || !found)
    return QO_LAYER_NOEXIST;
  *out = found;
  return 0;
}

// Runs `columns` over table `t` of the query on a stream of its own, with the envelope
// (system units) as the spatial constraint when given; `row` sees every fetched row.
int run_aux(DB_STREAM* stream, const DB_QUERYINFO* query, int32_t t, const DB_STATE_SELECT* ss, QO_LAYER* layer,
            const std::vector<U>& columns, const int64_t* envelope, void** values,
            const std::function<void()>& row) {
  DB_INSTANCE* inst = stream->common.instance;
  DB_STREAM_OPTIONS options{};
  // The auxiliary stream takes over the settings of the caller's stream, so both read under the
  // same options.
  std::memcpy(&options, stream->rec.settings, sizeof options);
  DB_STREAM_CALLER caller{stream->rec.user, stream->rec.name};
  DB_STREAM* aux = nullptr;
  if (int rc = DB_stream_init(&aux, inst, &caller, &options)) return rc;
  std::vector<const VYRWCHAR*> cols;
  for (const U& c : columns) cols.push_back(c.c_str());
  const VYRWCHAR* table = query->tables[t];
  // The copy keeps the rest of the query, such as its conditions, but reads one table and drops
  // ordering, joins, prefix, postfix and paging, which do not fit the replaced column list.
  // `table` and `cols` only point to their strings, so they must live as long as `info` is used.
  DB_QUERYINFO info = *query;
  info.table_count = 1, info.tables = &table;
  info.column_count = int32_t(cols.size()), info.columns = cols.data();
  info.postfix = nullptr, info.order = nullptr, info.prefix = nullptr;
  info.join_count = 0, info.joins = nullptr, info.paginate = 0;
  int rc = DB_stream_init_query_layer(aux, &info, ss, nullptr, layer);
  // Without an envelope no spatial constraint is set and the whole table is read.
  if (rc == 0 && envelope) rc = DB_stream_set_spatial_constraints(aux, 0, nullptr, envelope, 0);
  if (rc == 0) rc = DB_stream_execute_query(aux, 0, 0, ss, nullptr);
  int16_t ind[8] = {};
  while (rc == 0) {
    // Fetch writes into the caller's variables behind `values`, in column order; `row` then reads
    // them before the next fetch overwrites them.
    if ((rc = DB_stream_fetch_row(aux, 0, values, ind, nullptr, nullptr)) != 0) break;
    row();
  }
  // Running out of rows is the normal end, not an error.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  DB_stream_free(aux);
  // The stream's memory goes back through std::free, which runs no destructor, so it is called by
  // hand after the stream's own cleanup.
  aux->~DB_STREAM();
  std::free(aux);
  return rc;
}

U column_of(const QO_LAYER* layer, const U& column) {
  return U(layer->owner) + u"." + U(layer->table_name) + u"." + column;
}

}  // namespace

void db_extent_stats_cache_free(DB_INSTANCE* inst) {
  if (inst) inst->open.extent_stats.reset();
}

int db_extent_stats_compute(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* ss, int32_t flags,
                            int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents,
                            std::vector<DB_EXTENT_CELL>* out) {
  std::vector<QO_LAYER*> layers;
  for (int32_t t = 0; t < query->table_count; ++t) {
    QO_LAYER* l = nullptr;
    if (int rc = extent_layer_of(stream, query->tables[t], &l)) return rc;
    layers.push_back(l);
  }
  // The first layer stands for the query here, so the query must name at least one table.
  if (!layers[0]->coordref) return QO_INVALID_POINTER;
  // Every extent in system units, an empty one standing for the whole layer.
  vyr::common::ExtentGrid w;
  if (int rc = vyr::common::db_extent_grid(std::vector<const QO_LAYER*>(layers.begin(), layers.end()), count, extents, &w))
    return rc;

  for (int32_t t = 0; t < query->table_count; ++t) {
    QO_LAYER* layer = layers[size_t(t)];
    int32_t storage = layer->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY);
    int32_t m = method;
    if (m == vyr::common::kExtentStatsLayerStats) return QO_NO_STATISTICS;  // no statistics rows are kept here
    // An estimate is answered by exact counting, except for the whole layer, where it is refused.
    if (m == vyr::common::kExtentStatsEstimate) {
      if (flags & DB_EXTENT_STATS_WHOLE_LAYER) return QO_NO_STATISTICS;
      m = vyr::common::kExtentStatsCount;
    }
    if (!storage) return QO_UNSUPPORTED_STORAGE;
    const bool pg = (storage & PG_STORAGE_POSTGIS) != 0;
    const U shape = column_of(layer, layer->spatial_column);
    // PostGIS's functions by its schema, whatever the search path puts first.
    if (pg && !stream->common.instance->postgis_schema[0])
      if (int rc = db_get_postgis_schema(stream->common.instance)) return rc;
    // With PostGIS in schema public the point count becomes
    // sum(public.ST_npoints(owner.table.shape))::int; ST_Geometry functions go without a prefix.
    const U g = pg ? U(stream->common.instance->postgis_schema) + u"." : U();
    // Only neighbours are compared: windows A, A, B take two queries, but A, B, A take three.
    for (int32_t k = 0; k < count;) {
      int32_t end = k + 1;
      while (end < count && vyr::common::db_extent_same_window(extents[end], extents[k])) ++end;
      const int64_t* env = vyr::common::db_extent_request_is_whole(extents[k]) ? nullptr : w.sys[size_t(k)].data();
      // Counting fetches only totals for the window, with no position per feature, so the same two
      // numbers go to add_to_cells_of for each extent of the run.
      if (m == vyr::common::kExtentStatsCount) {
        int32_t nfeatures = 0, npoints = 0;
        void* values[2] = {&nfeatures, &npoints};
        int64_t got_f = 0, got_p = 0;
        std::vector<U> cols = {u"count(*)::int", (pg ? u"sum(" + g + u"ST_npoints(" : U(u"sum(ST_numpoints(")) + shape + u"))::int"};
        int rc = run_aux(stream, query, t, ss, layer, cols, env, values, [&] { got_f = nfeatures, got_p = npoints; });
        if (rc != 0) return rc;
        // This g is an extent index and hides the schema prefix of the same name.
        for (int32_t g = k; g < end; ++g) w.add_to_cells_of(g, extents[g], got_f, got_p);
      } else {
        // Here the query returns a row per feature, with its point count and its box, so that
        // features can be placed in single cells.
        int32_t npoints = 0;
        double box[4] = {};
        void* values[5] = {&npoints, &box[0], &box[1], &box[2], &box[3]};
        std::vector<U> cols = {(pg ? g + u"ST_npoints(" : U(u"ST_numpoints(")) + shape + u")::int",
                               (pg ? g + u"ST_xmin(" : U(u"ST_MinX(")) + shape + u")", (pg ? g + u"ST_ymin(" : U(u"ST_MinY(")) + shape + u")",
                               (pg ? g + u"ST_xmax(" : U(u"ST_MaxX(")) + shape + u")", (pg ? g + u"ST_ymax(" : U(u"ST_MaxY(")) + shape + u")"};
        // Unlike `env`, this is set for a whole-layer request too, since the cells need a window
        // to divide.
        const int64_t* e = w.sys[size_t(k)].data();
        int rc2 = 0;
        int rc = run_aux(stream, query, t, ss, layer, cols, env, values, [&] {
          int64_t f[4];
          // A feature whose box does not convert to system units is left out of the counts, and
          // the run goes on.
          if (KxsEnvelopeToSystem(w.ref, box, f) != 0) return;
          // A feature counts in full in each cell it is reported for: with 10 points and two
          // cells, both gain 1 feature and 10 points.
          for (int32_t g = k; g < end; ++g)
            vyr::common::db_extent_cells_of_feature(e, extents[g].nx, extents[g].ny, w.first[size_t(g)], f,
                                                    [&](size_t c) { ++w.features[c], w.points[c] += npoints; });
        });
        if (rc == 0) rc = rc2;
        if (rc != 0) return rc;
      }
      k = end;
    }
  }

  return vyr::common::db_extent_grid_cells(w, out);
}

}  // namespace vyr::pg

using namespace vyr::pg;

namespace {

// The same slot that db_extent_stats_cache_free empties.
std::shared_ptr<void>* pg_kept_extent_stats(DB_INSTANCE* inst) { return &inst->open.extent_stats; }

// The members are given by position, so their order must follow ExtentStatsPolicy.
const vyr::common::ExtentStatsPolicy kPgExtentStats{pg_kept_extent_stats, nullptr, db_extent_stats_compute};

}  // namespace

const vyr::common::ExtentStatsPolicy& vyr::pg::db_extent_stats_policy() { return kPgExtentStats; }
