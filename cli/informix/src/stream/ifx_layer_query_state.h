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
bool db_layer_query_reads_state(const DB_STATE_SELECT* select, const DB_QUERYINFO& query, int32_t index);

// Writes the derived tables of the query's versioned tables into the layer query's spec,
// takes over the log file and keyset that restrict a versioned table (they go inside its
// derived table) and rewrites the client's qualifiers of a versioned table to its alias.
// -66 for a marker whose value is unknown or an alias that is not a plain name; the
// generator's failure otherwise.
int db_layer_query_state_tables(DB_STREAM* stream, const DB_QUERYINFO& query, const DB_STATE_SELECT& select,
                                LayerQuery* lq);

// The lineage values the stream's layer query binds, into the execution's marker values.
void db_layer_query_lineage_values(const DB_STREAM* stream, MarkerValues* values);

}  // namespace vyr::informix
