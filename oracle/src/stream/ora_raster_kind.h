// The storage kinds of a raster column's mask (bits 16-17): what a stream's raster work
// and the raster-column code both read.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/common/raster_storage_kind.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// Any other value is binary.
constexpr int32_t kRasterLongRaw = 0, kRasterBlob = 1, kRasterGeoRaster = 2, kRasterStRaster = 3;
using vyr::common::db_raster_storage_kind;

// The raster id of a row: the column, or for ST_Raster storage its value's raster_id
// attribute (behind the alias when one is given).
std::u16string db_raster_id_expression(const QO_RASTERCOLUMN& column, const char16_t* alias);

// Whether the registration's raster column keeps its rasters in its ST_Raster values,
// whose own triggers keep the raster data as rows come and go (no raster-id log or
// orphan removal of this back-end needed): 0 with *yes (and the column's name in
// *column when asked), or the catalogue's code.
int db_raster_kept_in_values(DB_INSTANCE* inst, const DB_REGINFO& registration, bool* yes,
                             std::u16string* column = nullptr);

}  // namespace vyr::ora
