// How many features and points a layer query has inside extents: the method is chosen
// from the caller's flags, the extents and the storage kind; the stored layer statistics
// answer a whole-extent request of one cell, the other methods count the rows of a layer
// query of their own, and results are kept per instance for repeated requests when asked.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "connection/mss_stream.h"
#include "layers/mss_extent_stats.h"
#include "layers/mss_layer_stats_rows.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/extent_cells.h"
#include "vyr/common/extent_stats.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/row_pointers.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kExtentBinaryStorage = 0x1000000;
constexpr double kNoExtentMin = DB_ENVELOPE_EMPTY_MIN;

// A window, not the whole extent of the query's layers.
bool valid_envelope(const DB_EXTENT_REQUEST& e) { return !vyr::common::db_extent_request_is_whole(e); }

bool same_envelope(const DB_EXTENT_REQUEST& a, const DB_EXTENT_REQUEST& b) {
  return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy;
}

// A versioned read's stored totals are those of the administrator's DEFAULT version.
int default_version_id(DB_INSTANCE* inst, int32_t* version_id) {
  DB_VERSION_INFO v{};
  const int rc = DB_version_get_by_name(inst, inst->admin_schema, u"DEFAULT", &v);
  *version_id = rc == 0 ? v.version_id : 0;
  return rc;
}

// Method 0: the stored totals of every queried layer in one cell over their union
// envelope.
int S_stored_statistics(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t count,
                        std::vector<DB_EXTENT_CELL>* cells) {
  DB_INSTANCE* inst = s->common.instance;
  int32_t version_id = 0;
  if (ss)
    if (int rc = default_version_id(inst, &version_id)) return rc;
  DB_EXTENT_CELL cell{kNoExtentMin, kNoExtentMin, -kNoExtentMin, -kNoExtentMin, 0, 0};
  QO_LAYER* kept = s->common.layer;
  int rc = 0;
  for (int32_t i = 0; i < q->table_count && rc == 0; ++i) {
    QO_LAYER* layer = nullptr;
    rc = DB_layer_get_info_by_table_name(inst, s, q->tables[i], nullptr, nullptr, &layer);
    if (rc == 0 && !layer) rc = QO_LAYER_NOEXIST;
    if (rc != 0) break;
    MSS_LAYER_STATS_ROW st;
    if ((rc = db_get_layer_stats(inst, layer->layer_id, version_id, &st)) != 0) break;
    cell.minx = std::min(cell.minx, layer->minx), cell.miny = std::min(cell.miny, layer->miny);
    cell.maxx = std::max(cell.maxx, layer->maxx), cell.maxy = std::max(cell.maxy, layer->maxy);
    cell.features += st.total_features;
    cell.points += st.total_points;
  }
  s->common.layer = kept;
  if (rc != 0) return rc;
  cells->assign(size_t(count), cell);
  return 0;
}

using U = std::u16string;
using vyr::common::ExtentCell;

constexpr int32_t kMethodCount = 1, kMethodCountPoints = 2, kMethodScan = 3;

// The value of a described integer or floating column (0 for NULL).
int64_t int_value(const DB_COLUMN_DEF& d, const void* v, int16_t ind) {
  if (ind == DB_IND_NULL || !v) return 0;
  switch (d.type) {
    case DB_CT_SMALLINT: return *static_cast<const int16_t*>(v);
    case DB_CT_INTEGER: return *static_cast<const int32_t*>(v);
    case DB_CT_INT64: return *static_cast<const int64_t*>(v);
    case DB_CT_FLOAT: return int64_t(*static_cast<const float*>(v));
    case DB_CT_DOUBLE: return int64_t(*static_cast<const double*>(v));
    default: return 0;
  }
}

double real_value(const DB_COLUMN_DEF& d, const void* v, int16_t ind) {
  if (ind == DB_IND_NULL || !v) return 0;
  if (d.type == DB_CT_DOUBLE) return *static_cast<const double*>(v);
  if (d.type == DB_CT_FLOAT) return *static_cast<const float*>(v);
  return double(int_value(d, v, ind));
}

// One table of the request as the sub-stream reads it.
struct ExtentTable {
  U written;  // as the query writes it, the alias of a lone table cut off
  QO_LAYER* layer = nullptr;
  U rowid, reference;  // the row-id column R and the qualifier T of the spatial column
  bool versioned = false;
  DB_STATE_SELECT_TABLE entry{};
  std::vector<const VYRWCHAR*> entry_columns;
};

