// The values of a client's statement on a CLI stream: its parameters bound from the
// caller's records, the rows a fetch brings at once, and the current row's columns read
// into the caller's buffers. What the shape, raster and XML columns hold is the build's.
#pragma once

#include <cstdint>

#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_records.h"

namespace vyr::cli {

// The piece a long value is read in, and the largest column width a rowset counts.
constexpr int32_t kLongPiece = 60000;

// A fetched timestamp as the caller's date value (daylight saving left to the zone's rules).
void db_date_value_of(const SQL_TIMESTAMP_STRUCT& ts, DB_DATE_VALUE* date);

// The caller's parameter of client type `type` at `marker` (NULL for indicator 1, a
// missing record or value); -114 for a type that is never bound.
int db_bind_param_value(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int32_t type, const DB_PARAM_VALUE* value,
                        int16_t marker);
// Rows per round trip: the fetch buffer over the row width (each column's size rounded
// up to 8 bytes, plus 8; wide text two bytes a character), between 1 and the array size.
int32_t db_rowset_size(int16_t described_count, const int32_t* sizes, const int32_t* sql_types, int64_t buffer_bytes,
                       int32_t array_size);

// What a build reads itself of a row: its shape, raster and XML columns.
class RowColumnReader {
 public:
  virtual ~RowColumnReader() = default;
  // The shape column (0-based `index`, 1-based `column`): *null for the indicator;
  // *shape_null, *feature_id and *row_srid tell about the shape.
  virtual int read_shape(vyr::odbc::CliCursor* cursor, int16_t index, int16_t column, void* value, int* null,
                         int16_t* shape_null, int64_t* feature_id, int32_t* row_srid) = 0;
  virtual int read_raster(vyr::odbc::CliCursor* cursor, int16_t column, QO_RASTERATTR* value, int* null) = 0;
  // An XML column; 1 when the build keeps no XML values (the type is refused).
  virtual int read_xml(vyr::odbc::CliCursor* cursor, int16_t index, int16_t column, DB_BLOB_VALUE* value,
                       int* null) = 0;
};

// The current row's first `count` columns into the caller's buffers (the shape column
// left alone when `skip_shape`); -55 for a column type that cannot be read.
int db_read_row_columns(RowColumnReader& reader, DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor,
                        const DB_COLUMN_DEF* columns, int16_t column_count, const int32_t* sql_types, int16_t count,
                        bool skip_shape, void** values, int16_t* indicators, int16_t* shape_null, int64_t* feature_id,
                        int32_t* row_srid);

}  // namespace vyr::cli
