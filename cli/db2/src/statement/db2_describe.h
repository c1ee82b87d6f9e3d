// The result columns of a statement prepared on DB2: each described column as the
// client's definition, its fetch buffer and CLI buffer type, the Spatial Extender's
// geometry columns found among the binary ones by their type name (column attribute
// 1252), an SQL text described for the describe cache, the two pseudo columns, and the
// DBMS's names of its SQL types (one cache for the process).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/db2_instance.h"
#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

struct Db2Described {
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<int32_t> lengths;  // fetch buffer bytes
  std::vector<int16_t> types;    // CLI buffer types
  std::vector<int16_t> sql_types;  // the columns' SQL types as DB2 described them
};

// The statement's column kinds for a layer: 1 a geometry (nullable told), 2 an INTEGER, 0
// another; -51 for a driver failure (the extended error set).
int db_verify_spatial_col(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement, int16_t column, int32_t* kind,
                          int32_t* nullable);
// The layer's shape flags of a geometry column's type; -51 for a driver failure.
int db_get_spatial_col_eflags(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement, int16_t column, int32_t* flags);

// Describes the statement prepared on the cursor's raw calls. -112 without result columns,
// -56 for a column name of 32 characters or more, -51 for a driver failure (the stream's
// extended error when a stream is given, else the instance's), or a geometry step's
// error. With a stream: its spatial kinds per column, the first geometry as its shape
// column and a layer record of its own when it has none.
int db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor* statement, Db2Described* out);

// A text prepared on the primary connection and described: -37 for a missing table, -38
// for a missing column, -51 otherwise (the extended error set). Only a text that prepares
// as one statement with result columns is described.
int db_describe_sql_text(DB_INSTANCE* inst, std::u16string_view sql, std::vector<vyr::common::DescColumn>* out);

// The definition of "QO_ROW_ID" or VYR_STATE_ID; false (nothing written) for any other name.
bool db_describe_pseudo_column(DB_INSTANCE* inst, const VYRWCHAR* name, DB_COLUMN_DEF* def, int32_t* length,
                               int16_t* type);

// The DBMS's name of an SQL type (from the process's cache, filled once per type through
// the driver's type information with the fall-backs of each type): 0 with the name (empty
// when the driver knows none), or -51 for a type the engine does not ask for.
int db_get_data_type(DB_INSTANCE* inst, int32_t sql_type, std::u16string* name);
// One lookup: 0 with the name, 100 when the driver does not know the type, -51.
int get_a_data_type(DB_INSTANCE* inst, int32_t sql_type, std::u16string* name);
// Empties the cache (the process's first use starts so).
void db_data_type_cache_clear();

}  // namespace vyr::db2
