// How many features and points a layer query has inside extents: the stored layer
// statistics answer a whole-extent request of one cell, the other methods count the rows
// of a layer query of their own on a stream of their own.
#include "vyr/cli/layers/extent_stats_run.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vyr/backend/registry.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/column_numbers.h"
#include "vyr/common/extent_cells.h"
#include "vyr/common/extent_stats.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/row_pointers.h"

namespace vyr::cli {

namespace {

using U = std::u16string;
using vyr::common::ExtentCell;

constexpr double kNoExtentMin = DB_ENVELOPE_EMPTY_MIN;

CommonStreamState& state_of(DB_STREAM* s) { return *::common_state(s); }

// A window, not the whole extent of the query's layers.
bool valid_envelope(const DB_EXTENT_REQUEST& e) { return !vyr::common::db_extent_request_is_whole(e); }

bool same_envelope(const DB_EXTENT_REQUEST& a, const DB_EXTENT_REQUEST& b) {
  return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy;
}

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

// The value of a described integer or floating column (0 for NULL).
int64_t int_value(const DB_COLUMN_DEF& d, const void* v, int16_t ind) {
  return ind == DB_IND_NULL ? 0 : vyr::common::db_column_int_value(d.type, v);
}

double real_value(const DB_COLUMN_DEF& d, const void* v, int16_t ind) {
  return ind == DB_IND_NULL ? 0 : vyr::common::db_column_real_value(d.type, v);
}

// A layer query of one table on a stream of its own, freed with everything it holds.
class ExtentSubStream {
 public:
  ExtentSubStream(const ExtentRunPolicy& policy, DB_STREAM* caller) : policy_(policy), caller_(caller) {}
  ~ExtentSubStream() { close(); }
  ExtentSubStream(const ExtentSubStream&) = delete;
  ExtentSubStream& operator=(const ExtentSubStream&) = delete;

  // Runs `columns` over the table with the envelope (system units, or none) as its only
  // constraint; `row` sees the described columns and values of every fetched row.
  int run(const DB_QUERYINFO* query, const DB_STATE_SELECT* ss, const ExtentTable& t, const std::vector<U>& columns,
          const int64_t* envelope,
          const std::function<void(const DB_COLUMN_DEF*, void* const*, const int16_t*)>& row) {
    close();
    if (int rc = policy_.open_stream(caller_, &sub_)) return rc;
    state_of(sub_).layer = t.layer;
    std::vector<const VYRWCHAR*> cols;
    for (const U& c : columns) cols.push_back(c.c_str());
    const VYRWCHAR* table = t.written.c_str();
    DB_QUERYINFO info = *query;
    info.table_count = 1, info.tables = &table;
    info.column_count = int16_t(cols.size()), info.columns = cols.data();
    info.order = nullptr, info.prefix = nullptr, info.postfix = nullptr;
    info.join_count = 0, info.joins = nullptr, info.paginate = 0;
    DB_STATE_SELECT one{};
    DB_STATE_SELECT_TABLE entry = t.entry;
    if (ss && t.versioned) {
      one = *ss;
      entry.column_count = int16_t(t.entry_columns.size());
      entry.columns = t.entry_columns.data();
      one.table_count = 1, one.tables = &entry;
    }
    // The primary filter goes into the statement as it is built; the grid search of a
    // binary layer is asked for once the query has its layer.
    int rc = 0;
    if (envelope) rc = DB_stream_set_spatial_constraints(sub_, 0, nullptr, envelope, 0);
    if (rc == 0) rc = DB_stream_init_query_layer(sub_, &info, ss && t.versioned ? &one : nullptr, nullptr, t.layer);
    if (rc == 0 && envelope) rc = DB_stream_set_spatial_constraints(sub_, 0, nullptr, envelope, 0);
    if (rc == 0) rc = DB_stream_describe_sql(sub_, nullptr, &count_, &defs_, nullptr, nullptr);
    if (rc == 0 && count_ != int16_t(columns.size())) rc = QO_INVALID_PARAM_VALUE;
    if (rc == 0) {
      const int32_t made = MUB_allocate_row_pointers(count_, defs_, &values_);
      if (made != 0) rc = made == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : made;
    }
    std::vector<int16_t> ind(size_t(count_ > 0 ? count_ : 1), DB_IND_NULL);
    if (rc == 0) rc = DB_stream_execute_query(sub_, 0, 0, nullptr, values_);
    while (rc == 0) {
      if ((rc = DB_stream_fetch_row(sub_, 0, values_, ind.data(), nullptr, nullptr)) != 0) break;
      row(defs_, values_, ind.data());
    }
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    // The sub-stream's error is the caller's to read.
    if (rc != 0) state_of(caller_).xerr = state_of(sub_).xerr;
    // The sub-stream points into this call's records: it goes before they do.
    close();
    return rc;
  }

