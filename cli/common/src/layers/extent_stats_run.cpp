// How many features and points a layer query has inside extents: the stored layer
// statistics answer a whole-extent request of one cell, the other methods count the rows
// of a layer query of their own on a stream of their own.
#include "vyr/cli/layers/extent_stats_run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend/registry.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/common/extent_cells.h"
#include "vyr/common/extent_stats.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::cli {

namespace {

using U = std::u16string;
using vyr::common::db_extent_int;
using vyr::common::db_extent_real;

constexpr double kNoExtentMin = DB_ENVELOPE_EMPTY_MIN;

CommonStreamState& state_of(DB_STREAM* s) { return *::common_state(s); }

// A window, not the whole extent of the query's layers.
bool valid_envelope(const DB_EXTENT_REQUEST& e) { return !vyr::common::db_extent_request_is_whole(e); }

// A versioned read's stored totals are those of the administrator's DEFAULT version.
int default_version_id(const ExtentRunPolicy& p, DB_INSTANCE* inst, int32_t* version_id) {
  DB_VERSION_INFO v{};
  const U owner = p.admin_owner(inst);
  const int rc = DB_version_get_by_name(inst, owner.c_str(), u"DEFAULT", &v);
  *version_id = rc == 0 ? v.version_id : 0;
  return rc;
}

// Method 0: the stored totals of every queried layer in one cell over their union
// envelope.
int S_stored_statistics(const ExtentRunPolicy& p, DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss,
                        int32_t count, std::vector<DB_EXTENT_CELL>* cells) {
  DB_INSTANCE* inst = state_of(s).instance;
  int32_t version_id = 0;
  if (ss)
    if (int rc = default_version_id(p, inst, &version_id)) return rc;
  DB_EXTENT_CELL cell{kNoExtentMin, kNoExtentMin, -kNoExtentMin, -kNoExtentMin, 0, 0};
  QO_LAYER* kept = state_of(s).layer;
  int rc = 0;
  for (int32_t i = 0; i < q->table_count && rc == 0; ++i) {
    QO_LAYER* layer = nullptr;
    rc = DB_layer_get_info_by_table_name(inst, s, q->tables[i], nullptr, nullptr, &layer);
    if (rc == 0 && !layer) rc = QO_LAYER_NOEXIST;
    if (rc != 0) break;
    int64_t features = 0, points = 0;
    if ((rc = p.layer_stats(inst, layer->layer_id, version_id, &features, &points)) != 0) break;
    cell.minx = std::min(cell.minx, layer->minx), cell.miny = std::min(cell.miny, layer->miny);
    cell.maxx = std::max(cell.maxx, layer->maxx), cell.maxy = std::max(cell.maxy, layer->maxy);
    cell.features += features;
    cell.points += points;
  }
  state_of(s).layer = kept;
  if (rc != 0) return rc;
  cells->assign(size_t(count), cell);
  return 0;
}

// The tables of the request with their layers, row-id columns and versioned entries.
int extent_tables(const ExtentRunPolicy& p, DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss,
                  std::vector<ExtentTable>* out) {
  DB_INSTANCE* inst = state_of(s).instance;
  QO_LAYER* kept = state_of(s).layer;
  int rc = 0;
  for (int32_t i = 0; i < q->table_count && rc == 0; ++i) {
    ExtentTable t;
    t.written = q->tables[i];
    // A lone table may carry an alias after its name.
    if (q->table_count == 1) t.written = t.written.substr(0, t.written.find(u' '));
    if (!p.database_usable(inst, t.written.c_str())) rc = QO_INVALID_DATABASE;
    if (rc == 0) rc = DB_layer_get_info_by_table_name(inst, s, t.written.c_str(), nullptr, nullptr, &t.layer);
    if (rc == 0 && !t.layer) rc = QO_LAYER_NOEXIST;
    if (rc != 0) break;
    t.binary = p.binary_layer(*t.layer);
    DB_REGINFO r{};
    const DB_INSTANCE_HOOKS& hooks = ::common_state(inst)->hooks;
    if (!hooks.registration_by_name_hook) rc = QO_TABLE_NOREGISTERED;
    else rc = hooks.registration_by_name_hook(hooks.server_context, t.written.c_str(), &r);
    if (rc != 0) break;
    t.rowid = r.rowid_column;
    t.reference = t.layer->table_name;  // the select list qualifies by the table alone
    // A versioned read names the table by its entry's alias (one entry per query table,
    // in order); a table without an entry, or an entry without an alias, reads plainly.
    if (ss && ss->tables && i < ss->table_count) {
      const DB_STATE_SELECT_TABLE* e = &ss->tables[i];
      if (e->registration_id != 0 && e->alias[0]) {
        t.versioned = true;
        t.entry = *e;
        t.reference = e->alias;
      }
    }
    out->push_back(std::move(t));
  }
  state_of(s).layer = kept;
  return rc;
}

// The versioned read's column list for a method: the row-id column and the shape as
// the select list needs them.
void set_entry_columns(int32_t method, bool needs_shape, ExtentTable* t) {
  if (!t->versioned) return;
  t->entry_columns.clear();
  if (method != kExtentMethodScan) t->entry_columns.push_back(t->rowid.c_str());
  if (method != kExtentMethodCount || needs_shape) t->entry_columns.push_back(t->layer->spatial_column);
}

// Methods 1 to 3: the rows of each table's layer query counted into the cells of every
// extent (system units of the first table's layer), then converted to plane coordinates.
int S_count_rows(const ExtentRunPolicy& p, DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss,
                 int32_t flags, int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents,
                 std::vector<DB_EXTENT_CELL>* out) {
  DB_INSTANCE* inst = state_of(s).instance;
  std::vector<ExtentTable> tables;
  if (int rc = extent_tables(p, s, q, ss, &tables)) return rc;
  bool binary = false;
  for (const ExtentTable& t : tables) binary = binary || t.binary;
  vyr::common::ExtentGrid grid;
  if (int rc = vyr::common::db_extent_grid(tables, count, extents, &grid)) return rc;
  const bool any_valid = valid_envelope(extents[0]);

  vyr::common::ExtentWorkStream sub(s, [&](DB_STREAM** out) { return p.open_stream(s, out); }, true);
  for (ExtentTable& t : tables) {
    int32_t m = method;
    double points_per_feature = -1;  // method 1: from the stored totals
    if (m == kExtentMethodCount) {
      int32_t version_id = 0;
      if (ss)
        if (int rc = default_version_id(p, inst, &version_id)) return rc;
      int64_t total_features = 0, total_points = 0;
      const int rc = p.layer_stats(inst, t.layer->layer_id, version_id, &total_features, &total_points);
      if (rc == QO_NO_STATISTICS) {
        if (flags & DB_EXTENT_STATS_WHOLE_LAYER) return rc;
        m = binary ? kExtentMethodScan : kExtentMethodCountPoints;
      } else if (rc != 0) {
        return rc;
      } else {
        points_per_feature = total_features > 0 ? double(total_points) / double(total_features) : 0;
      }
    }
    set_entry_columns(m, any_valid, &t);
    std::vector<U> columns;
    if (int rc = p.method_columns(m, t, &columns)) return rc;
    for (int32_t k = 0; k < count;) {
      int32_t end = k + 1;
      while (end < count && vyr::common::db_extent_same_window(extents[end], extents[k])) ++end;
      const int64_t* env = valid_envelope(extents[k]) ? grid.sys[size_t(k)].data() : nullptr;
      const int64_t* e = grid.sys[size_t(k)].data();
      int rc = 0;
      if (m == kExtentMethodScan) {
        rc = sub.run(q, ss, t, columns, env, [&](const DB_COLUMN_DEF* d, void* const* v, const int16_t* ind) {
          const int64_t n = db_extent_int(d[0], v[0], ind[0]);
          const double box[4] = {db_extent_real(d[1], v[1], ind[1]), db_extent_real(d[2], v[2], ind[2]),
                                 db_extent_real(d[3], v[3], ind[3]), db_extent_real(d[4], v[4], ind[4])};
          int64_t f[4];
          if (ind[1] == DB_IND_NULL || KxsEnvelopeToSystem(grid.ref, box, f) != 0) return;
          for (int32_t g = k; g < end; ++g)
            vyr::common::db_extent_cells_of_feature(e, extents[g].nx, extents[g].ny, grid.first[size_t(g)], f,
                                                    [&](size_t c) { ++grid.features[c], grid.points[c] += n; });
        });
      } else {
        int64_t got_features = 0, got_points = 0;
        rc = sub.run(q, ss, t, columns, env, [&](const DB_COLUMN_DEF* d, void* const* v, const int16_t* ind) {
          got_features = db_extent_int(d[0], v[0], ind[0]);
          got_points = m == kExtentMethodCount ? int64_t(double(got_features) * points_per_feature)
                                               : db_extent_int(d[1], v[1], ind[1]);
        });
        for (int32_t g = k; g < end && rc == 0; ++g) grid.add_to_cells_of(g, extents[g], got_features, got_points);
      }
      if (rc != 0) return rc;
      k = end;
    }
  }
  return vyr::common::db_extent_grid_cells(grid, out);
}

}  // namespace

