// Ordinary (non-spatial) indexes of user tables and of the engine's per-table tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pg_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::pg {

// Creates one index. columns: a comma-separated list of column names, each optionally
// followed by ASC or DESC; index: only the part after its last dot is used. The USING
// method must be a plain name, WITH/TABLESPACE keep to the storage-clause grammar and
// the WHERE text must be one expression.
int db_table_create_index_by_config_string(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* columns,
                                           int32_t unique, const VYRWCHAR* index, const VYRWCHAR* keyword,
                                           int32_t kind, const VYRWCHAR* using_clause, const VYRWCHAR* with_clause,
                                           const VYRWCHAR* tablespace_clause, const VYRWCHAR* where_clause);
int db_table_get_index_list(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** out);
// key: the text between the definition's first "(" and the next ")".
int db_table_get_index_columns(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, std::u16string* key,
                               int32_t* unique);
void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* list);
// Key columns of an index definition (pg_get_indexdef): double quotes and blanks
// removed, each cut to 31 characters; -51 when the key list is not closed.
int db_index_definition_keys(const std::u16string& definition, std::vector<std::u16string>* keys);

}  // namespace vyr::pg
