// Client column definitions of a table's columns, the stream's tests of a column
// reference, whether a table's database may be used here, and the buffered insert's
// parameter layout built from those definitions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "connection/mss_stream.h"
#include "vyr/cli/stream/describe_columns.h"
#include "vyr/cli/stream/column_defs.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// Row-id kind flags of a registration and of the server's column records.
using vyr::cli::kColLayer;
using vyr::cli::kColNullable;
using vyr::cli::kColRaster;
using vyr::cli::kColRowid;
using vyr::cli::kColRowidByEngine;
using vyr::cli::kRegArchiving;
using vyr::cli::kRegLayer;
using vyr::cli::kRegRaster;
using vyr::cli::kRegRowid64;
using vyr::cli::kRegRowidByEngine;
using vyr::cli::kRegRowidEngine;
using vyr::cli::kRegVersioned;
using vyr::cli::kRegXmlBinary;

// The keyset table's columns and the row-id kinds (vyr/cli/stream/column_defs.h), and
// SQL Server's names, describe and name rules for the shared column definitions.
using vyr::cli::db_keyset_columns;
using vyr::cli::db_rowid_kind;
const vyr::cli::ColumnDefsPolicy& db_column_defs_policy();

// The describer: "SELECT <columns> FROM <table>" prepared on the primary connection; the
// number of described columns goes to `described` when given.
int db_table_describe_columns(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                              const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                              DB_COLUMN_DEF** definitions, QO_LAYER*** layers, int16_t* described = nullptr);
// 1 when tables of the database (the table name's, else the one given) may be used from
// this connection, else 0.
int db_database_is_usable(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database);
using vyr::cli::db_column_is_bigint;
// 1 when the reference names the stream's spatial column: a bare column, or one whose
// table part is the stream's table.
int db_stream_is_spatial_column(DB_STREAM* stream, const VYRWCHAR* reference);
// The (client type, size) pairs of a buffered insert of these columns and the extra ones
// after them; the caller frees *pairs.
int db_stream_insert_param_types(DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* registration,
                                 int32_t extra_id, int16_t count, const VYRWCHAR* const* columns,
                                 int16_t* out_count, int32_t** pairs);
// Where "<qualifier>." first stands in the text, under the database's case rule.
std::optional<size_t> db_sql_find_qualifier(const DB_INSTANCE* inst, std::u16string_view qualifier,
                                            std::u16string_view sql);

// The stream's layer for a query over these tables: the first of them that is a layer
// (the connected user's when unqualified); -38 when none is.
int db_stream_set_query_layer(DB_STREAM* stream, int32_t count, const VYRWCHAR* const* tables);

}  // namespace vyr::sqlserver
