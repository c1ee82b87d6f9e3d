// What the SQL stream frame offers the stream's layer query: the set-up's statement
// prepared with the record the execution completes and binds, and the completion run
// again at the next execution (new spatial constraints).
#pragma once

#include <memory>

#include "connection/db2_instance.h"
#include "stream/db2_layer_query.h"

namespace vyr::db2 {

// The query's statement of the set-up prepared; the stream keeps the record.
int db_stream_prepare_layer(DB_STREAM* stream, std::unique_ptr<Db2LayerQuery> query);
void db_stream_layer_query_reset(DB_STREAM* stream);
// A layer query executed in a state other than the one it was written for: its derived
// tables written again for `select` and its statement prepared anew.
int db_stream_layer_query_follow(DB_STREAM* stream, const DB_STATE_SELECT* select);

}  // namespace vyr::db2
