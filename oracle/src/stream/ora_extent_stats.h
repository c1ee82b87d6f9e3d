// How many features and points a layer query has inside a set of envelopes, each split
// into cells: the mode the request asks for and the connection's saved answers.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/extent_stats.h"

namespace vyr::ora {

// The saved requests of the connection go with it.
void db_extent_stats_free(DB_INSTANCE* inst);
// What the root gives the extent statistics export written once in common.
const vyr::common::ExtentStatsPolicy& db_extent_stats_policy();

}  // namespace vyr::ora
