// What the layer's constructor takes: DB2's takes the shape's value and its annotation
// text, and the srid of the Spatial Extender's own range. DB2 for z/OS, whose constructor
// takes the value alone, has its own copy of this header. Every marker and bind of a
// shape follows these.
#pragma once

#include <cstdint>

namespace vyr::db2 {

// The constructor's markers: the value's, then the annotation text's.
constexpr int16_t kShapeConstructorMarkers = 2;
// Whether a srid of the Spatial Extender's range is written as the last argument.
constexpr bool kShapeConstructorSrid = true;

}  // namespace vyr::db2
