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

struct QO_LAYER;

namespace vyr::sqlserver {

// The table of a query that carries the spatial filter: its read joins the layer's grid
// index, searched on `levels` grid levels, and carries the extent columns of
// `extent_mode` (3 id and envelope, 4 envelope, 10 and 11 id and upper corner).
struct MssSpatialFilterInfo {
  const QO_LAYER* layer = nullptr;
  bool join_base = false;  // the candidates join the layer's business table as B_
  int32_t extent_mode = 0;
  int32_t levels = 1;
};

// The text for query table `table_index` of the state select. With `acc` it is appended
// there; otherwise buffer_size 2147483647 writes into the caller's *text unchecked, a
// size above 0 into the caller's buffer of that many characters (-250 when full), and 0
// or less into a new growing text whose pointer *text receives, after a failure too.
// *lineage_uses gets 2 for every place the state's lineage text stands. -66 for a kind
// without a generator. With `spatial` (kinds 2 and 4 only) both branches join the grid
// index; *envelope_markers, when given, gets the envelope markers each join wrote.
int db_state_select_generate_sql(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select,
                                 const VYRWCHAR* table, int32_t table_index, int64_t buffer_size,
                                 bool state_column, SQL_STRING* acc, VYRWCHAR** text, int64_t* lineage_uses,
                                 const MssSpatialFilterInfo* spatial = nullptr, int32_t* envelope_markers = nullptr);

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
