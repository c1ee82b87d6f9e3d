// The automatic log file of an Informix layer query: the query's SELECT reads each row's
// id (its registration's row-id column, added to the select list where the client names
// it not), so the id of every row a fetch hands out, the filters passed, goes into a log
// file of the layer's table keyed by that column or by the layer (whose rows that column
// keys on Informix).
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// The log file of `log_descriptor` attached to the stream's layer query (kept when it is
// attached already): -24 for a log file of another table or layer, -38 for one keyed by
// a column other than the row-id column; the log file's look-up failure. Nothing stays
// attached on a failure.
int db_layer_query_open_log(DB_STREAM* stream, int32_t log_descriptor);

// A fetched row's id into the attached log file (nothing without one, or for id 0).
int db_layer_query_log_row(DB_STREAM* stream, int64_t row_id);

}  // namespace vyr::informix
