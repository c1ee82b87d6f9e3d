// The session trace's tables made at open, in the user's schema of the current database.
#pragma once

struct DB_INSTANCE;

namespace vyr::db2 {

// Makes VYR_TRACE_SESSION and VYR_SQL_TRACE (an earlier run's rows of this connection id
// deleted, a table of an older layout made again) and starts the statistics in mode 1 or
// 2. A table that can be neither made nor emptied is logged and leaves the instance
// without statistics: still 0. -12, or the clock's failure.
int db_session_trace_init(DB_INSTANCE* inst, int mode);

}  // namespace vyr::db2
