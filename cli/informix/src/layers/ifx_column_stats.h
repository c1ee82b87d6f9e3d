// A column's statistics over a query's tables on Informix: its minimum, average, maximum,
// standard deviation and row count in one SELECT, its distinct values by one ordered scan.
#pragma once

#include "vyr/common/stats_runs.h"

namespace vyr::informix {

const vyr::common::ColumnStats& db_column_stats();

}  // namespace vyr::informix
