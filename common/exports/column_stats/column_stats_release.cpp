// What a statistics run handed out goes back through the allocator that made it: taken
// with the statistics exports, so a back-end that computes them frees them too.
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/common/stats_runs.h"

extern "C" {

VYR_EXPORT void DB_column_stats_free(DB_COLUMN_STATS* stats) { vyr::common::db_stats_release(stats); }
VYR_EXPORT void DB_distinct_values_free(DB_DISTINCT_VALUES* values) { vyr::common::db_stats_release_distinct(values); }

}  // extern "C"
