// The front of the extent-statistics export, the same for every back-end.
#include "vyr/common/extent_stats.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::common {

namespace {

constexpr int32_t kExtentStatsKnownFlags = DB_EXTENT_STATS_WHOLE_LAYER | DB_EXTENT_STATS_ESTIMATE | 0x4 |
                                           DB_EXTENT_STATS_CACHE;

// One kept answer and what it answered. A versioned read is told from a plain one and
// by its state; tables by their names and registrations.
struct KeptExtentStats {
  std::vector<std::u16string> tables;
  std::vector<int32_t> registrations;
  int32_t method = 0, flags = 0;
  bool versioned = false;
  // Stays -1 for a plain read; versioned is compared as well, so such a read can't match a state
  // numbered -1.
  int64_t state_id = -1;
  std::vector<DB_EXTENT_REQUEST> extents;
  std::vector<DB_EXTENT_CELL> cells;
};
using KeptExtentStatsList = std::vector<KeptExtentStats>;

// The registration ids of the query's tables through the server's hook (0 each
// without one); false when the hook fails, and then no answer is kept or reused.
bool registrations_of(DB_INSTANCE* inst, const DB_QUERYINFO* q, std::vector<int32_t>* out) {
  out->clear();
  const CommonInstanceState* st = common_state(inst);
  const auto hook = st ? st->hooks.registration_by_name_hook : nullptr;
  for (int32_t t = 0; t < q->table_count; ++t) {
    DB_REGINFO r{};
    if (hook && hook(st->hooks.server_context, q->tables[t], &r) != 0) return false;
    // One entry is added per table even without a hook, so the list keeps the order and length of
    // the query's tables.
    out->push_back(hook ? int32_t(r.registration_id) : 0);
  }
  return true;
}

bool same_request(const DB_EXTENT_REQUEST& a, const DB_EXTENT_REQUEST& b) {
  return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy && a.nx == b.nx &&
         a.ny == b.ny;
}

// Decides whether a kept answer fits a new question. The sizes are compared first because the
// loops below index both sides by the kept entry's sizes. A table whose registration id changed is
// a miss even under the same name.
bool answers(const KeptExtentStats& e, const KeptExtentStats& asked) {
  if (e.method != asked.method || e.flags != asked.flags || e.versioned != asked.versioned ||
      e.state_id != asked.state_id || e.registrations != asked.registrations ||
      e.tables.size() != asked.tables.size() || e.extents.size() != asked.extents.size())
    return false;
  // Tables are matched by position, so the same tables in another order count as a different
  // question.
  for (size_t t = 0; t < e.tables.size(); ++t)
    if (core::wcasecmp(e.tables[t].c_str(), asked.tables[t].c_str()) != 0) return false;
  for (size_t k = 0; k < e.extents.size(); ++k)
    if (!same_request(e.extents[k], asked.extents[k])) return false;
  return true;
}

}  // namespace

// Picks the cheapest method the requests permit. With the whole-layer flag, one whole 1 by 1
// request gives layer statistics, two requests give an estimate, and a request with nx 4 gives
// cells.
int32_t db_extent_stats_method(int32_t flags, int32_t count, const DB_EXTENT_REQUEST* extents) {
  int32_t method = (flags & DB_EXTENT_STATS_WHOLE_LAYER) ? (count > 1 ? kExtentStatsEstimate : kExtentStatsLayerStats)
                   : (flags & DB_EXTENT_STATS_ESTIMATE) ? kExtentStatsEstimate
                                                        : kExtentStatsCount;
  // The stored statistics cover the whole layer only; a grid needs every feature.
  for (int32_t k = 0; k < count; ++k)
    if (method == kExtentStatsLayerStats && !db_extent_request_is_whole(extents[k])) method = kExtentStatsEstimate;
  // Tested last and returned directly, so one gridded request overrides whatever the flags chose
  // for the entire call.
  for (int32_t k = 0; k < count; ++k)
    if (extents[k].nx > 1 || extents[k].ny > 1) return kExtentStatsCells;
  return method;
}

// Validates the request, looks for a kept answer, computes on a miss and hands back a malloc'd
// array that the caller then owns. Once the pointer checks pass, the outputs are cleared, so a
// later failure leaves a count of 0 and a null array.
int db_extent_stats_calculate(const ExtentStatsPolicy& policy, DB_STREAM* stream, const DB_QUERYINFO* query,
                              const DB_STATE_SELECT* ss, int32_t flags, int32_t count,
                              const DB_EXTENT_REQUEST* extents, int32_t* cell_count, DB_EXTENT_CELL** cells) {
  const CommonStreamState* sst = common_state(stream);
  if (!sst || !sst->instance || !extents || !cell_count || !cells) return QO_INVALID_POINTER;
  if (!query || !query->tables || query->table_count < 1) return QO_INVALID_POINTER;
  *cell_count = 0;
  *cells = nullptr;
  if (count < 1 || (flags & ~kExtentStatsKnownFlags)) return QO_INVALID_PARAM_VALUE;
  for (int32_t k = 0; k < count; ++k)
    if (extents[k].nx < 1 || extents[k].ny < 1) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = sst->instance;
  try {
    int32_t method = db_extent_stats_method(flags, count, extents);
    // The policy may replace the method. This happens before the lookup, so the final method is
    // part of what a kept answer is matched on.
    if (policy.method) method = policy.method(stream, query, method, count, extents);
    KeptExtentStats asked;
    // Also fills asked.registrations. If the hook fails, the answer is still computed but is
    // neither looked up nor kept.
    const bool keep = (flags & DB_EXTENT_STATS_CACHE) && registrations_of(inst, query, &asked.registrations);
    std::shared_ptr<void>* slot = keep ? policy.kept_answers(inst) : nullptr;
    const KeptExtentStats* hit = nullptr;
    if (slot) {
      for (int32_t t = 0; t < query->table_count; ++t) asked.tables.emplace_back(query->tables[t]);
      asked.method = method, asked.flags = flags;
      asked.versioned = ss != nullptr, asked.state_id = ss ? ss->state_id : -1;
      asked.extents.assign(extents, extents + count);
      // The slot is type-erased, so this cast holds only while nothing but a KeptExtentStatsList
      // is stored in it.
      if (auto* list = static_cast<KeptExtentStatsList*>(slot->get()))
        for (const KeptExtentStats& e : *list)
          if (answers(e, asked)) {
            // The pointer into the list stays valid below because the list grows only when there
            // was no hit.
            hit = &e;
            break;
          }
    }
    std::vector<DB_EXTENT_CELL> computed;
    if (!hit) {
      // A failed computation returns here, before anything is added to the kept list.
      if (int rc = policy.compute(stream, query, ss, flags, method, count, extents, &computed)) return rc;
      if (slot) {
        if (!*slot) *slot = std::make_shared<KeptExtentStatsList>();
        // Copied, not moved, because the result below is still read from computed on a miss.
        asked.cells = computed;
        auto* list = static_cast<KeptExtentStatsList*>(slot->get());
        list->push_back(std::move(asked));
      }
    }
    const std::vector<DB_EXTENT_CELL>& result = hit ? hit->cells : computed;
    // The extra element keeps the size above zero, so a null return means lack of memory even when
    // there are no cells.
    auto* out = static_cast<DB_EXTENT_CELL*>(std::malloc((result.size() + 1) * sizeof(DB_EXTENT_CELL)));
    if (!out) return QO_OUT_OF_MEMORY;
    if (!result.empty()) std::memcpy(out, result.data(), result.size() * sizeof(DB_EXTENT_CELL));
    *cells = out;
    *cell_count = int32_t(result.size());
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
