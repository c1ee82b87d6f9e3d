// What a layer's eflags say about its shapes, as the geometry-columns row keeps it and a
// build's shape constructors choose their function by.
#pragma once

#include <cstdint>
#include <string_view>

namespace vyr::cli {

// The geometry type: point 1, line 3, area 5 (7, 9, 11 when multipart shapes are
// allowed), with or without nil shapes; 0 for nil shapes alone or for more than one of
// point, line and area.
void db_layer_flags_to_geometry_type(int32_t eflags, int32_t* geometry_type);

// The kind of a spatial type's name (any case): 0 geometry, 1 point, 2 curve, 3 line
// string, 4 surface, 5 polygon, 6 collection, 7 multipoint, 8 multicurve, 9 multiline
// string, 10 multisurface, 11 multipolygon; 0 for a name of none of them.
int32_t db_geometry_kind_from_type_name(std::u16string_view name);
// The shape-type eflags a column of that kind accepts (points 2, lines 4, areas 0x10,
// multipart shapes 0x40000); a geometry or collection accepts every one.
int32_t db_geometry_kind_to_layer_flags(int32_t kind);

}  // namespace vyr::cli
