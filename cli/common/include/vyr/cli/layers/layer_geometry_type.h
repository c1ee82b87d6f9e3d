// What a layer's eflags say about its shapes, as the geometry-columns row keeps it and a
// build's shape constructors choose their function by.
#pragma once

#include <cstdint>

namespace vyr::cli {

// The geometry type: point 1, line 3, area 5 (7, 9, 11 when multipart shapes are
// allowed), with or without nil shapes; 0 for nil shapes alone or for more than one of
// point, line and area.
void db_layer_flags_to_geometry_type(int32_t eflags, int32_t* geometry_type);

}  // namespace vyr::cli
