// Geometry attributes named in a client's WHERE text on a layer with geometry or
// geography shapes: "<spatial column>.area", ".len" and ".numofpts" become the methods
// SQL Server answers them with.
#pragma once

#include <string>
#include <string_view>

namespace vyr::sqlserver {

// Every occurrence outside string literals and quoted names, matched without regard to
// case; the rest of the text stays exactly as written.
std::u16string db_where_map_geometry_attributes(std::u16string_view where, std::u16string_view spatial_column);
// The end (one past the closing mark) of the string literal or quoted name that starts
// at `at` with ', " or [; a doubled closing mark stays inside. The text's end when open.
size_t db_where_quoted_end(std::u16string_view where, size_t at);

}  // namespace vyr::sqlserver
