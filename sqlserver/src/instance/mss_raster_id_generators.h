// Raster and band ids of a raster column from its table's id generator.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/raster_column_record.h"

namespace vyr::sqlserver {

// The next raster id (band 0) or band id (band 1) of the column. A missing generator is
// made when the current user owns the column's table, to start at start(user, column)
// (which is above 0); otherwise, or when start gives nothing, QO_FAILURE.
int db_raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                      int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id);

}  // namespace vyr::sqlserver
