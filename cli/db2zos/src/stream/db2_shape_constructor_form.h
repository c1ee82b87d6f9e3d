// DB2 for z/OS's constructor takes the shape's value alone: no annotation text, no srid.
#pragma once

#include <cstdint>

namespace vyr::db2 {

constexpr int16_t kShapeConstructorMarkers = 1;
constexpr bool kShapeConstructorSrid = false;

}  // namespace vyr::db2
