// Ordinary indexes of user tables on SQL Server: created from a column list or from
// index descriptions with a DBTUNE keyword's storage, dropped, listed, and the table
// an index name belongs to. Names go into DDL split, checked and in brackets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::sqlserver {

// The table's indexes in index order, key columns in key order (included columns are
// no keys); clustered, when given, gets 1 for the clustered index and 0 for the others.
// The caller frees the list with db_free_index_descriptions.
int db_table_get_index_list(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** out,
                            std::vector<int32_t>* clustered);
void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* list);
// A ready column list ("a, b") as bracketed identifiers joined by commas; -322 for an
// item that is no identifier.
int db_index_column_list(DB_INSTANCE* inst, const std::u16string& columns, std::u16string* out);
// Name and key columns of the table's primary key; an empty name and no columns when it
// has none.
int db_table_get_primary_key_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* key,
                                     std::vector<std::u16string>* columns);
// Drops every index with the column among its columns (keys and included ones), XML
// indexes included; an index already gone with an earlier one is passed over.
int db_drop_indexes_on_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);

}  // namespace vyr::sqlserver
