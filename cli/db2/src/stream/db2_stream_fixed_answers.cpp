// Stream requests DB2 does not serve, answered as such: a search shape of the stream's
// own (DB2 filters by envelope and the in-memory test) and the last identity value (its
// row ids come from the engine's generators), and a shape column's dimensions, which
// VyrPoints always carries whole. None changes the stream.
#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"

extern "C" {

int DB_stream_set_spatial_filter_shape(DB_STREAM*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       const double*, const double*, COMPRESSED_FEATURE*) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DB_stream_get_last_aincr_id(DB_STREAM*, int64_t*) { return QO_FUNCTION_NOT_SUPPORTED; }

// VyrPoints carries every dimension a shape has: nothing to add to the layer's flags.
int DB_stream_set_shape_dimension(DB_STREAM*, int16_t, int32_t) { return 0; }

}  // extern "C"
