// Extent statistics of a layer query: the stored layer statistics answer a whole-extent
// request, the other modes run a layer query of their own per table on a work stream.
// This back-end's layer query tests a spatial filter on fetched shapes only, so a window
// is never left to an aggregate: the rows of a window are read one feature at a time
// and counted where their envelopes meet it; a whole-extent count stays one aggregate.
#include "stream/ora_extent_stats.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/common/column_numbers.h"
#include "vyr/common/extent_cells.h"
#include "vyr/common/extent_stats.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/row_pointers.h"
#include "stream/ora_stream.h"

namespace vyr::ora {
namespace {

using U = std::u16string;
using vyr::common::ExtentCell;

constexpr int32_t kLayerCountsElements = 0x2;  // points-only layers count elements
constexpr int32_t kExtentBinaryKinds = 0x1000000 | 0x2000000 | 0x10000000;
constexpr int32_t kExtentStGeometry = 0x4000000, kExtentSdoGeometry = 0x8000000;

bool empty_request(const DB_EXTENT_REQUEST& e) { return e.minx > e.maxx || e.miny > e.maxy; }

bool same_window(const DB_EXTENT_REQUEST& a, const DB_EXTENT_REQUEST& b) {
  return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy;
}

// The value of a described number column (0 for NULL).
int64_t extent_int(const DB_COLUMN_DEF& d, const void* v, int16_t ind) {
  return ind == DB_IND_NULL ? 0 : vyr::common::db_column_int_value(d.type, v);
}

double extent_real(const DB_COLUMN_DEF& d, const void* v, int16_t ind) {
  return ind == DB_IND_NULL ? 0 : vyr::common::db_column_real_value(d.type, v);
}

// One table of the request as its work stream reads it.
struct OraExtentTable {
  U written;  // as the query names it, a lone table's alias cut off
  QO_LAYER* layer = nullptr;
  U rowid;
  bool versioned = false;
  DB_STATE_SELECT_TABLE entry{};
  std::vector<const VYRWCHAR*> entry_columns;
};

// The select list reading `t`: whole-extent counts, or one row per feature with its
// points and envelope. -196 for storage none of them reads.
int extent_columns(bool per_feature, int32_t mode, const OraExtentTable& t, std::vector<U>* out) {
  const QO_LAYER& l = *t.layer;
  const U g = l.spatial_column;
  const U a = t.versioned ? U(t.entry.alias) : U();
  const U shape = t.versioned ? a + u"." + g : g;
  const bool binary = (l.eflags & kExtentBinaryKinds) != 0;
  const bool st = !binary && (l.eflags & kExtentStGeometry), sdo = !binary && !st && (l.eflags & kExtentSdoGeometry);
  if (!binary && !st && !sdo) return QO_UNSUPPORTED_STORAGE;
  const U points = (l.eflags & kLayerCountsElements) ? u"SDO_UTIL.GETNUMELEM(" + shape + u")"
                                                       : u"SDO_UTIL.GETNUMVERTICES(" + shape + u")";
  out->clear();
  if (!per_feature) {
    out->push_back(u"count(" + (t.versioned ? a + u"." + t.rowid : t.rowid) + u")");
    if (mode == vyr::common::kExtentStatsEstimate) return 0;
    if (binary) out->push_back(u"sum(" + g + u".NUMOFPTS)");
    else if (st)
      out->push_back(t.versioned ? u"sum(" + a + u".ST_NUMPTS)" : u"sum(" + U(l.table_name) + u"." + g + u".numpts)");
    else out->push_back(u"sum(" + points + u")");
    return 0;
  }
  if (binary) {
    // One row a feature, its envelope as the feature table keeps it.
    for (const char16_t* c : {u".NUMOFPTS", u".EMINX", u".EMINY", u".EMAXX", u".EMAXY"}) out->push_back(g + c);
    return 0;
  }
  if (st) {
    if (t.versioned) {
      for (const char16_t* c : {u".st_numpts", u".st_minx", u".st_miny", u".st_maxx", u".st_maxy"})
        out->push_back(a + c);
    } else {
      const U col = U(l.table_name) + u"." + g;
      for (const char16_t* c : {u".numpts", u".minx", u".miny", u".maxx", u".maxy"}) out->push_back(col + c);
    }
    return 0;
  }
  out->push_back(points);
  out->push_back(u"SDO_GEOM.SDO_MIN_MBR_ORDINATE(" + shape + u", 1)");
  out->push_back(u"SDO_GEOM.SDO_MIN_MBR_ORDINATE(" + shape + u", 2)");
  out->push_back(u"SDO_GEOM.SDO_MAX_MBR_ORDINATE(" + shape + u", 1)");
  out->push_back(u"SDO_GEOM.SDO_MAX_MBR_ORDINATE(" + shape + u", 2)");
  return 0;
}

using RowFn = std::function<void(const DB_COLUMN_DEF*, void* const*, const int16_t*)>;

// A layer query of one table on a stream of its own, released with what it holds.
class OraExtentWork {
 public:
  explicit OraExtentWork(DB_STREAM* caller) : caller_(caller) {}
  ~OraExtentWork() { release(); }
  OraExtentWork(const OraExtentWork&) = delete;
  OraExtentWork& operator=(const OraExtentWork&) = delete;

