// DB2's answers to the common describe cache: the server's column records of a table
// with their buffers, a text described by DB2, the pseudo columns, the Spatial Extender's
// shape-attribute functions in a select list, and whether a cached description of a
// one-table query serves another where text.
#pragma once

#include <string>
#include <vector>

#include "connection/db2_instance.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"

namespace vyr::db2 {

// The server's column records (-1 when the server keeps none: the DBMS's describe answers).
int db_desc_get_table_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out);
// The function's index (0 VyrNumPoints .. 12 VyrAnnotation) when the select item calls one
// of the Spatial Extender's shape-attribute functions (any case, arguments following), else -1.
int db_desc_is_shape_function(const VYRWCHAR* item);
// The definition of such an item; -1 when it is none.
int db_desc_shape_function_column(const VYRWCHAR* item, vyr::common::DescColumn* out);
// 1 when a cached description fits the query's where text, 0 when it does not.
int db_desc_entry_matches_query(DB_INSTANCE* inst, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry);
// The row-id pseudo column "QO_ROW_ID" of a select list as the registered row-id column of
// the first of the query's tables that is a layer, written "owner.table.column alias ";
// any other item leaves `out` empty. -144 when no table of the query is a layer.
int db_desc_expand_rowid_pseudo_column(DB_INSTANCE* inst, const DESC_QUERY* query, const VYRWCHAR* item,
                                       std::u16string* out);
// The registered row-id column among the integer columns of a described join: its
// row-id kind and the entry's row-id column; -1 when the select list and the entry do not
// line up, or the lookups' error.
int db_desc_mark_join_rowid(DB_INSTANCE* inst, const DESC_QUERY* query, DESC_CACHE_ENTRY* entry);
// "QO_ROW_ID" or VYR_STATE_ID as the describe cache keeps it; 1 for any other name.
int db_desc_pseudo_column(DB_INSTANCE* inst, const VYRWCHAR* name, vyr::common::DescColumn* out);

}  // namespace vyr::db2
