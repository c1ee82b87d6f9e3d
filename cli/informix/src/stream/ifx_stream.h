// A stream's statement run on Informix.
#pragma once

#include <string>

#include "connection/ifx_instance.h"
#include "stream/ifx_query_sql.h"

namespace vyr::informix {

// An engine-built text prepared on the stream's statement, kept for its re-preparation;
// a failure read by its state, the statement freed.
int db_stream_prepare_text(DB_STREAM* stream, const std::u16string& sql);

// Runs the stream's prepared statement with the client's values (the stream's
// parameter information) bound to its markers in the text's order; an open result of the
// last execution ends first. -66 for a marker without a value (nothing run); a failure
// read by its state, the statement freed.
int db_stream_execute(DB_STREAM* stream);

// The layer query with the search envelope prepared on the stream's statement, its text
// and markers kept for each execution: the stream's filter envelope (system units of
// its layer's reference) goes as the predicate's shape, the keyset id and the log file's
// data id where the text names them.
int db_stream_prepare_envelope_query(DB_STREAM* stream, const QuerySpec& q, const EnvelopeQuery& e,
                                     int32_t* shape_index, int32_t* rowid_index);

}  // namespace vyr::informix
