// The column statistics exports written once over the back-end's run (its root's
// column_stats): the SQL of the run stays its own.
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/stats_runs.h"
#include "vyr/errors.h"

namespace {

// Without an instance there is nothing to ask the root for.
int calculate(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask, const DB_QUERYINFO* tables,
              const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct, int32_t* column_size,
              DB_COLUMN_STATS* stats) {
  if (!inst) return QO_INVALID_POINTER;
  const vyr::common::ColumnStats* run = vyr::common::backend().column_stats();
  if (!run) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::common::db_stats_export_calculate(run->calculate, inst, column, mask, tables, state, log, max_distinct,
                                                column_size, stats);
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_table_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask,
                                        const DB_QUERYINFO* tables, int32_t max_distinct, int32_t* column_size,
                                        DB_COLUMN_STATS* stats) {
  return calculate(inst, column, mask, tables, nullptr, nullptr, max_distinct, column_size, stats);
}

VYR_EXPORT int DB_table_calculate_stats_by_logfile(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask,
                                                   const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                                                   const DB_LOGFILE_INFO* log, int32_t max_distinct,
                                                   int32_t* column_size, DB_COLUMN_STATS* stats) {
  return calculate(inst, column, mask, tables, state, log, max_distinct, column_size, stats);
}

}  // extern "C"