// The select list of a method over one table; -196 for storage the methods cannot read.
int method_columns(int32_t method, const ExtentTable& t, std::vector<U>* out) {
  const QO_LAYER* l = t.layer;
  const U g = l->spatial_column;
  const U shape = t.reference + u"." + g;
  const bool binary = (l->eflags & kExtentBinaryStorage) != 0;
  const bool geometry = (l->eflags & QO_STORAGE_GEOMETRY_TYPE) != 0;
  const bool geography = (l->eflags & QO_STORAGE_GEOGRAPHY_TYPE) != 0;
  out->clear();
  if (method == kMethodCount) {
    out->push_back(u"COUNT_BIG(" + t.rowid + u")");
    return 0;
  }
  if (!binary && !geometry && !geography) return QO_UNSUPPORTED_STORAGE;
  if (method == kMethodCountPoints) {
    out->push_back(u"COUNT_BIG(" + t.reference + u"." + t.rowid + u")");
    out->push_back(binary ? u"sum(" + g + u".numofpts)" : u"sum(" + shape + u".STNumPoints())");
    return 0;
  }
  if (binary) {
    for (const char16_t* c : {u".numofpts", u".eminx", u".eminy", u".emaxx", u".emaxy"}) out->push_back(g + c);
    return 0;
  }
  U envelope = u"(" + shape + u".STEnvelope())";
  if (geography) {
    const int32_t srid = l->coordref ? l->coordref->srid : 0;
    envelope = u"(geometry::STGeomFromWKB(" + shape + u".STAsBinary()," + vyr::core::widen(std::to_string(srid)) +
               u").STEnvelope())";
  }
  out->push_back(shape + u".STNumPoints()");
  out->push_back(u"(" + envelope + u".STPointN(1)).STX");
  out->push_back(u"(" + envelope + u".STPointN(1)).STY");
  out->push_back(u"(" + envelope + u".STPointN(3)).STX");
  out->push_back(u"(" + envelope + u".STPointN(3)).STY");
  return 0;
}

// A layer query of one table on a stream of its own, freed with everything it holds.
class ExtentSubStream {
 public:
  explicit ExtentSubStream(DB_STREAM* caller) : caller_(caller) {}
  ~ExtentSubStream() { close(); }
  ExtentSubStream(const ExtentSubStream&) = delete;
  ExtentSubStream& operator=(const ExtentSubStream&) = delete;

