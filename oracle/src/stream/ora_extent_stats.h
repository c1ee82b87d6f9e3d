// How many features and points a layer query has inside a set of envelopes, each split
// into cells: the mode the request asks for and the connection's saved answers.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/backend/stream_spatial.h"

namespace vyr::ora {

// 0 the layer statistics, 1 counted features with points estimated from the statistics,
// 2 counted features and summed points, 3 every feature distributed over the cells.
constexpr int32_t kExtentStatsFromLayerStats = 0;
constexpr int32_t kExtentStatsCountOnly = 1;
constexpr int32_t kExtentStatsCountPoints = 2;
constexpr int32_t kExtentStatsPerFeature = 3;

int32_t db_extent_stats_mode(int32_t flags, int32_t count, const DB_EXTENT_REQUEST* extents);

// The saved requests of the connection go with it.
void db_extent_stats_free(DB_INSTANCE* inst);

}  // namespace vyr::ora
