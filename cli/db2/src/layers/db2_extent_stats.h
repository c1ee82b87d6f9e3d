// Extent statistics of DB2 layer queries: the workers the shared entry calls, with the
// connection's kept answers.
#pragma once

#include "vyr/common/extent_stats.h"

namespace vyr::db2 {

const vyr::common::ExtentStatsPolicy& db_extent_stats_policy();

}  // namespace vyr::db2
