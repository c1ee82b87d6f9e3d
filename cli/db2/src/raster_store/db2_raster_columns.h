// What DB2's raster-column reads share: the catalogue row's select, the connected user's
// privileges on a column's business table, and an export's failure logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/db2_raster_side_names.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/raster_column_record.h"

struct DB_INSTANCE;
struct DB_STREAM;

namespace vyr::db2 {

// The row of RASTER_COLUMNS with its spatial reference, up to its condition.
std::u16string db_raster_column_select(const DB_INSTANCE* inst);
// All for the owner's own table in this database, else what the user holds on it.
int db_raster_column_privileges(DB_INSTANCE* inst, QO_RASTERCOLUMN* out);
// The tile SELECT of the stream's constraint on the column's band and block tables:
// raster id, the bands' sequence numbers, level, then the window's rows and columns.
std::u16string db_raster_tile_query_text(const vyr::cli::StreamRaster& raster);
// The raster column of a stream's set-up among its tables' (those registered with one)
// and its column list ("*" or the column, qualified or not): -25 when the user lacks
// every privilege of `required`, -247 when two tables' raster columns are named, else 0
// with the column found (none: the stream has no raster column). Tiles it inserts commit
// every 4 MiB outside a user transaction.
int db_stream_find_raster_column(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                 int32_t table_count, const VYRWCHAR* const* tables, int32_t required);
// What the shared raster code of a stream asks of DB2's stream record.
const vyr::cli::StreamRasterHost& db_stream_raster_host();
// A fetched row's band list (the entry `row` its band read filled) into the caller's
// raster value record, its band array grown to fit (-12 when it cannot); *null 1 for a
// row without a raster. The stream moves on to its next row's entry.
int db_raster_copy_row_bands(DB_STREAM* stream, size_t row, QO_RASTERATTR* value, int* null);
// A failed export logged ("<name> error %d\n" as `message`): a DBMS failure with the
// extended error's state and message; the code is returned unchanged.
int db_raster_export_failure(DB_INSTANCE* inst, const char* message, int rc);

}  // namespace vyr::db2
