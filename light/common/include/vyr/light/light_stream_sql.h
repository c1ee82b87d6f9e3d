// The SQL-stream exports' bodies that the light builds share; each build hands in its
// own statement calls.
#pragma once

#include "vyr/light/light_instance.h"

// The longest server name the server's own question answers with.
#define LIGHT_SERVER_NAME_PARAM_MAX 256

namespace vyr::light {

using PrepareFn = int (*)(DB_STREAM* stream, const VYRWCHAR* sql);
using DescribeFn = int (*)(DB_INSTANCE* inst, DB_STREAM* stream, SQLHSTMT* holder, int16_t* count,
                           DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types);
using ExecuteFn = int (*)(DB_STREAM* stream);
using FetchRowFn = int (*)(DB_STREAM* stream, void** values, int16_t* indicators);

// DB_stream_prepare_sql: the text `show_server` (any case) is answered with the
// connection's server name bound as the one parameter of a one-row query.
int db_stream_prepare_with(DB_STREAM* stream, const VYRWCHAR* sql, const char16_t* show_server, PrepareFn prepare);
// DB_stream_describe_sql: the caller's column definitions, layers and storage kinds.
int db_stream_describe_with(DB_STREAM* stream, int16_t* count, DB_COLUMN_DEF** defs, QO_LAYER*** layers,
                            int32_t** spatial_kinds, DescribeFn describe);
// DB_stream_execute_query: the caller's shape, the layer's coordinate reference looked
// up again with the first shape, then the build's execute.
int db_stream_execute_query_with(DB_STREAM* stream, void** values, ExecuteFn execute);
// DB_stream_fetch_row: -4 closes the cursor and keeps the statement; another failure
// frees the statement.
int db_stream_fetch_row_with(DB_STREAM* stream, void** values, int16_t* indicators, int64_t* row_id,
                             FetchRowFn fetch_row);
// A fetched date, time or timestamp (ODBC 2 or 3 codes) as the caller's broken-down time.
void db_odbc_datetime_to_tm(const void* value, int16_t c_type, DB_DATE_VALUE* out);

// Gives the stream a layer record of its own for its spatial column; a stream editing a
// table without registration takes its coordinate reference and finds its SRID.
int db_stream_make_layer(DB_INSTANCE* inst, DB_STREAM* stream);
// A described column's ODBC failure: the extended error of the stream (or the instance)
// and the mapped code; the statement is freed.
int db_describe_failed(DB_INSTANCE* inst, DB_STREAM* stream, SQLHSTMT* hstmt, SQLRETURN rc);

}  // namespace vyr::light
