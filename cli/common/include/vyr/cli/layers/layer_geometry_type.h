// What a layer's eflags say about its shapes, as the geometry-columns row keeps it and a
// build's shape constructors choose their function by.
#pragma once

#include <cstdint>

namespace vyr::cli {

// The geometry type: point 1, line 3, area 5 (7, 9, 11 when multipart shapes are
// allowed), with or without nil shapes; 0 for nil shapes alone or for more than one of
// point, line and area.
void db_layer_flags_to_geometry_type(int32_t eflags, int32_t* geometry_type);
// The typed shape column type of that geometry type: 20 points, 22 lines, 24 areas (28,
// 29, 30 multipart); 31 (shape) for any other.
int32_t db_layer_flags_to_column_type(int32_t eflags);
// The spatial type a column of such shapes is declared with: ST_Point, ST_LineString or
// ST_Polygon (their multipart types when multipart shapes are allowed), else ST_Geometry.
const char16_t* db_layer_flags_to_spatial_type(int32_t eflags);

}  // namespace vyr::cli
