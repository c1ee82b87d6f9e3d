// DB_stream_query_raster_id asked for the raster column itself: the raster the caller
// holds already, or the row's value the caller hands in, with no statement sent.
#pragma once

#include <cstdint>

#include "vyr/errors.h"

namespace vyr::common {

// `held` without the row's value; with it, the value (QO_INVALID_POINTER without one,
// QO_INVALID_PARAM_VALUE beyond 32 bits).
inline int db_raster_column_named(int32_t held, const int64_t* row_value, int32_t use_row_value, int32_t* raster_id) {
  if (!use_row_value) {
    *raster_id = held;
    return 0;
  }
  if (!row_value) return QO_INVALID_POINTER;
  if (*row_value < INT32_MIN || *row_value > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *raster_id = int32_t(*row_value);
  return 0;
}

}  // namespace vyr::common