int db_extent_stats_compute(const ExtentRunPolicy& policy, DB_STREAM* stream, const DB_QUERYINFO* query,
                            const DB_STATE_SELECT* state_select, int32_t flags, int32_t method, int32_t count,
                            const DB_EXTENT_REQUEST* extents, std::vector<DB_EXTENT_CELL>* cells) {
  return method == 0 ? S_stored_statistics(policy, stream, query, state_select, count, cells)
                     : S_count_rows(policy, stream, query, state_select, flags, method, count, extents, cells);
}

bool db_extent_stats_any_binary(const ExtentRunPolicy& policy, DB_STREAM* s, const DB_QUERYINFO* q) {
  DB_INSTANCE* inst = state_of(s).instance;
  bool binary = false;
  QO_LAYER* kept = state_of(s).layer;
  for (int32_t i = 0; i < q->table_count; ++i) {
    QO_LAYER* layer = nullptr;
    if (DB_layer_get_info_by_table_name(inst, s, q->tables[i], nullptr, nullptr, &layer) == 0 && layer &&
        policy.binary_layer(*layer))
      binary = true;
  }
  state_of(s).layer = kept;
  return binary;
}

// Feature tables have no aggregate over a window: a window of a binary layer scans.
void db_extent_method_columns(const ExtentSqlFunctions& functions, int32_t method, const ExtentTable& table,
                              std::vector<std::u16string>* out) {
  const std::u16string shape = table.reference + u"." + vyr::core::wstr(table.layer->spatial_column);
  out->clear();
  if (method == kExtentMethodCount || method == kExtentMethodCountPoints) {
    out->push_back(u"count(" + table.rowid + u")");
    if (method == kExtentMethodCountPoints) out->push_back(u"sum(" + std::u16string(functions.points) + u"(" + shape + u"))");
    return;
  }
  out->push_back(std::u16string(functions.points) + u"(" + shape + u")");
  for (const char16_t* f : functions.envelope) out->push_back(std::u16string(f) + u"(" + shape + u")");
}

int32_t db_extent_stats_binary_method(int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents) {
  for (int32_t i = 0; i < count; ++i)
    if (valid_envelope(extents[i])) return kExtentMethodScan;
  return method;
}

}  // namespace vyr::cli
