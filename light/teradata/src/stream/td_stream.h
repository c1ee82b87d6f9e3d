// The query road of the Teradata build: the stream record, the described result
// columns, the row buffers and the geometry decoding, the SQL stream itself.
#pragma once

#include "connection/td_instance.h"
#include "vyr/light/light_stream_sql.h"

// Client column types of the light family's described columns.
#define TD_LONG_PIECE 60000
// Storage kind of a Teradata ST_Geometry column.
#define TD_STORAGE_ST_GEOMETRY 10
// Layer id of a layer record a stream made for itself.
#define TD_STREAM_OWN_LAYER_ID LIGHT_STREAM_OWN_LAYER_ID

namespace vyr::teradata {

// ---- the stream record (the light family's) ----------------------------------------------
using vyr::light::db_stream_fail;
using vyr::light::db_stream_fetch_rows;
using vyr::light::db_stream_get_user;
using vyr::light::db_stream_owns_layer;
using vyr::light::db_stream_release_sql;

// ---- types and description ------------------------------------------------------------
int map_sql_to_c_type(int16_t sql_type, int16_t* c_type);
// The client column definition, fetch buffer length and C type of one result column.
int db_map_dbms_to_vyr_type(DB_INSTANCE* inst, const VYRWCHAR* name, int16_t sql_type, SQLULEN char_size,
                            SQLULEN size, int16_t digits, int16_t nullable, DB_COLUMN_DEF* out,
                            int32_t* buffer_length, int16_t* c_type);
// Describes the stream's prepared statement: the three arrays are malloc'ed for the
// caller; with a stream also its storage kinds, shape column and own layer.
// `holder` keeps the statement, which a failure frees.
int db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                       DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types);
// Whether result column n (1-based) is the DBMS's geometry, and its nullability.
int db_verify_spatial_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                          int32_t* is_spatial, int32_t* nullable);
int S_is_spatial_udt_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                         int32_t* is_spatial, int32_t* nullable);
// The worker of DB_table_get_column_defs.
int db_table_get_column_defs_from_dbms(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                       const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                                       DB_COLUMN_DEF** definitions, QO_LAYER*** layers);
// Prepares and describes an SQL text without a stream; the arrays are malloc'ed for the
// caller, the C types widened to 32 bits.
int db_describe_sql_stmt(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                         int32_t** buffer_lengths, int32_t** c_types);
using vyr::light::db_trim_trailing_blanks;
// 1 when the column (free text) is the stream's spatial column.
int db_is_spatial_column(DB_STREAM* stream, const VYRWCHAR* column);

// ---- row buffers and geometry decoding ------------------------------------------------
int db_init_attr_array(DB_STREAM* stream);
int db_array_fetch_attrs(DB_STREAM* stream);
int db_copy_feature_row(DB_STREAM* stream);
int S_comp_feature_from_wkt(DB_STREAM* stream, const char* text, QO_LAYER* layer, COMPRESSED_FEATURE* shape);
int db_free_attribute_buffers(DB_STREAM* stream);
using vyr::light::db_release_array_buffers;

// ---- the SQL stream --------------------------------------------------------------------
int db_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql);
int db_stream_set_parameter_values(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first);
int db_stream_execute_sql(DB_STREAM* stream);

// ---- row editing -----------------------------------------------------------------------
// Binds every edit column to the statement (a shape as text and SRID); once per stream.
int S_bind_insert_table(DB_STREAM* stream);
// One row's values into the bound buffers; a shape becomes its well-known text.
int S_copy_row_data(DB_STREAM* stream, const int16_t* indicators, void* const* values);
// The shape's well-known text into buffer: -203 when it does not fit, -29 for values the
// DBMS release cannot store (measures; Z before release 15).
int S_feature_to_wkt(DB_STREAM* stream, COMPRESSED_FEATURE* shape, KxCoordRef* coordref, char* buffer,
                     int64_t capacity);
// Geometry type code and coordinate dimension of a column from the geometry-columns
// catalogue: 0 and 4 when it is not listed.
int S_get_info_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* geometry_type, int32_t* dimension);

}  // namespace vyr::teradata
