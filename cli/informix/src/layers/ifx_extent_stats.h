// Extent statistics of Informix layer queries: the workers the shared entry calls, with
// the connection's kept answers.
#pragma once

#include "vyr/common/extent_stats.h"

namespace vyr::informix {

const vyr::common::ExtentStatsPolicy& db_extent_stats_policy();

}  // namespace vyr::informix
