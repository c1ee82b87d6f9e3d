// Row editing of the SAP HANA build.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/hn_instance.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace vyr::hana {

// The caller's shape as WKB in the coordinate reference given (whose SRID 1000004326
// becomes 4326). HANA stores two-dimensional shapes only: -29 for a shape with heights or
// measures, -208 for a nil shape, -36 past the largest shape parameter.
int db_feature_to_wkb(COMPRESSED_FEATURE* shape, KxCoordRef* coordref, std::vector<uint8_t>* out);

}  // namespace vyr::hana
