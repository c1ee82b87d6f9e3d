// A column's statistics over a query's tables on DB2: its minimum, average, maximum,
// standard deviation and row count in one SELECT, its distinct values by one ordered
// scan, as the family's run (vyr/cli/layers/column_stats_run.h) takes them.
#pragma once

#include "vyr/common/stats_runs.h"

namespace vyr::db2 {

const vyr::common::ColumnStats& db_column_stats();

}  // namespace vyr::db2
