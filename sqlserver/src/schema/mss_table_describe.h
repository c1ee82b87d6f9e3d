// A SQL Server table's columns in the client's terms: SQL Server type names mapped to
// client column types, the registered row-id column, the spatial and raster columns of
// registered tables marked; the engine's support-table names; a column's spatial kind.
#pragma once

#include <string_view>

#include "connection/mss_instance.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The client type, size and decimal digits of a column of this SQL Server type (the base
// type's name for a user-defined type); max_length is -1 for the MAX types.
void db_map_dbms_to_vyr_type(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view type_name,
                             bool nullable, int32_t max_length, int32_t precision, int32_t scale, DB_COLUMN_DEF* out);
// The table's columns from the catalogue views; the caller frees *columns. -37 without
// columns, -56 for a column name of 32 or more characters, -162 for a database this
// connection may not use.
int db_table_describe_catalog(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration, int16_t* count,
                              DB_COLUMN_DEF** columns);
// The current row of a catalogue column query (name, type, is_nullable, max_length,
// precision, scale, base type: its first seven columns) mapped; *type is the type name
// described (the base type's for a user-defined type). -56 with the extended error's text
// for a column name of 32 or more characters.
int db_map_catalog_column_row(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, DB_COLUMN_DEF* def, std::u16string* type);
// 1 for the names of the engine's own tables beside the user's: feature, spatial-index,
// adds, deletes and id tables, XML document and index tables, keysets, CAD and log tables.
int db_is_support_table_name(DB_INSTANCE* inst, std::u16string_view table);
// 1 geography, 2 geometry; -38 without such a column, -114 for another type.
int db_column_get_spatial_kind(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                               std::u16string_view column, int32_t* kind);
// The table's columns as the DBMS describes them: client type, size and digits, nullable,
// spatial kind (1 geography, 2 geometry), identity, numeric, read-only for computed columns;
// request flags 4 or 0x10 add the default texts and read-only for columns the user may not
// update. A "##" table is read from tempdb. skip_attribute_column leaves KWX_GEOMATTR_DATA
// out. The caller frees *columns and each default text. -37 without columns, -56 for a
// column name of 32 or more characters.
int db_table_describe_column_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t request_flags,
                                      bool skip_attribute_column, int32_t* count, DB_COLUMN_METADATA** columns,
                                      int32_t* is_view);
// Whether a registration's table exists (-37 when not); a view sets object flag 0x80.
int db_registration_verify_table(DB_INSTANCE* inst, DB_REGINFO* registration);

}  // namespace vyr::sqlserver
