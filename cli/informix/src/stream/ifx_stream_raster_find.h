// The raster column a query's set-up finds among its tables and columns, and the raster of
// the row an update selects: the raster part above this folder registers both at load, as
// it hands the stream its release.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

using RasterColumnFind = int (*)(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                 int32_t table_count, const VYRWCHAR* const* tables, int32_t required);
// Sets the finder; answers the one it replaces (null: none).
RasterColumnFind db_stream_raster_find_set(RasterColumnFind find);
using RasterIdQuery = int (*)(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* select,
                              const VYRWCHAR* column, const int64_t* row_value, int32_t use_row_value,
                              int32_t* raster_id);
RasterIdQuery db_stream_raster_id_query_set(RasterIdQuery query);
struct RasterFindRegistration {
  RasterFindRegistration(RasterColumnFind find, RasterIdQuery query) {
    db_stream_raster_find_set(find);
    db_stream_raster_id_query_set(query);
  }
};
// Without a finder the stream has no raster column: 0.
int db_stream_raster_find(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                          int32_t table_count, const VYRWCHAR* const* tables, int32_t required);

}  // namespace vyr::informix
