// Extent statistics of a layer query: features and points per cell of requested
// extents, computed by auxiliary queries and kept per connection when asked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "vyr/common/extent_cells.h"
#include "vyr/common/extent_stats.h"
#include "vyr/backend/stream_spatial.h"

namespace vyr::pg {

using vyr::common::db_extent_cells;

int db_extent_stats_compute(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                            int32_t flags, int32_t method, int32_t extent_count, const DB_EXTENT_REQUEST* extents,
                            std::vector<DB_EXTENT_CELL>* cells);
// What the root gives the extent statistics export written once in common.
const vyr::common::ExtentStatsPolicy& db_extent_stats_policy();

}  // namespace vyr::pg