  int run(const DB_QUERYINFO* query, const DB_STATE_SELECT* ss, const OraExtentTable& t, const std::vector<U>& columns,
          const RowFn& row) {
    release();
    DB_INSTANCE* inst = caller_->common.instance;
    const DB_STREAM_CALLER who{caller_->identity.user, caller_->identity.name};
    if (int rc = DB_stream_init(&work_, inst, &who, &caller_->settings)) return rc;
    std::vector<const VYRWCHAR*> cols;
    for (const U& c : columns) cols.push_back(c.c_str());
    const VYRWCHAR* table = t.written.c_str();
    DB_QUERYINFO info = *query;
    info.table_count = 1, info.tables = &table;
    info.column_count = int16_t(cols.size()), info.columns = cols.data();
    DB_STATE_SELECT one{};
    DB_STATE_SELECT_TABLE entry = t.entry;
    if (ss && t.versioned) {
      one = *ss;
      entry.column_count = int16_t(t.entry_columns.size());
      entry.columns = t.entry_columns.data();
      one.table_count = 1, one.tables = &entry;
    }
    int rc = DB_stream_init_query_layer(work_, &info, ss && t.versioned ? &one : nullptr, nullptr, t.layer);
    if (rc == 0) rc = DB_stream_describe_sql(work_, nullptr, &count_, &defs_, nullptr, nullptr);
    if (rc == 0 && count_ != int16_t(columns.size())) rc = QO_INVALID_PARAM_VALUE;
    if (rc == 0) {
      const int32_t made = MUB_allocate_row_pointers(count_, defs_, &values_);
      if (made != 0) rc = made == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : made;
    }
    std::vector<int16_t> ind(size_t(count_ > 0 ? count_ : 1), DB_IND_NULL);
    if (rc == 0) rc = DB_stream_execute_query(work_, 0, 0, nullptr, values_);
    while (rc == 0) {
      if ((rc = DB_stream_fetch_row(work_, 0, values_, ind.data(), nullptr, nullptr)) != 0) break;
      row(defs_, values_, ind.data());
    }
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    // The work stream's error is the caller's to read.
    if (rc != 0) caller_->common.xerr = work_->common.xerr;
    release();
    return rc;
  }

