// A DB2 stream's record: its life (vyr/cli/stream/stream_life.h with DB2's part of it),
// the statement parameters the server hands to it and the stream's copy of a layer
// query's description.
#pragma once

#include "connection/db2_instance.h"
#include "vyr/backend/stream_query.h"

namespace vyr::db2 {

// The stream's copy of the client's description of a layer query: its tables, columns,
// clauses and joins, and the keyset it names. -259 without a description, -442 for a
// keyset while the connection has no keyset table, -12. A failed copy keeps the old one.
int db_stream_copy_query_info(DB_STREAM* stream, const DB_QUERYINFO* query);

// The describe results the stream keeps (buffer lengths, buffer types, spatial kinds).
void db_stream_free_describe(DB_STREAM* stream);

}  // namespace vyr::db2
