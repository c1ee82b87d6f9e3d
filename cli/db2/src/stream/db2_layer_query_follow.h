// A layer query set up in one state and executed again after its stream chose another
// (or followed DEFAULT onto another): the derived tables of its versioned tables are
// written again for the state select the execution brings, since their lineage values
// and their form (a state's read, a difference of two) are in the text.
#pragma once

#include <string>

#include "connection/db2_instance.h"
#include "stream/db2_layer_query.h"
#include "vyr/backend/stream_query.h"

namespace vyr::db2 {

// What of a state select the derived tables' texts depend on, as one text ("" for none).
std::u16string db_layer_query_state_key(const DB_STATE_SELECT* select);

// The query's derived tables written again when `select` is not the one they were written
// for (*rewritten then true): 0, or the generator's failure with the query unchanged.
int db_layer_query_follow_state(DB_STREAM* stream, const DB_STATE_SELECT* select, Db2LayerQuery* q,
                                bool* rewritten);

}  // namespace vyr::db2
