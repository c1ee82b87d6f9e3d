// Extent statistics of layer queries: the method a request takes and the instance's
// cache of answers.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/extent_stats.h"

namespace vyr::sqlserver {

// 0 stored statistics, 1 a count, 2 a count and the points, 3 a scan of the features'
// envelopes: from the flags, the extents and whether a queried layer is binary.
int db_extent_stats_method(bool binary, int32_t flags, int32_t count, const DB_EXTENT_REQUEST* extents);
// Forgets every kept answer.
void db_extent_stats_cache_free(DB_INSTANCE* inst);
// What the root gives the extent statistics export written once in common.
const vyr::common::ExtentStatsPolicy& db_extent_stats_policy();

}  // namespace vyr::sqlserver
