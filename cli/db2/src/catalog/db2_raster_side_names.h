// The names of a raster column's side tables, which every folder that reaches them writes.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/raster_column_record.h"

namespace vyr::db2 {

// A side table of the column: VYR_RAS_<n>, VYR_BND_<n>, VYR_AUX_<n> or VYR_BLK_<n> in the
// column's owner's schema (bare without an owner); and the name without its owner.
std::u16string db_raster_side_table(const QO_RASTERCOLUMN& column, vyr::cli::RasterSideTable which);
std::u16string db_raster_side_table_bare(int32_t rastercolumn_id, vyr::cli::RasterSideTable which);

}  // namespace vyr::db2
