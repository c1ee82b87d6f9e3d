// The storage kinds of a raster column's mask (bits 16-17): what a stream's raster work
// and the raster-column code both read.
#pragma once

#include <cstdint>

#include "vyr/raster_column_record.h"

namespace vyr::ora {

// Any other value is binary.
constexpr int32_t kRasterLongRaw = 0, kRasterBlob = 1, kRasterGeoRaster = 2, kRasterStRaster = 3;
inline int32_t db_raster_kind(const QO_RASTERCOLUMN& c) { return (c.rastercolumn_mask >> 16) & 3; }

}  // namespace vyr::ora
