// A client's SQL text on a stream (DB_stream_prepare_sql, DB_stream_describe_sql,
// DB_stream_execute_query, DB_stream_fetch_row): what other stream code shares of it.
#pragma once

#include <cstdint>

#include "connection/mss_stream.h"
#include "vyr/cli/stream/sql_statement.h"
#include "vyr/raster_records.h"

namespace vyr::sqlserver {

// The stream's statement in that slot, made at its first use; null without memory.
vyr::odbc::CliCursor* db_stream_statement(DB_STREAM* stream, MssStreamStatement slot);
// The SQL-text statement's described columns, parameters and state
// (vyr/cli/stream/sql_statement.h).
using vyr::cli::db_stream_release_sql_state;
using vyr::cli::db_stream_rowset_free;
using vyr::cli::db_stream_rowset_size;
using vyr::cli::db_stream_set_parameter_value;
using vyr::cli::db_stream_set_parameter_values;
using vyr::cli::db_stream_set_shape_column;
using vyr::cli::db_stream_take_described_columns;
// The current row's first `count` described columns into the caller's buffers (the shape
// column left alone when `skip_shape`); *shape_null, *feature_id and *row_srid tell about
// the shape column.
int db_stream_read_row_columns(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t count, bool skip_shape,
                               void** values, int16_t* indicators, int16_t* shape_null, int64_t* feature_id,
                               int32_t* row_srid);
// Reads the raster column of the current row into the caller's raster value record: its
// raster id, and an ST_Raster value's bands (also kept for the stream's tile query). The
// raster folder provides it; without one the column is read as the integer id binary
// storage keeps.
using DbRasterValueReader = int (*)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t column,
                                    QO_RASTERATTR* value, int* null);
void db_stream_set_raster_value_reader(DbRasterValueReader reader);

}  // namespace vyr::sqlserver
