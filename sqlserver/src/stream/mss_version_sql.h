// The derived tables that stand in a query's FROM clause for one versioned table: the
// rows a state sees (filter kinds 2 and 4), the rows that differ in a given way between
// two states (kinds 6 to 15) and no rows at all (kind 17). Generators only append text.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "stream/mss_sql_text.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/sql_string.h"

namespace vyr::sqlserver {

// The text for query table `table_index` of the state select. With `acc` it is appended
// there; otherwise buffer_size 2147483647 writes into the caller's *text unchecked, a
// size above 0 into the caller's buffer of that many characters (-250 when full), and 0
// or less into a new growing text whose pointer *text receives, after a failure too.
// *lineage_uses gets 2 for every place the state's lineage text stands. -66 for a kind
// without a generator.
int db_state_select_generate_sql(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select,
                                 const VYRWCHAR* table, int32_t table_index, int64_t buffer_size,
                                 bool state_column, SQL_STRING* acc, VYRWCHAR** text, int64_t* lineage_uses);

// The versioned read of query table `table_index` (the state's rows of `table` under the
// entry's alias) as a text of its own, for the layer queries and the envelopes.
int db_versioned_table_sql(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select, const VYRWCHAR* table,
                           int32_t table_index, std::u16string* out);

// The columns of a table entry under an alias. Base rows (an alias beginning with "b")
// carry `state_text` in place of VYR_STATE_ID; `expression_column`, when it names a
// column, is written "alias.column + 0 column".
int db_select_list_write(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT_TABLE* entry,
                         const char16_t* alias, const SqlPiece& state_text, const VYRWCHAR* expression_column,
                         bool state_column, SQL_STRING* s);

}  // namespace vyr::sqlserver
