// Extent statistics of a layer query: features and points per cell of requested
// extents, computed by auxiliary queries and kept per connection when asked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "vyr/common/extent_cells.h"
#include "vyr/backend/stream_spatial.h"

namespace vyr::pg {

#define DB_EXTENT_METHOD_LAYER_STATS 0
#define DB_EXTENT_METHOD_ESTIMATE 1
#define DB_EXTENT_METHOD_COUNT 2
#define DB_EXTENT_METHOD_CELLS 3

using vyr::common::db_extent_cells;

int db_extent_stats_cache_lookup(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                                 int32_t method, int32_t flags, int32_t extent_count, const DB_EXTENT_REQUEST* extents,
                                 int32_t* cell_count, DB_EXTENT_CELL** cells);
int db_extent_stats_compute(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                            int32_t flags, int32_t method, int32_t extent_count, const DB_EXTENT_REQUEST* extents,
                            int32_t* cell_count, DB_EXTENT_CELL** cells);

}  // namespace vyr::pg
