// GEOS bridge: shapes in system units as GEOS geometries (exact below 2^53).
#pragma once

#include <geos_c.h>

#include "vyr/shape/shape.h"

namespace vyr::kx {

// The calling thread's GEOS handle.
GEOSContextHandle_t geos();
// A new handle for state that outlives one call (prepared search shapes).
GEOSContextHandle_t geos_new();
// Shape -> geometry (null on failure; a nil shape is an empty collection).
GEOSGeometry* to_geos(GEOSContextHandle_t h, const COMPRESSED_FEATURE* s);
// Polygonal geometry with integral coordinates -> area record.
int32_t area_from_geos(GEOSContextHandle_t h, const GEOSGeometry* g, COMPRESSED_FEATURE* s);

}  // namespace vyr::kx
