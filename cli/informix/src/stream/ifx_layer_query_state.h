// A layer query over a state's rows: each versioned table of the query is read through
// the derived table of its state select, under its alias, with the markers that derived
// table wrote recorded in its text's order.
#pragma once

#include "stream/ifx_layer_query.h"
#include "stream/ifx_query_sql.h"
#include "vyr/backend/stream_query.h"

namespace vyr::informix {

// Whether table `index` of the query is read through a state's derived table: a state
// select of a filter kind, an entry with a registration, and no query of kind 17 (the
// tables themselves).
bool db_layer_query_reads_state(const DB_STATE_SELECT* select, int32_t table_count, int32_t query_kind,
                                int32_t index);

// What the layer query keeps of the client's description and the state select, then the
// derived tables where a table of it reads a state (db_layer_query_state_tables).
int db_layer_query_take_state(DB_STREAM* stream, const DB_QUERYINFO& query, const DB_STATE_SELECT* select,
                              LayerQuery* lq);

// The layer query's statement as its init prepares it: select list, FROM list, WHERE
// clause and the client's trailing text.
int db_layer_query_base_text(const LayerQuery& lq, QueryText* out);

// A layer query executed again after its stream chose another state (or followed DEFAULT
// onto another): its derived tables written again for `select`, for the execution to
// prepare. Nothing for a null select or the one the texts were written for; on a failure the
// query stays as it was.
int db_layer_query_follow_state(DB_STREAM* stream, const DB_STATE_SELECT* select);

// Writes the derived tables of the query's versioned tables into the layer query's spec,
// takes over the log file and keyset that restrict a versioned table (they go inside its
// derived table) and rewrites the client's qualifiers of a versioned table to its alias.
// -66 for a marker whose value is unknown, an alias that is not a plain name or a filter
// kind that writes no derived table (3, 5, 16); the
// generator's failure otherwise.
int db_layer_query_state_tables(DB_STREAM* stream, int32_t table_count, int32_t query_kind,
                                const DB_STATE_SELECT& select, LayerQuery* lq);

// The lineage values the stream's layer query binds, into the execution's marker values.
void db_layer_query_lineage_values(const DB_STREAM* stream, MarkerValues* values);

}  // namespace vyr::informix
