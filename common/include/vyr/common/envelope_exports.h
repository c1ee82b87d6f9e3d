// Envelope exports whose steps are the same on every back-end: the SELECT of an extent
// stays the back-end's, the growth of that extent by an edit's shape is written here.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"

namespace vyr::common {

struct EnvelopeUpdatePolicy {
  // The export starts by clearing the stream's extended error.
  bool clears_stream_error;
  // The update's shape column among the stream's values, -1 without one.
  int16_t (*shape_column)(DB_STREAM* stream);
  // The extent (layer units, empty when min > max) of the layer's table under the
  // stream's own filter, the stream's parameter values bound.
  int (*present_extent)(DB_STREAM* stream, const QO_LAYER* layer, double extent[4]);
};

// A layer-unit envelope in the layer's system units; QO_INVALID_POINTER without a
// coordinate reference, a shape-library failure mapped to its product code.
int db_envelope_to_system(const QO_LAYER* layer, const double envelope[4], int64_t out[4]);

// DB_envelope_get_update: the area an update touches, in system units: the present
// extent of the rows it changes grown by the new shape's envelope. Without a shape
// column or a layer, or with no rows and no new shape, 0 and nothing set.
int db_envelope_export_get_update(DB_STREAM* stream, const EnvelopeUpdatePolicy& policy, const int16_t* indicators,
                                  void* const* values, int64_t envelope[4], int32_t* layer_id);

// DB_envelope_get_insert: the new shape's envelope and the stream's layer; without a
// shape column, a layer or a shape in the row, 0 and nothing set.
int db_envelope_export_get_insert(DB_STREAM* stream, const EnvelopeUpdatePolicy& policy, const int16_t* indicators,
                                  void* const* values, int64_t envelope[4], int32_t* layer_id);

// DB_envelope_readjust: a layer-unit envelope of stored rows in system units, widened
// by the row's new shape; an empty one takes the shape's alone, and with no shape
// either nothing is set.
int db_envelope_export_readjust(DB_STREAM* stream, const EnvelopeUpdatePolicy& policy, const int16_t* indicators,
                                void* const* values, const double layer_envelope[4], int64_t envelope[4]);

}  // namespace vyr::common
