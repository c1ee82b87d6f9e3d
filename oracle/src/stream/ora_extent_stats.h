// How many features and points a layer query has inside a set of envelopes, each split
// into cells: the mode the request asks for and the connection's saved answers.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/extent_stats.h"

namespace vyr::ora {

// 0 the layer statistics, 1 counted features with points estimated from the statistics,
// 2 counted features and summed points, 3 every feature distributed over the cells.
constexpr int32_t kExtentStatsFromLayerStats = vyr::common::kExtentStatsLayerStats;
constexpr int32_t kExtentStatsCountOnly = vyr::common::kExtentStatsEstimate;
constexpr int32_t kExtentStatsCountPoints = vyr::common::kExtentStatsCount;
constexpr int32_t kExtentStatsPerFeature = vyr::common::kExtentStatsCells;

int32_t db_extent_stats_mode(int32_t flags, int32_t count, const DB_EXTENT_REQUEST* extents);

// The saved requests of the connection go with it.
void db_extent_stats_free(DB_INSTANCE* inst);

}  // namespace vyr::ora
