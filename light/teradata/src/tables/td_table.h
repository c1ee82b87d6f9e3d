// The table catalogue and the table DDL of the Teradata build.
#pragma once

#include <string>
#include <vector>

#include "connection/td_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::teradata {

// The columns of "SELECT * FROM table", described without executing.
int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns);
// Frees a list of DB_table_describe_indexes.
void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* indexes);
// "OWNER_TABLE_COLUMN_<n>_SIDX", the table part cut to 32 characters in a long name.
void S_make_noreg_native_sidx_name(const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                                   std::u16string* name);

// Shape-type flags of a column from one sampled row: 1 when it holds no geometry.
int db_table_get_spatial_col_eflags(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* flags);

// The geometry catalogue's rows of these shape columns, removed through the DBMS's own
// procedure.
int S_table_delete_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                   const std::vector<std::u16string>& columns);
// The columns of the record's owner.table into its column array (the caller frees it).
int S_table_describe_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* metadata);

// 0 when the layer's table has a native spatial column of the layer's column name
// (*found a shared marker), -20 when not, -83 without a layer.
int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, int32_t unused, QO_LAYER** found, const QO_LAYER* layer);

}  // namespace vyr::teradata
