// DB_stream_calculate_extent_stats as every back-end answers it: the request's checks,
// the method its flags and extents ask for, and the connection's kept answers. The
// counting itself is the back-end's (its statements), given through its policy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/backend/stream_spatial.h"

namespace vyr::common {

// 0 the stored layer statistics, 1 counted features with points estimated from them,
// 2 counted features and summed points, 3 every feature distributed over the cells.
constexpr int32_t kExtentStatsLayerStats = 0;
constexpr int32_t kExtentStatsEstimate = 1;
constexpr int32_t kExtentStatsCount = 2;
constexpr int32_t kExtentStatsCells = 3;

struct ExtentStatsPolicy {
  // The slot of the connection's kept answers (owned by the instance, reset to forget).
  std::shared_ptr<void>* (*kept_answers)(DB_INSTANCE* instance);
  // The back-end's change to the method the request asks for (null: none).
  int32_t (*method)(DB_STREAM* stream, const DB_QUERYINFO* query, int32_t method, int32_t count,
                    const DB_EXTENT_REQUEST* extents);
  // The cells of every extent, in order, by the method.
  int (*compute)(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select, int32_t flags,
                 int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents, std::vector<DB_EXTENT_CELL>* cells);
};

// An envelope with min above max stands for the whole extent of the query's layers.
inline bool db_extent_request_is_whole(const DB_EXTENT_REQUEST& e) { return e.minx > e.maxx || e.miny > e.maxy; }

// The method of a request from its flags and extents alone.
int32_t db_extent_stats_method(int32_t flags, int32_t count, const DB_EXTENT_REQUEST* extents);

// The export: pointers and values checked, an equal earlier request of the connection
// answered from its kept cells when flag 8 asks, else computed (and kept with flag 8).
// The cells are the caller's to free.
int db_extent_stats_calculate(const ExtentStatsPolicy& policy, DB_STREAM* stream, const DB_QUERYINFO* query,
                              const DB_STATE_SELECT* state_select, int32_t flags, int32_t count,
                              const DB_EXTENT_REQUEST* extents, int32_t* cell_count, DB_EXTENT_CELL** cells);

}  // namespace vyr::common
