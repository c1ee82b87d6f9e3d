// The release table of a DB2 stream's parts: the operation that makes a part (a query's
// fetch buffers, a versioned edit, a raster stream, ...) registers how it is released,
// and the stream's close calls each registered release in the table's order, so that a
// new part plugs in without a change to the close.
#pragma once

#include <cstdint>

#include "connection/db2_instance.h"

namespace vyr::db2 {

// Releases the part (the stream's parts[] slot and what it owns) as the close's flags say:
// with release_all nothing of it stays.
using Db2PartRelease = void (*)(DB_STREAM* stream, int32_t release_filters, int32_t release_all);

// Sets the part's release; answers the one it replaces (null: none).
Db2PartRelease db_stream_part_release_set(Db2StreamPart part, Db2PartRelease release);

// At namespace scope in the file of the part's maker.
struct Db2StreamPartRegistration {
  Db2StreamPartRegistration(Db2StreamPart part, Db2PartRelease release) { db_stream_part_release_set(part, release); }
};

// Runs the release of one part, when it has one.
void db_stream_part_release(DB_STREAM* stream, Db2StreamPart part, int32_t release_filters, int32_t release_all);

// The raster column a query's set-up finds among its tables and columns (the raster part's
// maker registers it, as it registers the part's release): 0 or the finder's code.
using Db2RasterColumnFind = int (*)(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                    int32_t table_count, const VYRWCHAR* const* tables, int32_t required);
Db2RasterColumnFind db_stream_raster_find_set(Db2RasterColumnFind find);
struct Db2RasterFindRegistration {
  explicit Db2RasterFindRegistration(Db2RasterColumnFind find) { db_stream_raster_find_set(find); }
};
// Without a registered finder the stream has no raster column: 0.
int db_stream_raster_find(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                          int32_t table_count, const VYRWCHAR* const* tables, int32_t required);

}  // namespace vyr::db2
