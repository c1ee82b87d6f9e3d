// The session trace's tables, its commands and its session rows (connection/mss_trace.h
// holds the record and what the statement layer counts).
#pragma once

#include <string>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// Makes (or empties) the two trace tables in the admin database and switches the trace on
// at level 1 or 2. A table that cannot be made or emptied is logged and leaves the trace
// off: the answer is still 0 (-12 only when the record cannot be made).
int db_session_trace_init(DB_INSTANCE* inst, int level);
// A version name "VYRSESSIONTRACE ON [tag]" starts a period, "VYRSESSIONTRACE OFF" writes
// it; both become "SELECT 1" for the caller. Other names are left alone.
int db_session_trace_command(DB_INSTANCE* inst, std::u16string* name);
void db_session_trace_start(DB_INSTANCE* inst);
// One row of the session table for the period (or, in state 1, the session) so far.
int db_session_trace_write(DB_INSTANCE* inst);
// The describe cache's figures into the totals.
void db_session_trace_collect(DB_INSTANCE* inst);
// Collect, write (a failure is logged) and free: at close and pooled release.
void db_session_trace_end(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