  // Runs `columns` over the table with the envelope (system units, or none) as its only
  // constraint; `row` sees the described columns and values of every fetched row.
  int run(const DB_QUERYINFO* query, const DB_STATE_SELECT* ss, const ExtentTable& t, const std::vector<U>& columns,
          const int64_t* envelope,
          const std::function<void(const DB_COLUMN_DEF*, void* const*, const int16_t*)>& row) {
    close();
    DB_INSTANCE* inst = caller_->common.instance;
    const DB_STREAM_CALLER who{caller_->owner_name, caller_->stream_id};
    if (int rc = DB_stream_init(&sub_, inst, &who, &caller_->settings)) return rc;
    sub_->common.layer = t.layer;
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
    if (rc != 0) caller_->common.xerr = sub_->common.xerr;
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
  DB_STREAM* caller_;
  DB_STREAM* sub_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  void** values_ = nullptr;
};

// The tables of the request with their layers, row-id columns and versioned entries.
int extent_tables(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, std::vector<ExtentTable>* out) {
  DB_INSTANCE* inst = s->common.instance;
  QO_LAYER* kept = s->common.layer;
  int rc = 0;
  for (int32_t i = 0; i < q->table_count && rc == 0; ++i) {
    ExtentTable t;
    t.written = q->tables[i];
    // A lone table may carry an alias after its name.
    if (q->table_count == 1) t.written = t.written.substr(0, t.written.find(u' '));
    if (!db_database_is_usable(inst, t.written.c_str(), nullptr)) rc = QO_INVALID_DATABASE;
    if (rc == 0) rc = DB_layer_get_info_by_table_name(inst, s, t.written.c_str(), nullptr, nullptr, &t.layer);
    if (rc == 0 && !t.layer) rc = QO_LAYER_NOEXIST;
    if (rc != 0) break;
    DB_REGINFO r{};
    const auto hook = inst->common.hooks.registration_by_name_hook;
    if (!hook) rc = QO_TABLE_NOREGISTERED;
    else rc = hook(inst->common.hooks.server_context, t.written.c_str(), &r);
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
  s->common.layer = kept;
  return rc;
}

// The versioned read's column list for a method: the row-id column and the shape as
// the select list needs them.
void set_entry_columns(int32_t method, bool needs_shape, ExtentTable* t) {
  if (!t->versioned) return;
  t->entry_columns.clear();
  if (method != kMethodScan) t->entry_columns.push_back(t->rowid.c_str());
  if (method != kMethodCount || needs_shape) t->entry_columns.push_back(t->layer->spatial_column);
}

// Methods 1 to 3: the rows of each table's layer query counted into the cells of every
// extent (system units of the first table's layer), then converted to plane coordinates.
int S_count_rows(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t flags, int32_t method,
                 int32_t count, const DB_EXTENT_REQUEST* extents, std::vector<DB_EXTENT_CELL>* out) {
  DB_INSTANCE* inst = s->common.instance;
  std::vector<ExtentTable> tables;
  if (int rc = extent_tables(s, q, ss, &tables)) return rc;
  bool binary = false;
  for (const ExtentTable& t : tables) binary = binary || (t.layer->eflags & kExtentBinaryStorage) != 0;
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

  ExtentSubStream sub(s);
  for (ExtentTable& t : tables) {
    int32_t m = method;
    double points_per_feature = -1;  // method 1: from the stored totals
    if (m == kMethodCount) {
      int32_t version_id = 0;
      if (ss)
        if (int rc = default_version_id(inst, &version_id)) return rc;
      MSS_LAYER_STATS_ROW st;
      const int rc = db_get_layer_stats(inst, t.layer->layer_id, version_id, &st);
      if (rc == QO_NO_STATISTICS) {
        if (flags & DB_EXTENT_STATS_WHOLE_LAYER) return rc;
        m = binary ? kMethodScan : kMethodCountPoints;
      } else if (rc != 0) {
        return rc;
      } else {
        points_per_feature = st.total_features > 0 ? double(st.total_points) / double(st.total_features) : 0;
      }
    }
    set_entry_columns(m, any_valid, &t);
    std::vector<U> columns;
    if (int rc = method_columns(m, t, &columns)) return rc;
    for (int32_t k = 0; k < count;) {
      int32_t end = k + 1;
      while (end < count && same_envelope(extents[end], extents[k])) ++end;
      const int64_t* env = valid_envelope(extents[k]) ? sys[size_t(k)].data() : nullptr;
      const int64_t* e = sys[size_t(k)].data();
      int rc = 0;
      if (m == kMethodScan) {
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
          got_points = m == kMethodCount ? int64_t(double(got_features) * points_per_feature)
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
    double p[4];
    if (int32_t rc = KxsEnvelopeToPlane(ref, bounds[c].data(), p)) return MUB_map_shape_error_to_vyr(rc);
    (*out)[c] = {p[0], p[1], p[2], p[3], features[c], points[c]};
  }
  return 0;
}

// Whether any queried table's layer keeps its shapes in feature tables.
bool any_binary_layer(DB_STREAM* s, const DB_QUERYINFO* q) {
  DB_INSTANCE* inst = s->common.instance;
  bool binary = false;
  QO_LAYER* kept = s->common.layer;
  for (int32_t i = 0; i < q->table_count; ++i) {
    QO_LAYER* layer = nullptr;
    if (DB_layer_get_info_by_table_name(inst, s, q->tables[i], nullptr, nullptr, &layer) == 0 && layer &&
        (layer->eflags & kExtentBinaryStorage))
      binary = true;
  }
  s->common.layer = kept;
  return binary;
}

// Feature tables have no aggregate over a window: a window of a binary layer scans.
int32_t binary_layer_method(int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents) {
  for (int32_t i = 0; i < count; ++i)
    if (valid_envelope(extents[i])) return kMethodScan;
  return method;
}

}  // namespace

int db_extent_stats_method(bool binary, int32_t flags, int32_t count, const DB_EXTENT_REQUEST* extents) {
  const int32_t method = vyr::common::db_extent_stats_method(flags, count, extents);
  return binary ? binary_layer_method(method, count, extents) : method;
}

void db_extent_stats_cache_free(DB_INSTANCE* inst) {
  if (inst) inst->extent_stats_cache.reset();
}

}  // namespace vyr::sqlserver

namespace {

using namespace vyr::sqlserver;

std::shared_ptr<void>* mss_kept_extent_stats(DB_INSTANCE* inst) { return &inst->extent_stats_cache; }

int32_t mss_extent_stats_method(DB_STREAM* s, const DB_QUERYINFO* q, int32_t method, int32_t count,
                                const DB_EXTENT_REQUEST* extents) {
  return any_binary_layer(s, q) ? binary_layer_method(method, count, extents) : method;
}

int mss_extent_stats_compute(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t flags,
                             int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents,
                             std::vector<DB_EXTENT_CELL>* cells) {
  return method == 0 ? S_stored_statistics(s, q, ss, count, cells)
                     : S_count_rows(s, q, ss, flags, method, count, extents, cells);
}

const vyr::common::ExtentStatsPolicy kMssExtentStats{mss_kept_extent_stats, mss_extent_stats_method,
                                                     mss_extent_stats_compute};

}  // namespace

extern "C" {

int DB_stream_calculate_extent_stats(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t flags,
                                     int32_t count, const DB_EXTENT_REQUEST* extents, int32_t* cell_count,
                                     DB_EXTENT_CELL** cells) {
  return vyr::common::db_extent_stats_calculate(kMssExtentStats, s, q, ss, flags, count, extents, cell_count, cells);
}

}  // extern "C"
