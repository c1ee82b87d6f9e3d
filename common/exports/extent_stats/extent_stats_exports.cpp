// The extent statistics export written once over the back-end's policy (its root's
// extent_stats): where the connection keeps its answers and the computation stay its own.
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/extent_stats.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_stream_calculate_extent_stats(DB_STREAM* stream, const DB_QUERYINFO* query,
                                                const DB_STATE_SELECT* state_select, int32_t flags, int32_t count,
                                                const DB_EXTENT_REQUEST* extents, int32_t* cell_count,
                                                DB_EXTENT_CELL** cells) {
  // Without a stream there is no connection whose root to ask.
  if (!stream) return QO_INVALID_POINTER;
  const vyr::common::ExtentStatsPolicy* policy = vyr::common::backend().extent_stats();
  if (!policy) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::common::db_extent_stats_calculate(*policy, stream, query, state_select, flags, count, extents,
                                                cell_count, cells);
}

}  // extern "C"
