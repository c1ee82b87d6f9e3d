// The shapes of HANA's geometry values: WKB into the caller's compressed shape, with the
// shape-type flags its geometry type adds to the layer.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/hn_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace vyr::hana {

// Flags an ISO WKB geometry type adds to a layer (+1000 heights, +2000 measures, +3000
// both); 0 for a code outside the seven types.
int32_t db_wkb_type_flags(uint32_t wkb_type);
// Decodes `length` bytes of WKB in the layer's coordinate reference into the caller's
// shape and adds the value's flags to the layer. -65 without a value; the shape
// library's refusal mapped (-12 for its out-of-memory).
int S_comp_feature_from_wkb(const uint8_t* wkb, int64_t length, QO_LAYER* layer, COMPRESSED_FEATURE* shape);

// The caller's shape as WKB in the coordinate reference given (whose SRID 1000004326
// becomes 4326). HANA stores two-dimensional shapes only: -29 for a shape with heights or
// measures, -208 for a nil shape, -36 past the largest shape parameter.
int db_feature_to_wkb(COMPRESSED_FEATURE* shape, KxCoordRef* coordref, std::vector<uint8_t>* out);

}  // namespace vyr::hana
