// The column statistics of this back-end.
#pragma once

#include "vyr/common/stats_runs.h"

namespace vyr::ora {

// What the root gives the column statistics exports written once in common.
const vyr::common::ColumnStats& db_column_stats();

}  // namespace vyr::ora
