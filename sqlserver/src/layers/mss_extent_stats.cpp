// How many features and points a layer query has inside extents: the method is chosen
// from the caller's flags, the extents and the storage kind; the stored layer statistics
// answer a whole-extent request of one cell, and results are kept per instance for
// repeated requests when asked.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "connection/mss_instance.h"
#include "connection/mss_stream.h"
#include "layers/mss_extent_stats.h"
#include "layers/mss_layer_stats_rows.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/layer_cache.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kExtentBinaryStorage = 0x1000000;
constexpr double kNoExtentMin = DB_ENVELOPE_EMPTY_MIN;

struct ExtentStatsEntry {
  std::vector<int32_t> registrations;
  int32_t method = 0;
  int32_t flags = 0;
  int64_t state_id = -1;
  std::vector<DB_EXTENT_REQUEST> extents;
  std::vector<DB_EXTENT_CELL> cells;
};
using ExtentStatsCache = std::vector<ExtentStatsEntry>;

ExtentStatsCache* cache_of(DB_INSTANCE* inst, bool make) {
  if (!inst->extent_stats_cache && make) inst->extent_stats_cache = std::make_shared<ExtentStatsCache>();
  return static_cast<ExtentStatsCache*>(inst->extent_stats_cache.get());
}

bool valid_envelope(const DB_EXTENT_REQUEST& e) { return e.minx <= e.maxx && e.miny <= e.maxy; }

bool same_extent(const DB_EXTENT_REQUEST& a, const DB_EXTENT_REQUEST& b) {
  return a.nx == b.nx && a.ny == b.ny && a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy;
}

int registration_ids(DB_INSTANCE* inst, const DB_QUERYINFO* q, std::vector<int32_t>* ids) {
  ids->clear();
  for (int32_t i = 0; i < q->table_count; ++i) {
    DB_REGINFO r{};
    const auto hook = inst->common.hooks.registration_by_name_hook;
    const bool found = hook && hook(inst->common.hooks.server_context, q->tables[i], &r) == 0;
    ids->push_back(found ? int32_t(r.registration_id) : 0);
  }
  return 0;
}

// Method 0: the stored totals of every queried layer in one cell over their union
// envelope.
int S_stored_statistics(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t count,
                        std::vector<DB_EXTENT_CELL>* cells) {
  DB_INSTANCE* inst = s->common.instance;
  int32_t version_id = 0;
  if (ss) {
    DB_VERSION_INFO v{};
    if (int rc = DB_version_get_by_name(inst, nullptr, u"DEFAULT", &v)) return rc;
    version_id = v.version_id;
  }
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

}  // namespace

int db_extent_stats_method(bool binary, int32_t flags, int32_t count, const DB_EXTENT_REQUEST* extents) {
  int32_t method = (flags & DB_EXTENT_STATS_WHOLE_LAYER) ? 0 : (flags & DB_EXTENT_STATS_ESTIMATE) ? 1 : 2;
  if (method == 0 && count > 1) method = 1;
  for (int32_t i = 0; i < count; ++i) {
    if (!valid_envelope(extents[i])) continue;
    if (method == 0) method = binary ? 3 : 1;
    else if (binary) method = 3;
  }
  for (int32_t i = 0; i < count; ++i)
    if (extents[i].nx > 1 || extents[i].ny > 1) method = 3;
  return method;
}

void db_extent_stats_cache_free(DB_INSTANCE* inst) {
  if (inst) inst->extent_stats_cache.reset();
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_calculate_extent_stats(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t flags,
                                     int32_t count, const DB_EXTENT_REQUEST* extents, int32_t* cell_count,
                                     DB_EXTENT_CELL** cells) {
  if (!s || !s->common.instance || !extents || !cell_count || !cells) return QO_INVALID_POINTER;
  if (count < 1) return QO_INVALID_PARAM_VALUE;
  if (!q || !q->tables || q->table_count < 1) return QO_INVALID_POINTER;
  if (flags & ~0x0F) return QO_INVALID_PARAM_VALUE;
  for (int32_t i = 0; i < count; ++i)
    if (extents[i].nx < 1 || extents[i].ny < 1) return QO_INVALID_PARAM_VALUE;
  *cell_count = 0;
  *cells = nullptr;
  DB_INSTANCE* inst = s->common.instance;
  try {
    // Binary when any queried table's layer keeps its shapes in feature tables.
    bool binary = false;
    QO_LAYER* kept = s->common.layer;
    for (int32_t i = 0; i < q->table_count; ++i) {
      QO_LAYER* layer = nullptr;
      if (DB_layer_get_info_by_table_name(inst, s, q->tables[i], nullptr, nullptr, &layer) == 0 && layer &&
          (layer->eflags & kExtentBinaryStorage))
        binary = true;
    }
    s->common.layer = kept;
    const int32_t method = db_extent_stats_method(binary, flags, count, extents);
    const int64_t state_id = ss ? ss->state_id : -1;
    std::vector<int32_t> ids;
    ExtentStatsEntry* hit = nullptr;
    if (flags & DB_EXTENT_STATS_CACHE) {
      registration_ids(inst, q, &ids);
      if (ExtentStatsCache* cache = cache_of(inst, false)) {
        for (ExtentStatsEntry& e : *cache) {
          if (e.method != method || e.flags != flags || int32_t(e.extents.size()) != count || e.registrations != ids ||
              e.state_id != state_id)
            continue;
          bool same = true;
          for (int32_t i = 0; i < count && same; ++i) same = same_extent(e.extents[size_t(i)], extents[i]);
          if (same) {
            hit = &e;
            break;
          }
        }
      }
    }
    std::vector<DB_EXTENT_CELL> result;
    if (hit) {
      result = hit->cells;
    } else {
      // Only the stored statistics are answered here; the counting methods need the
      // layer query's sub-stream.
      if (method != 0) return QO_OPERATION_NOT_AVAILABLE;
      if (int rc = S_stored_statistics(s, q, ss, count, &result)) return rc;
      if (flags & DB_EXTENT_STATS_CACHE) {
        ExtentStatsEntry e;
        e.registrations = ids;
        e.method = method;
        e.flags = flags;
        e.state_id = state_id;
        e.extents.assign(extents, extents + count);
        e.cells = result;
        cache_of(inst, true)->push_back(std::move(e));
      }
    }
    auto* out = static_cast<DB_EXTENT_CELL*>(std::malloc(result.size() * sizeof(DB_EXTENT_CELL)));
    if (!out) return QO_OUT_OF_MEMORY;
    std::memcpy(out, result.data(), result.size() * sizeof(DB_EXTENT_CELL));
    *cells = out;
    *cell_count = int32_t(result.size());
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
