// Client values of the insert, update and delete streams bound to statement parameters:
// the parameter type that carries each client column type, the binding of one value
// (kept, when asked, to be bound again after a lost connection), and the readers of a
// row-id column's and a raster column's value.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/column_def.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_records.h"

namespace vyr::cli {

// One parameter as it was bound: its client type, NULL, and the bytes of its value (a
// number, a wide text, a timestamp, a long value), enough to bind it again.
struct RecordedParam {
  int32_t type = 0;
  bool null = true;
  std::vector<unsigned char> bytes;
};

// The parameter type (client type, size) that carries a client column: narrow texts go
// as wide ones; -114 for a type that is never bound.
int db_edit_param_pair(const DB_COLUMN_DEF& def, int32_t* type, int32_t* size);
// Binds one client value at `position` (indicator 1 NULL, any other a value) and, when
// `record` is given, keeps what was bound (a null cursor only keeps it). A text longer
// than its column is refused (-56) rather than cut. -114 for a type outside 1..15.
int db_edit_bind_value(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int16_t position, const DB_COLUMN_DEF& def,
                       int16_t indicator, const void* value, RecordedParam* record);
// A client's broken-down date as an ODBC timestamp.
SQL_TIMESTAMP_STRUCT db_edit_timestamp(const DB_DATE_VALUE& date);
// Binds a recorded parameter again.
int db_edit_bind_recorded(vyr::odbc::CliCursor& cursor, int16_t position, const RecordedParam& param);
// The row's value of a row-id column as a 64-bit integer (numbers widened or truncated,
// other types 0).
int64_t db_edit_row_id_value(const DB_COLUMN_DEF& def, const void* value);
// A number of the caller's type (the column's definition) written into the cursor's row
// buffer in the type its column is bound with; a value the column cannot hold as given
// is refused (-66), never cut; -55 for a column of no number type.
int db_edit_set_column_number(vyr::odbc::CliCursor* cursor, int16_t column, int null, const DB_COLUMN_DEF& def,
                              const void* value);
// The stream's extra parameters as parameter types (client type, size): narrow texts go
// as wide ones.
void db_stream_param_pairs(const StreamRecord* stream, std::vector<int32_t>* pairs);
// The raster id a raster column's value (the raster value record) holds.
inline int32_t db_edit_raster_id(const void* value) { return static_cast<const QO_RASTERATTR*>(value)->raster_id; }

}  // namespace vyr::cli
