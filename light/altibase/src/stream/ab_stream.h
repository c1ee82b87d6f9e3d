// The Altibase build's query road: column types straight from the SQL type the driver
// reports, the shape column told by its type, and the SQL stream over the light family's
// one-row buffers. No trace lines.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"

// Altibase's own SQL type numbers beside ODBC's.
#define AB_SQL_BLOB 30
#define AB_SQL_CLOB 40
#define AB_SQL_GEOMETRY 10003

namespace vyr::altibase {

// The client column definition, fetch buffer length and C type of one result column, by
// its SQL type alone; both sizes are taken as unsigned 32-bit numbers capped at
// 2,147,483,647.
int db_map_dbms_to_vyr_type(DB_INSTANCE* inst, const VYRWCHAR* name, int16_t sql_type, uint32_t char_size,
                            uint32_t size, int16_t digits, int16_t nullable, DB_COLUMN_DEF* out,
                            int32_t* buffer_length, int16_t* c_type);
// Whether result column n (1-based) holds geometry (its SQL type is SQL_BINARY or
// GEOMETRY), and its nullability.
int db_verify_spatial_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                          int32_t* is_spatial, int32_t* nullable);
int S_is_spatial_udt_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                         int32_t* is_spatial, int32_t* nullable);
// Describes a prepared statement; the three arrays are malloc'ed for the caller; with a
// stream also its storage kinds, shape column and own layer. A failure frees the
// statement.
int db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                       DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types);
int db_describe_sql_stmt(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                         int32_t** buffer_lengths, int32_t** c_types);
// The caller's parameters bound for this execute (BLOBs as SQL_BINARY, dates as
// timestamps of SQL type 9).
int db_stream_set_parameter_values(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first);
int db_stream_execute_sql(DB_STREAM* stream);

}  // namespace vyr::altibase
