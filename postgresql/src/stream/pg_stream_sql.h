// A client's SQL text on a stream: DB_stream_prepare_sql and DB_stream_execute_query for
// plain statements (no layer query, spatial filter or log file).
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"

namespace vyr::pg {

// Rows changed by the stream's last executed statement (0 for a query).
int64_t db_stream_rows_affected(const DB_STREAM* stream);

// Runs a statement without result columns now (outside a transaction block when the
// server asks and no user transaction is open); readies a query for its first fetch.
int db_execute_sql(DB_STREAM* stream);

}  // namespace vyr::pg
