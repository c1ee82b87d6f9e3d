// The raster column a query's set-up finds among its tables and columns: the raster part
// above this folder registers its finder at load, as it hands the stream its release.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"

namespace vyr::informix {

using RasterColumnFind = int (*)(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                 int32_t table_count, const VYRWCHAR* const* tables, int32_t required);
// Sets the finder; answers the one it replaces (null: none).
RasterColumnFind db_stream_raster_find_set(RasterColumnFind find);
struct RasterFindRegistration {
  explicit RasterFindRegistration(RasterColumnFind find) { db_stream_raster_find_set(find); }
};
// Without a finder the stream has no raster column: 0.
int db_stream_raster_find(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                          int32_t table_count, const VYRWCHAR* const* tables, int32_t required);

}  // namespace vyr::informix
