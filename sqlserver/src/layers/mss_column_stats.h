// Column statistics over a query's tables and the batches that empty a spatial column.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/stats_runs.h"
#include "vyr/backend/stream_query.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace vyr::sqlserver {

// Count, minimum, average, maximum and standard deviation by one aggregate SELECT, the
// distinct values by one ordered scan. -1003 keeps the first max_distinct values.
int S_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask, const DB_QUERYINFO* tables,
                      const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct,
                      int32_t* column_size, DB_COLUMN_STATS* stats);
// What the root gives the column statistics exports written once in common.
const vyr::common::ColumnStats& db_column_stats();
// The layer's spatial column of one table set to NULL (where the condition holds), the
// statement run and committed until it changes no row.
int db_null_column_batches(DB_INSTANCE* inst, const QO_LAYER* layer, const std::u16string& table,
                           const std::u16string& condition);

}  // namespace vyr::sqlserver