 private:
  void close() {
    if (values_) MUB_free_row_pointers(count_, defs_, values_);
    values_ = nullptr;
    std::free(defs_);
    defs_ = nullptr;
    count_ = 0;
    if (sub_) {
      DB_stream_free(sub_);
      std::free(sub_);
      sub_ = nullptr;
    }
  }
  const ExtentRunPolicy& policy_;
  DB_STREAM* caller_;
  DB_STREAM* sub_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  void** values_ = nullptr;
};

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
  double overall[4] = {kNoExtentMin, kNoExtentMin, -kNoExtentMin, -kNoExtentMin};
  for (const ExtentTable& t : tables) {
    overall[0] = std::min(overall[0], t.layer->minx), overall[1] = std::min(overall[1], t.layer->miny);
    overall[2] = std::max(overall[2], t.layer->maxx), overall[3] = std::max(overall[3], t.layer->maxy);
  }
  const KxCoordRef* ref = tables[0].layer->coordref;
  if (!ref) return QO_INVALID_PARAM_VALUE;
  std::vector<std::array<int64_t, 4>> sys(static_cast<size_t>(count));
  std::vector<ExtentCell> bounds;
  std::vector<size_t> first(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    double env[4] = {extents[k].minx, extents[k].miny, extents[k].maxx, extents[k].maxy};
    if (!valid_envelope(extents[k])) std::memcpy(env, overall, sizeof env);
    if (int32_t rc = KxsEnvelopeToSystem(ref, env, sys[size_t(k)].data())) return MUB_map_shape_error_to_vyr(rc);
    first[size_t(k)] = bounds.size();
    for (const ExtentCell& c : vyr::common::db_extent_cells(sys[size_t(k)].data(), extents[k].nx, extents[k].ny))
      bounds.push_back(c);
  }
  std::vector<int64_t> features(bounds.size(), 0), points(bounds.size(), 0);
  const bool any_valid = valid_envelope(extents[0]);

  ExtentSubStream sub(p, s);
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
      while (end < count && same_envelope(extents[end], extents[k])) ++end;
      const int64_t* env = valid_envelope(extents[k]) ? sys[size_t(k)].data() : nullptr;
      const int64_t* e = sys[size_t(k)].data();
      int rc = 0;
      if (m == kExtentMethodScan) {
        rc = sub.run(q, ss, t, columns, env, [&](const DB_COLUMN_DEF* d, void* const* v, const int16_t* ind) {
          const int64_t n = int_value(d[0], v[0], ind[0]);
          const double box[4] = {real_value(d[1], v[1], ind[1]), real_value(d[2], v[2], ind[2]),
                                 real_value(d[3], v[3], ind[3]), real_value(d[4], v[4], ind[4])};
          int64_t f[4];
          if (ind[1] == DB_IND_NULL || KxsEnvelopeToSystem(ref, box, f) != 0) return;
          for (int32_t g = k; g < end; ++g)
            vyr::common::db_extent_cells_of_feature(e, extents[g].nx, extents[g].ny, first[size_t(g)], f,
                                                    [&](size_t c) { ++features[c], points[c] += n; });
        });
      } else {
        int64_t got_features = 0, got_points = 0;
        rc = sub.run(q, ss, t, columns, env, [&](const DB_COLUMN_DEF* d, void* const* v, const int16_t* ind) {
          got_features = int_value(d[0], v[0], ind[0]);
          got_points = m == kExtentMethodCount ? int64_t(double(got_features) * points_per_feature)
                                               : int_value(d[1], v[1], ind[1]);
        });
        for (int32_t g = k; g < end && rc == 0; ++g)
          for (size_t c = first[size_t(g)]; c < first[size_t(g)] + size_t(extents[g].nx) * size_t(extents[g].ny); ++c)
            features[c] += got_features, points[c] += got_points;
      }
      if (rc != 0) return rc;
      k = end;
    }
  }
  out->assign(bounds.size(), DB_EXTENT_CELL{});
  for (size_t c = 0; c < bounds.size(); ++c) {
    double pl[4];
    if (int32_t rc = KxsEnvelopeToPlane(ref, bounds[c].data(), pl)) return MUB_map_shape_error_to_vyr(rc);
    (*out)[c] = {pl[0], pl[1], pl[2], pl[3], features[c], points[c]};
  }
  return 0;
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
int32_t db_extent_stats_binary_method(int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents) {
  for (int32_t i = 0; i < count; ++i)
    if (valid_envelope(extents[i])) return kExtentMethodScan;
  return method;
}

}  // namespace vyr::cli