 private:
  void release() {
    if (values_) MUB_free_row_pointers(count_, defs_, values_);
    values_ = nullptr;
    std::free(defs_);
    defs_ = nullptr;
    count_ = 0;
    if (work_) {
      work_->common.layer = nullptr;  // the layer cache's record
      DB_stream_free(work_);
      std::free(work_);
      work_ = nullptr;
    }
  }
  DB_STREAM* caller_;
  DB_STREAM* work_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  void** values_ = nullptr;
};

int extent_tables(DB_INSTANCE* inst, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss,
                  std::vector<OraExtentTable>* out) {
  for (int32_t i = 0; i < q->table_count; ++i) {
    OraExtentTable t;
    t.written = q->tables[i];
    if (q->table_count == 1) t.written = t.written.substr(0, t.written.find(u' '));
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, t.written.c_str(), nullptr, inst->current_user.c_str(),
                                             &t.layer);
    if (rc == 0 && !t.layer) rc = QO_LAYER_NOEXIST;
    if (rc != 0) return rc;
    const auto hook = inst->common.hooks.registration_by_name_hook;
    DB_REGINFO r{};
    const U qualified = U(t.layer->owner) + u"." + t.layer->table_name;
    if (!hook) return QO_TABLE_NOREGISTERED;
    if ((rc = hook(inst->common.hooks.server_context, qualified.c_str(), &r)) != 0) return rc;
    t.rowid = r.rowid_column;
    // A versioned read names the table by its entry's alias; a table without an entry
    // is read plainly.
    if (ss && ss->tables) {
      for (int32_t k = 0; k < ss->table_count; ++k) {
        const DB_STATE_SELECT_TABLE& e = ss->tables[k];
        if (e.registration_id != 0 && e.registration_id == r.registration_id && e.alias[0]) {
          t.versioned = true;
          t.entry = e;
          break;
        }
      }
    }
    out->push_back(std::move(t));
  }
  return 0;
}

// The stored totals a mode reads: the base table's, or the administrator's DEFAULT
// version's for a versioned read.
struct OraExtentTotals {
  int64_t total_features = 0, total_points = 0;
};
int extent_layer_stats(DB_INSTANCE* inst, const DB_STATE_SELECT* ss, const QO_LAYER& layer, OraExtentTotals* st) {
  if (!inst->layer_stats_totals) return QO_OPERATION_NOT_AVAILABLE;
  int32_t version_id = 0;
  if (ss) {
    DB_VERSION_INFO v{};
    if (int rc = DB_version_get_by_name(inst, inst->admin_schema.c_str(), u"DEFAULT", &v)) return rc;
    version_id = v.version_id;
  }
  return inst->layer_stats_totals(inst, layer.layer_id, version_id, &st->total_features, &st->total_points);
}

int compute(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t flags, int32_t mode,
            int32_t count, const DB_EXTENT_REQUEST* extents, std::vector<DB_EXTENT_CELL>* out) {
  (void)flags;
  DB_INSTANCE* inst = s->common.instance;
  double union_extent[4];
  std::vector<OraExtentTable> tables;
  if (int rc = extent_tables(inst, q, ss, &tables)) return rc;
  union_extent[0] = union_extent[1] = DB_ENVELOPE_EMPTY_MIN;
  union_extent[2] = union_extent[3] = -DB_ENVELOPE_EMPTY_MIN;
  for (const OraExtentTable& t : tables) {
    union_extent[0] = std::min(union_extent[0], t.layer->minx), union_extent[1] = std::min(union_extent[1], t.layer->miny);
    union_extent[2] = std::max(union_extent[2], t.layer->maxx), union_extent[3] = std::max(union_extent[3], t.layer->maxy);
  }
  // Cells in the first table's system units.
  const KxCoordRef* ref = tables[0].layer->coordref;
  if (!ref) return QO_INVALID_PARAM_VALUE;
  std::vector<std::array<int64_t, 4>> sys(static_cast<size_t>(count));
  std::vector<ExtentCell> bounds;
  std::vector<size_t> first(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    double env[4] = {extents[k].minx, extents[k].miny, extents[k].maxx, extents[k].maxy};
    if (empty_request(extents[k])) std::memcpy(env, union_extent, sizeof env);
    if (int32_t rc = KxsEnvelopeToSystem(ref, env, sys[size_t(k)].data())) return MUB_map_shape_error_to_vyr(rc);
    first[size_t(k)] = bounds.size();
    for (const ExtentCell& c : vyr::common::db_extent_cells(sys[size_t(k)].data(), extents[k].nx, extents[k].ny))
      bounds.push_back(c);
  }
  std::vector<int64_t> features(bounds.size(), 0), points(bounds.size(), 0);
  const auto cells_of = [&](int32_t k) { return size_t(extents[k].nx) * size_t(extents[k].ny); };

  OraExtentWork work(s);
  for (OraExtentTable& t : tables) {
    OraExtentTotals st;
    if (mode == vyr::common::kExtentStatsLayerStats || mode == vyr::common::kExtentStatsEstimate)
      if (int rc = extent_layer_stats(inst, ss, *t.layer, &st)) return rc;
    if (mode == vyr::common::kExtentStatsLayerStats) {
      for (size_t c = 0; c < bounds.size(); ++c) features[c] += st.total_features, points[c] += st.total_points;
      continue;
    }
    const double per_feature =
        st.total_features > 0 ? double(st.total_points) / double(st.total_features) : 0;
    // Groups of adjacent equal envelopes are read once.
    for (int32_t k = 0; k < count;) {
      int32_t end = k + 1;
      while (end < count && same_window(extents[end], extents[k])) ++end;
      const bool whole = empty_request(extents[k]);
      const bool per_feature_rows = mode == vyr::common::kExtentStatsCells || !whole;
      t.entry_columns.clear();
      if (t.versioned) {
        if (!per_feature_rows) t.entry_columns.push_back(t.rowid.c_str());
        if (per_feature_rows || mode != vyr::common::kExtentStatsEstimate) t.entry_columns.push_back(t.layer->spatial_column);
      }
      std::vector<U> columns;
      if (int rc = extent_columns(per_feature_rows, mode, t, &columns)) return rc;
      const int64_t* box = sys[size_t(k)].data();
      int rc = 0;
      if (per_feature_rows) {
        // The cells of a window count the features whose envelopes meet them.
        std::vector<int64_t> met(bounds.size(), 0), met_points(bounds.size(), 0);
        rc = work.run(q, ss, t, columns, [&](const DB_COLUMN_DEF* d, void* const* v, const int16_t* ind) {
          if (ind[1] == DB_IND_NULL) return;
          const int64_t n = extent_int(d[0], v[0], ind[0]);
          const double e[4] = {extent_real(d[1], v[1], ind[1]), extent_real(d[2], v[2], ind[2]),
                               extent_real(d[3], v[3], ind[3]), extent_real(d[4], v[4], ind[4])};
          int64_t f[4];
          if (KxsEnvelopeToSystem(ref, e, f) != 0) return;
          for (int32_t g = k; g < end; ++g) {
            const size_t cells = cells_of(g);
            const int32_t nx = mode == vyr::common::kExtentStatsCells ? extents[g].nx : 1;
            const int32_t ny = mode == vyr::common::kExtentStatsCells ? extents[g].ny : 1;
            vyr::common::db_extent_cells_of_feature(box, nx, ny, first[size_t(g)], f, [&](size_t c) {
              if (mode == vyr::common::kExtentStatsCells) {
                ++met[c], met_points[c] += n;
                return;
              }
              // A count: every cell of the envelope gets the window's totals.
              for (size_t x = first[size_t(g)]; x < first[size_t(g)] + cells; ++x) ++met[x], met_points[x] += n;
            });
          }
        });
        if (rc != 0) return rc;
        for (size_t c = 0; c < bounds.size(); ++c) {
          features[c] += met[c];
          points[c] += mode == vyr::common::kExtentStatsEstimate ? int64_t(double(met[c]) * per_feature) : met_points[c];
        }
      } else {
        int64_t n = 0, sum = 0;
        rc = work.run(q, ss, t, columns, [&](const DB_COLUMN_DEF* d, void* const* v, const int16_t* ind) {
          n = extent_int(d[0], v[0], ind[0]);
          sum = mode == vyr::common::kExtentStatsEstimate ? int64_t(double(n) * per_feature) : extent_int(d[1], v[1], ind[1]);
        });
        if (rc != 0) return rc;
        for (int32_t g = k; g < end; ++g)
          for (size_t c = first[size_t(g)]; c < first[size_t(g)] + cells_of(g); ++c) features[c] += n, points[c] += sum;
      }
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

std::shared_ptr<void>* kept_extent_stats(DB_INSTANCE* inst) { return &inst->extent_stats; }

const vyr::common::ExtentStatsPolicy kOraExtentStats{kept_extent_stats, nullptr, compute};

}  // namespace

void db_extent_stats_free(DB_INSTANCE* inst) {
  if (inst) inst->extent_stats.reset();
}

const vyr::common::ExtentStatsPolicy& db_extent_stats_policy() { return kOraExtentStats; }

}  // namespace vyr::ora
