// The grid-index search of binary storage is the execution's road for a binary layer with
// a filter envelope; until it is built here that road answers -1008.
#include "stream/mss_layer_query.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_stream_grid_search(DB_STREAM*) { return QO_OPERATION_NOT_AVAILABLE; }

}  // namespace vyr::sqlserver
