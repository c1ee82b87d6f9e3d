// The storage kind of a raster column, kept in bits 16-17 of its mask. What each value
// names (block tables of one kind or another, a DBMS raster type) is the back-end's own.
#pragma once

#include <cstdint>

#include "vyr/raster_column_record.h"

namespace vyr::common {

inline int32_t db_raster_storage_kind(const QO_RASTERCOLUMN& c) { return (c.rastercolumn_mask >> 16) & 3; }

}  // namespace vyr::common
