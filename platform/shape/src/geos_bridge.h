// GEOS bridge: shapes in system units as GEOS geometries (exact below 2^53).
#pragma once

#include <geos_c.h>

#ifndef VYR_GEOS_LIBRARY
#define VYR_GEOS_LIBRARY "libgeos_c.so.1"
#endif

#include "vyr/absent_call.h"
#include "vyr/shape/shape.h"

namespace vyr::kx {

// GEOS is opened on first use, not when a program linking this library starts (most
// server sessions never need it, and its loading costs every start). Its calls go through
// this table; without GEOS the handles below are null and every caller answers
// KX_GEOMETRY_ENGINE.
#define VYR_KX_GEOS_CALLS(X) \
  X(GEOSContext_setErrorMessageHandler_r) \
  X(GEOSContext_setNoticeMessageHandler_r) \
  X(GEOSCoordSeq_create_r) \
  X(GEOSCoordSeq_getSize_r) \
  X(GEOSCoordSeq_getXY_r) \
  X(GEOSCoordSeq_setXY_r) \
  X(GEOSCoveredBy_r) \
  X(GEOSFree_r) \
  X(GEOSGeomTypeId_r) \
  X(GEOSGeom_createCollection_r) \
  X(GEOSGeom_createEmptyCollection_r) \
  X(GEOSGeom_createLineString_r) \
  X(GEOSGeom_createLinearRing_r) \
  X(GEOSGeom_createPointFromXY_r) \
  X(GEOSGeom_createPolygon_r) \
  X(GEOSGeom_createRectangle_r) \
  X(GEOSGeom_destroy_r) \
  X(GEOSGeom_getCoordSeq_r) \
  X(GEOSGetExteriorRing_r) \
  X(GEOSGetGeometryN_r) \
  X(GEOSGetInteriorRingN_r) \
  X(GEOSGetNumGeometries_r) \
  X(GEOSGetNumInteriorRings_r) \
  X(GEOSIntersects_r) \
  X(GEOSMakeValid_r) \
  X(GEOSPrepare_r) \
  X(GEOSPreparedContainsProperly_r) \
  X(GEOSPreparedContains_r) \
  X(GEOSPreparedCrosses_r) \
  X(GEOSPreparedGeom_destroy_r) \
  X(GEOSPreparedIntersects_r) \
  X(GEOSPreparedOverlaps_r) \
  X(GEOSPreparedTouches_r) \
  X(GEOSPreparedWithin_r) \
  X(GEOSRelate_r) \
  X(GEOSUnaryUnion_r) \
  X(GEOS_finish_r) \
  X(GEOS_init_r) \
  X(GEOSisEmpty_r) \
  X(GEOSisSimple_r) \
  X(GEOSisValidDetail_r)

// Until GEOS is found each call is a stand-in answering "nothing" (null, 0).

struct GeosLibrary {
  bool loaded = false;
#define VYR_KX_GEOS_SLOT(f) decltype(&::f) f = &vyr::AbsentCall<decltype(&::f)>::call;
  VYR_KX_GEOS_CALLS(VYR_KX_GEOS_SLOT)
#undef VYR_KX_GEOS_SLOT
};
const GeosLibrary& geos_lib();

// The calling thread's GEOS handle; null without GEOS.
GEOSContextHandle_t geos();
// A new handle for state that outlives one call (prepared search shapes); null without
// GEOS.
GEOSContextHandle_t geos_new();
// Shape -> geometry (null on failure; a nil shape is an empty collection).
GEOSGeometry* to_geos(GEOSContextHandle_t h, const COMPRESSED_FEATURE* s);
// Polygonal geometry with integral coordinates -> area record.
int32_t area_from_geos(GEOSContextHandle_t h, const GEOSGeometry* g, COMPRESSED_FEATURE* s);

}  // namespace vyr::kx
