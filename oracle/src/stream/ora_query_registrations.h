// The stream side of the connection's describe cache: the registrations of a query's
// tables looked up for its cached description, and the privilege check of those tables
// while proxy sessions are in use.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/desc_cache.h"

namespace vyr::ora {

// The stream's describe-cache entry for the query: 0 with it kept in the stream's
// common state; -1 when the cache cannot serve (no cache, no registration hook, a table
// neither registered nor, in a join, a keyset table); else the cache's code, the
// instance's DBMS error copied into the stream. A 0 or -1 counts a hit or a miss of the
// cache in the session trace.
int32_t db_query_lookup_registrations(DB_STREAM* stream, const DB_QUERYINFO* query, int32_t options);

// Only while the connection has used a proxy session: every table of the query owned by
// another user than the current one must grant the current user a privilege on it
// (-25 when none, or the lookup's failure).
int32_t db_query_check_table_access(DB_INSTANCE* inst, DB_STREAM* stream, const DESC_QUERY* query);

}  // namespace vyr::ora
