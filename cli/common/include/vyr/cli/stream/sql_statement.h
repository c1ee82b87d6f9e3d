// The statement of a client's SQL text on a CLI stream: its described columns and shape
// column, the caller's parameters bound, the rowset's size, and the state released when
// the statement goes.
#pragma once

#include <cstdint>

#include "vyr/cli/stream/stream_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// Frees what the SQL-text statement keeps (text, described sizes and types) and clears
// its state; the close calls it.
void db_stream_release_sql_state(StreamRecord* stream);
// Frees the rowset's sizing arrays and zeroes its size and fetched-row count; 0.
int db_stream_rowset_free(StreamRecord* stream);
// Makes `column` the shape column; a stream without a layer gets a layer record of its
// own (layer id -1, storage from the column's spatial kind, SRID -1). 0, -12 or a
// mapped shape-library error.
int db_stream_set_shape_column(StreamRecord* stream, int16_t column);
// The stream's extra parameters at markers `first` and following, NULL for indicator 1.
int db_stream_set_parameter_values(StreamRecord* stream, vyr::odbc::CliCursor* cursor, int16_t first);
// The caller's parameter `index` (0-based, DB_stream_set_parameter_info's) at `marker`.
int db_stream_set_parameter_value(StreamRecord* stream, vyr::odbc::CliCursor* cursor, int16_t index, int16_t marker);
// The cursor's described columns become the stream's (sizes, SQL types, spatial kinds).
int db_stream_take_described_columns(StreamRecord* stream, vyr::odbc::CliCursor* cursor);
// Rows per round trip: the fetch buffer over the row width, between 1 and the stream's
// array size.
int32_t db_stream_rowset_size(const StreamRecord* stream);

}  // namespace vyr::cli
