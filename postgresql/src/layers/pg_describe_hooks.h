// PostgreSQL answers behind the common describe cache (see pg_describe_hooks.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "connection/pg_instance.h"
#include "vyr/common/backend.h"

namespace vyr::pg {

// Bind size and type OID of a column of a client type; -53 for an unknown type.
int db_desc_column_param_type(int32_t type, int32_t size, int32_t flags, int32_t* bind_size, int32_t* oid);
// PostgreSQL adds no hidden columns to a select list.
int db_desc_extra_column_count(int32_t* count);
// 1 when a select item calls one of the shape-attribute functions.
int db_desc_is_function_column(const VYRWCHAR* item);
// Definition of a shape-attribute function item; -1 when the item is none.
int db_desc_function_column(const VYRWCHAR* item, vyr::common::DescColumn* out);
// QO_ROW_ID and VYR_STATE_ID as non-nullable integers; other names leave *out alone.
int db_desc_pseudo_column(const VYRWCHAR* item, vyr::common::DescColumn* out);
// The server's registered columns of a table with their bind types; -220 without any.
int db_desc_registered_columns(DB_INSTANCE* inst, const VYRWCHAR* table,
                               std::vector<vyr::common::DescColumn>* out);
// Result columns of a SELECT text, prepared but not run (arrays malloc'd for the caller).
int db_query_describe(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** defs,
                      int32_t** sizes, int64_t** oids);
// 1 when the table has an XML column of that name (any, without a name); 0 otherwise,
// also when the table cannot be described.
int db_table_has_xml_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
int db_desc_describe_select(DB_INSTANCE* inst, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out);
// Marks the row-id column of a select list the DBMS described: an integer item that is
// the registered row-id column of one of the entry's tables.
int db_desc_find_row_id_column(DB_INSTANCE* inst, DESC_CACHE_ENTRY* entry);

}  // namespace vyr::pg
