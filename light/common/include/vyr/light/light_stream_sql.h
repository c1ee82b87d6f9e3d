// The SQL-stream exports' bodies that the light builds share; each build hands in its
// own statement calls.
#pragma once

#include "vyr/light/light_instance.h"

// The longest server name the server's own question answers with.
#define LIGHT_SERVER_NAME_PARAM_MAX 256

namespace vyr::light {

using PrepareFn = int (*)(DB_STREAM* stream, const VYRWCHAR* sql);
using DescribeFn = int (*)(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                           DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types);
using ExecuteFn = int (*)(DB_STREAM* stream);
using BindFn = int (*)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first);
using FetchRowFn = int (*)(DB_STREAM* stream, void** values, int16_t* indicators);

// How a build binds the caller's parameters: the SQL types its BLOB and date values go
// as.
struct ParamRules {
  SQLSMALLINT blob_sql_type;
  SQLSMALLINT date_sql_type;
};
// The caller's parameters bound from `first` for this execute (its values, NULL flags,
// lengths and dates, never those of an earlier one); the server's own question binds its
// name. A statement ending in its paging clause binds a copy of the offset (the
// second-to-last value) raised by one; the caller's storage is left alone. -65 for a
// date without its buffer, -114 for a type that has no binding.
int db_stream_bind_parameters(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first, const ParamRules& rules);
// The next row into the caller's values and indicators: the shape column through
// copy_feature, a long value's first piece (the rest by segments), dates as broken-down
// times, long strings without their trailing blanks.
using CopyFeatureFn = int (*)(DB_STREAM* stream);
int db_fetch_row_values(DB_STREAM* stream, void** values, int16_t* indicators, CopyFeatureFn copy_feature);
// The next piece of a long value of the current row (0 and length 0 past its end).
int db_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer);
// DB_stream_set_coordref: a described statement's shape column (-53 for another column)
// takes an owned copy of the record; before a description or on an insert without
// registration the stream's own layer takes its values and the stream keeps a copy too.
// `sets_srid`: the stream's SRID becomes the record's.
int db_stream_set_coordref_with(DB_STREAM* stream, int16_t column, KxCoordRef* coordref, bool sets_srid);
// The stream's own copy of a coordinate reference (with its definition text), the last
// one freed.
int db_stream_keep_coordref(DB_STREAM* stream, const KxCoordRef* coordref);
// Removes trailing blanks, tabs and line feeds in place.
void db_trim_trailing_blanks(VYRWCHAR* text);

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
// The start of a description: the caller's outputs emptied, the column count of the
// prepared statement (-112 for none) and the three arrays for it (and a stream's
// storage kinds); -12 with nothing made and the statement freed.
int db_describe_start(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                      DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types, SQLSMALLINT* columns_out,
                      DB_COLUMN_DEF** defs, int32_t** lengths, int16_t** types);
void db_describe_arrays_free(DB_COLUMN_DEF* defs, int32_t* lengths, int16_t* types);
// Prepares an SQL text (not run) on a fresh wrapper of the instance's session and
// describes it through the build's describer, with the stream when one is given; the
// arrays are malloc'ed for the caller. A failed prepare is the instance's extended error.
int db_prepare_and_describe(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types, DescribeFn describe);
// Prepares and describes an SQL text without a stream; the arrays are malloc'ed for the
// caller, the C types widened to 32 bits.
int db_describe_sql_stmt_with(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                              int32_t** buffer_lengths, int32_t** c_types, DescribeFn describe);
// The columns of "SELECT * FROM table", prepared and described without executing; the
// table must be a name (-322 before any SQL).
int db_table_describe_with(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns,
                           DescribeFn describe);
// DB_table_get_column_defs without its trace line: "SELECT <columns> FROM <table>"
// prepared (not run) on the instance and described with the stream, whose buffer
// lengths and C types become the new ones. Every name must be a name (-322 before any
// SQL); -65 without a stream. With layers, a table without registration edited through
// the stream hands its shape columns the stream's layer.
int db_table_get_column_defs_with(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                  const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                                  DB_COLUMN_DEF** definitions, QO_LAYER*** layers, DescribeFn describe);
// The caller's broken-down time into the date, time or timestamp structure of the C
// type (ODBC 2 or 3 codes).
void db_tm_to_sql_datetime(const DB_DATE_VALUE* tm, int16_t c_type, void* slot);
// A shape's well-known text into buffer: -203 when it does not fit, -29 for Z values or
// measures the DBMS does not keep (refused rather than dropped).
int db_feature_to_wkt(DB_STREAM* stream, COMPRESSED_FEATURE* shape, KxCoordRef* coordref, char* buffer,
                      int64_t capacity, bool keeps_z, bool keeps_m);
// ---- row editing ---------------------------------------------------------------------
// A string value into its slot; a value longer than its column fails the row (-56)
// with its log line rather than being cut.
int db_copy_text_value(DB_INSTANCE* inst, const DB_COLUMN_DEF& column, const VYRWCHAR* text, void* slot);
// The stream's shape-parameter buffer of at least `bytes`; -12 (its size 0) when it
// cannot be had.
int db_grow_text_buffer(DB_STREAM* stream, int64_t bytes);
// Prepares on a new statement of the instance's session, the stream's from then on (its
// last one freed); a failure keeps the last one and is the instance's extended error.
int db_prepare_for_stream(DB_STREAM* stream, const VYRWCHAR* sql);
// 0 when every column name is a name (-322 otherwise).
int db_check_column_names(int16_t count, const VYRWCHAR* const* names);
// The server name as the one parameter of the server's own question.
int db_bind_server_name(DB_STREAM* stream, vyr::odbc::CliCursor* cursor);
// The ODBC types of the fixed-size client types (1, 2, 3, 4, 11); false for any other.
bool db_fixed_param_types(int32_t type, SQLSMALLINT* c_type, SQLSMALLINT* sql_type);
// The execute of a prepared statement: the fetch buffers of its columns made again
// (init_buffers), its parameters bound for this execute (bind), any open cursor closed;
// a statement without result columns that touched no row is done. `widen_value_types`:
// double and 64-bit integer columns are fetched as such whatever the describe set.
int db_stream_execute_with(DB_STREAM* stream, ExecuteFn init_buffers, BindFn bind, bool widen_value_types = true);
// A fetched date, time or timestamp (ODBC 2 or 3 codes) as the caller's broken-down time.
void db_odbc_datetime_to_tm(const void* value, int16_t c_type, DB_DATE_VALUE* out);

// Gives the stream a layer record of its own for its spatial column; a stream editing a
// table without registration takes its coordinate reference and finds its SRID.
// `unknown_default`: any other layer gets the default "UNKNOWN" reference of SRID -1,
// and the stream's SRID is left as it was.
int db_stream_make_layer(DB_INSTANCE* inst, DB_STREAM* stream, bool unknown_default = false);
// A described column's ODBC failure: the extended error of the stream (or the instance)
// and the mapped code; the statement is freed.
int db_describe_failed(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLRETURN rc);

}  // namespace vyr::light
