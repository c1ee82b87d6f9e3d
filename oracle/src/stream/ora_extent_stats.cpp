// Extent statistics of a layer query: the stored layer statistics answer a whole-extent
// request, the other modes run a layer query of their own per table on a work stream.
// This back-end's layer query tests a spatial filter on fetched shapes only, so a window
// is never left to an aggregate: the rows of a window are read one feature at a time
// and counted where their envelopes meet it; a whole-extent count stays one aggregate.
#include "stream/ora_extent_stats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/common/extent_cells.h"
#include "vyr/common/extent_stats.h"
#include "vyr/common/extent_work.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "stream/ora_stream.h"

namespace vyr::ora {
namespace {

using U = std::u16string;

constexpr int32_t kLayerCountsElements = 0x2;  // points-only layers count elements
constexpr int32_t kExtentBinaryKinds = 0x1000000 | 0x2000000 | 0x10000000;
constexpr int32_t kExtentStGeometry = 0x4000000, kExtentSdoGeometry = 0x8000000;

using vyr::common::db_extent_int;
using vyr::common::db_extent_real;
using OraExtentTable = vyr::common::ExtentTableRead;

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
  std::vector<OraExtentTable> tables;
  if (int rc = extent_tables(inst, q, ss, &tables)) return rc;
  // Cells in the first table's system units.
  vyr::common::ExtentGrid grid;
  if (int rc = vyr::common::db_extent_grid(tables, count, extents, &grid)) return rc;
  const size_t cell_count = grid.bounds.size();
  const auto cells_of = [&](int32_t k) { return size_t(extents[k].nx) * size_t(extents[k].ny); };

  const DB_STREAM_CALLER who{s->identity.user, s->identity.name};
  vyr::common::ExtentWorkStream work(
      s, [&](DB_STREAM** out) { return DB_stream_init(out, inst, &who, &s->settings); }, false);
  for (OraExtentTable& t : tables) {
    OraExtentTotals st;
    if (mode == vyr::common::kExtentStatsLayerStats || mode == vyr::common::kExtentStatsEstimate)
      if (int rc = extent_layer_stats(inst, ss, *t.layer, &st)) return rc;
    if (mode == vyr::common::kExtentStatsLayerStats) {
      for (size_t c = 0; c < cell_count; ++c)
        grid.features[c] += st.total_features, grid.points[c] += st.total_points;
      continue;
    }
    const double per_feature =
        st.total_features > 0 ? double(st.total_points) / double(st.total_features) : 0;
    // Groups of adjacent equal envelopes are read once.
    for (int32_t k = 0; k < count;) {
      int32_t end = k + 1;
      while (end < count && vyr::common::db_extent_same_window(extents[end], extents[k])) ++end;
      const bool whole = vyr::common::db_extent_request_is_whole(extents[k]);
      const bool per_feature_rows = mode == vyr::common::kExtentStatsCells || !whole;
      t.entry_columns.clear();
      if (t.versioned) {
        if (!per_feature_rows) t.entry_columns.push_back(t.rowid.c_str());
        if (per_feature_rows || mode != vyr::common::kExtentStatsEstimate) t.entry_columns.push_back(t.layer->spatial_column);
      }
      std::vector<U> columns;
      if (int rc = extent_columns(per_feature_rows, mode, t, &columns)) return rc;
      const int64_t* box = grid.sys[size_t(k)].data();
      int rc = 0;
      if (per_feature_rows) {
        // The cells of a window count the features whose envelopes meet them.
        std::vector<int64_t> met(cell_count, 0), met_points(cell_count, 0);
        rc = work.run(q, ss, t, columns, nullptr, [&](const DB_COLUMN_DEF* d, void* const* v, const int16_t* ind) {
          if (ind[1] == DB_IND_NULL) return;
          const int64_t n = db_extent_int(d[0], v[0], ind[0]);
          const double e[4] = {db_extent_real(d[1], v[1], ind[1]), db_extent_real(d[2], v[2], ind[2]),
                               db_extent_real(d[3], v[3], ind[3]), db_extent_real(d[4], v[4], ind[4])};
          int64_t f[4];
          if (KxsEnvelopeToSystem(grid.ref, e, f) != 0) return;
          for (int32_t g = k; g < end; ++g) {
            const size_t cells = cells_of(g);
            const int32_t nx = mode == vyr::common::kExtentStatsCells ? extents[g].nx : 1;
            const int32_t ny = mode == vyr::common::kExtentStatsCells ? extents[g].ny : 1;
            vyr::common::db_extent_cells_of_feature(box, nx, ny, grid.first[size_t(g)], f, [&](size_t c) {
              if (mode == vyr::common::kExtentStatsCells) {
                ++met[c], met_points[c] += n;
                return;
              }
              // A count: every cell of the envelope gets the window's totals.
              for (size_t x = grid.first[size_t(g)]; x < grid.first[size_t(g)] + cells; ++x)
                ++met[x], met_points[x] += n;
            });
          }
        });
        if (rc != 0) return rc;
        for (size_t c = 0; c < cell_count; ++c) {
          grid.features[c] += met[c];
          grid.points[c] +=
              mode == vyr::common::kExtentStatsEstimate ? int64_t(double(met[c]) * per_feature) : met_points[c];
        }
      } else {
        int64_t n = 0, sum = 0;
        rc = work.run(q, ss, t, columns, nullptr, [&](const DB_COLUMN_DEF* d, void* const* v, const int16_t* ind) {
          n = db_extent_int(d[0], v[0], ind[0]);
          sum = mode == vyr::common::kExtentStatsEstimate ? int64_t(double(n) * per_feature) : db_extent_int(d[1], v[1], ind[1]);
        });
        if (rc != 0) return rc;
        for (int32_t g = k; g < end; ++g) grid.add_to_cells_of(g, extents[g], n, sum);
      }
      k = end;
    }
  }
  return vyr::common::db_extent_grid_cells(grid, out);
}

std::shared_ptr<void>* kept_extent_stats(DB_INSTANCE* inst) { return &inst->extent_stats; }

const vyr::common::ExtentStatsPolicy kOraExtentStats{kept_extent_stats, nullptr, compute};

}  // namespace

void db_extent_stats_free(DB_INSTANCE* inst) {
  if (inst) inst->extent_stats.reset();
}

const vyr::common::ExtentStatsPolicy& db_extent_stats_policy() { return kOraExtentStats; }

}  // namespace vyr::ora
