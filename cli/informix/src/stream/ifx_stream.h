// A stream's statement run on Informix.
#pragma once

#include "connection/ifx_instance.h"

namespace vyr::informix {

// Runs the stream's prepared statement with the client's values (the stream's
// parameter information) bound to its markers in the text's order; an open result of the
// last execution ends first. -66 for a marker without a value (nothing run); a failure
// read by its state, the statement freed.
int db_stream_execute(DB_STREAM* stream);

}  // namespace vyr::informix
