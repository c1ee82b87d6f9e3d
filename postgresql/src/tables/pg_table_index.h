// Ordinary (non-spatial) indexes of user tables and of the engine's per-table tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "vyr/backend/tables.h"
#include "vyr/common/index_descriptions.h"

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
using vyr::common::db_free_index_descriptions;
// Key columns of an index definition (pg_get_indexdef): double quotes and blanks
// removed, each cut to 31 characters; -51 when the key list is not closed.
int db_index_definition_keys(const std::u16string& definition, std::vector<std::u16string>* keys);

// Copies the indexes of source onto target (an adds or history table: kind 1 or 3
// names the copies after the table kind), each as a plain index with the keyword's
// storage. Indexes named in skip are left out; a unique index must be allowed by
// allow_unique or named in unique_ok, else -195. An existing name is reported and
// passed over.
int db_registered_table_duplicate_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                                          const VYRWCHAR* const* skip, int32_t skip_count, int32_t allow_unique,
                                          const VYRWCHAR* const* unique_ok, int32_t unique_ok_count,
                                          const VYRWCHAR* keyword, int32_t kind);
// Marks entries whose column alone carries a unique index.
int db_table_get_unique_key_columns(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    DB_COLUMN_METADATA* entries, int32_t count);
// Unique indexes of a table (conflict-table indexes left out); free with
// db_free_unique_indexes.
int db_table_list_unique_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count,
                                 DB_UNIQUE_INDEX_INFO** out);
// Re-creates unique indexes on a table; the history column is added with with_to_date
// and left out without it.
int db_table_create_unique_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                   const DB_UNIQUE_INDEX_INFO* indexes, int32_t with_to_date);
void db_free_unique_indexes(int32_t count, DB_UNIQUE_INDEX_INFO* list);
// Storage text of a registration's row-id index: its keyword's B_INDEX_ROWID without
// "USING INDEX", "" without a keyword or text. -87 for a keyword DBTUNE lacks, -66 for
// a text outside the storage grammar.
int db_rowid_index_storage(DB_INSTANCE* inst, const DB_REGINFO* registration, std::string* clause);

}  // namespace vyr::pg
