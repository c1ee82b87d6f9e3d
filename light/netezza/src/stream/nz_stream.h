// The query road of the Netezza build: row arrays fetched in blocks and the decoding of
// the shape column in either storage form of the DBMS's spatial package.
#pragma once

#include "connection/nz_instance.h"

// Storage kind of a Netezza ST_GEOMETRY column.
#define NZ_STORAGE_ST_GEOMETRY 9

namespace vyr::netezza {

// Lays every result column, the shape column included, column-wise into the attribute
// buffer for as many rows as fit (at most the stream's rows per fetch) and binds it.
// 0, -12, -66 for a row wider than the buffer, or the stream failure path of a bind.
int db_init_attr_array(DB_STREAM* stream);
// The next block of rows: 0, -4 after the last row, or the stream failure path.
int db_array_fetch_attrs(DB_STREAM* stream);
// The shape column of the current row of the block into the caller's shape.
int db_copy_feature_row(DB_STREAM* stream);
// The maker's package: its compressed shape copied as it is.
int S_copy_feature_row_new(DB_STREAM* stream);
// Another package: a 40-byte header, then WKB parsed and compressed.
int S_copy_feature_row_old(DB_STREAM* stream);
int S_comp_feature_from_wkb(DB_STREAM* stream, const uint8_t* wkb, int32_t length, QO_LAYER* layer,
                            COMPRESSED_FEATURE* shape);
// Where the value of column i lies in the current row of the block, and its length.
uint8_t* db_row_value(DB_STREAM* stream, int i);
SQLLEN db_row_length(DB_STREAM* stream, int i);

}  // namespace vyr::netezza

namespace vyr::netezza {

// ---- types and description -----------------------------------------------------------
int map_sql_to_c_type(DB_INSTANCE* inst, int16_t sql_type, int16_t* c_type);
int db_map_dbms_to_vyr_type(DB_INSTANCE* inst, const VYRWCHAR* name, int16_t sql_type, SQLULEN size,
                            int16_t digits, int16_t nullable, DB_COLUMN_DEF* out, int32_t* buffer_length,
                            int16_t* c_type);
// Whether result column n (1-based) is the DBMS's geometry, and its nullability.
int db_verify_spatial_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                          int32_t* is_spatial, int32_t* nullable);
int db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                       DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types);

// ---- the SQL stream --------------------------------------------------------------------
// Prepares on the instance's connection in operation modes 1 and 2, on the stream's own
// otherwise.
int db_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql);
int db_stream_set_parameter_values(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first);
int db_stream_execute_sql(DB_STREAM* stream);
int db_fetch_attr_row(DB_STREAM* stream, void** values, int16_t* indicators);
// A search shape's WKB as the text of ST_WKTTOSQL: a point, a line string or a polygon
// of one ring; -83 for any other shape, -80 when the text does not fit `capacity`.
int db_wkb_to_wkt(const uint8_t* wkb, int32_t length, char* out, size_t capacity);

}  // namespace vyr::netezza
