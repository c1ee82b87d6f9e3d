// The shapes of HANA's geometry values: WKB into the caller's compressed shape, with the
// shape-type flags its geometry type adds to the layer.
#pragma once

#include <cstdint>

#include "connection/hn_instance.h"
#include "vyr/backend/stream_query.h"

namespace vyr::hana {

// Flags an ISO WKB geometry type adds to a layer (+1000 heights, +2000 measures, +3000
// both); 0 for a code outside the seven types.
int32_t db_wkb_type_flags(uint32_t wkb_type);
// Decodes `length` bytes of WKB in the layer's coordinate reference into the caller's
// shape and adds the value's flags to the layer. -65 without a value; the shape
// library's refusal mapped (-12 for its out-of-memory).
int S_comp_feature_from_wkb(const uint8_t* wkb, int64_t length, QO_LAYER* layer, COMPRESSED_FEATURE* shape);

}  // namespace vyr::hana
