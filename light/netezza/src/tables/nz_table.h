// The table catalogue and the table DDL of the Netezza build.
#pragma once

#include <initializer_list>
#include <string>

#include "connection/nz_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::netezza {

// A statement of the table DDL, in the connection's current transaction mode.
int db_run_ddl(DB_INSTANCE* inst, const std::u16string& sql);
// The rows of INZA.GEOMETRY_COLUMNS of a table (default owner the current user): all go.
int S_table_delete_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* table);
// The rows of a renamed table take its new name; their schema stays.
int S_table_update_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name);

}  // namespace vyr::netezza

namespace vyr::netezza {

// Bytes a row of the description takes before its geometry column.
int32_t S_table_estimate_row_width(const DB_TABLE_METADATA& m);
// The type clause of a column other than geometry; -53 for a kind with none.
int S_make_dbms_column_type(const DB_COLUMN_METADATA& c, std::u16string* out);

}  // namespace vyr::netezza

namespace vyr::netezza {

// The shape-type flags of column `position` of the record from one sampled value.
int S_table_get_spatial_col_eflags(DB_INSTANCE* inst, int32_t position, DB_TABLE_METADATA* metadata);
// Steps of the table description: view or table, the columns, defaults, primary key.
int S_table_check_is_view(DB_INSTANCE* inst, DB_TABLE_METADATA* m);
int S_table_describe_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m);
int S_table_describe_extended_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m);
int S_table_describe_primary_key(DB_INSTANCE* inst, DB_TABLE_METADATA* m);

}  // namespace vyr::netezza
