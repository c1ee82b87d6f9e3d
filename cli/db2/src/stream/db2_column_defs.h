// The definitions of named columns of a table on DB2: the server's column records when it
// keeps them, else "SELECT <columns> FROM <table>" described; and the checks that tell a
// stream whether a column is its spatial, its registered row-id or its raster column.
#pragma once

#include <cstdint>

#include "connection/db2_instance.h"
#include "vyr/cli/stream/query_info.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// The named columns described through DB2; with a stream, its buffers take the describe's
// and its layer the spatial column. -38, -37, -25, -51 (the extended error set).
int db_table_get_column_defs_from_dbms(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                       const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                                       DB_COLUMN_DEF** definitions, QO_LAYER*** layers);
// 1 when the name (bare, table.column or owner.table.column) is the stream's spatial column.
int db_is_spatial_column(DB_STREAM* stream, const VYRWCHAR* name);
// 1 when the column is the row-id column of the stream's registered table.
int db_stream_is_rowid_column(DB_STREAM* stream, const DB_COLUMN_DEF* column);
// 1 when the name is the stream's raster column.
int db_stream_is_raster_column(DB_STREAM* stream, const VYRWCHAR* name);
// The stream's entry of the describe cache for a layer query's tables and columns: 0 with
// the entry set (the native XML columns' buffers made binary documents of 60,000 bytes);
// -1 when a table is not registered (a join's keyset table excepted); the cache's error.
int db_stream_describe_query_tables(DB_STREAM* stream, const vyr::cli::QueryInfo& query);

}  // namespace vyr::db2
