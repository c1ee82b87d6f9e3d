// A layer's recorded extent grown by what a stream wrote.
#pragma once

#include "stream/ora_stream.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// Layer flags: the layer has z values, measures.
constexpr int32_t kLayerHasZ = 0x10000;
constexpr int32_t kLayerHasM = 0x80000;

// Grows the copy of a layer by the envelope of the shapes a stream wrote: x and y, then
// z for a layer with z values and m for one with measures, each only from a valid range
// of the stream. 0 when the extent or a range changed, -1 when nothing did.
int db_layer_grow_extent(const OraStreamEditBuffers& written, QO_LAYER* layer);

}  // namespace vyr::ora
