// The raster column a query's set-up finds among its tables and columns, the raster of
// the row an update selects, and a fetched row's raster with its bands: the raster part
// above this folder registers them at load, as it hands the stream its release.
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
using RowRasterRead = int (*)(DB_STREAM* stream, int64_t raster_id, void* value, int16_t* indicator);
RowRasterRead db_stream_row_raster_set(RowRasterRead read);
struct RasterFindRegistration {
  RasterFindRegistration(RasterColumnFind find, RasterIdQuery query, RowRasterRead row) {
    db_stream_raster_find_set(find);
    db_stream_raster_id_query_set(query);
    db_stream_row_raster_set(row);
  }
};
// Without a finder the stream has no raster column: 0.
int db_stream_raster_find(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                          int32_t table_count, const VYRWCHAR* const* tables, int32_t required);
// A fetched row's raster column (the raster id the row holds, 0 for NULL) into the
// caller's raster value record (null: nothing to fill) with that raster's bands, and its
// indicator; without the raster part a raster column cannot be read (-83).
int db_stream_row_raster(DB_STREAM* stream, int64_t raster_id, void* value, int16_t* indicator);

}  // namespace vyr::informix
