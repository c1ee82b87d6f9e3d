// A client's SQL text on a stream (DB_stream_prepare_sql, DB_stream_describe_sql,
// DB_stream_execute_query, DB_stream_fetch_row): what other stream code shares of it.
#pragma once

#include <cstdint>

#include "connection/mss_stream.h"

namespace vyr::sqlserver {

// Makes `column` the shape column; a stream without a layer gets a layer record of its
// own (layer id -1, storage from the column's spatial kind, SRID -1). 0, -12 or a
// mapped shape-library error.
int db_stream_set_shape_column(DB_STREAM* stream, int16_t column);
// The stream's parameter values bound at markers `first` and following.
int db_stream_set_parameter_values(DB_STREAM* stream, DBCursor* cursor, int16_t first);

}  // namespace vyr::sqlserver
