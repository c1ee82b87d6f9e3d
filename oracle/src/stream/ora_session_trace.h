// The session trace of a connection: a row of counters per trace interval in
// WENDAL_TRACE_SESSION and, while an interval is open, a row per traced statement in
// WENDAL_SQL_TRACE, both in the connected user's schema.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "statement/ora_trace_record.h"

namespace vyr::ora {

// Makes both tables (or empties them when they exist) and starts the trace in state
// `level`. A table that cannot be made or emptied is logged and leaves tracing off: 0.
// -12 without memory; a failed clock read is returned.
int32_t db_session_trace_init(DB_INSTANCE* inst, int32_t level);
// Opens an interval (the switch-on statement).
void db_session_trace_start(DB_INSTANCE* inst);
// One WENDAL_TRACE_SESSION row, committed; -51 with the DBMS error kept.
int32_t db_session_trace_write(DB_INSTANCE* inst);
// The switch-on and switch-off pseudo statements, anywhere in the text, while the
// connection traces: the text becomes "SELECT 1 FROM DUAL". Other texts are left alone.
int32_t db_session_trace_command(DB_INSTANCE* inst, std::u16string* sql);
// One WENDAL_SQL_TRACE row, left for the connection's next commit; -51 with the DBMS
// error kept.
int32_t db_session_trace_sql(DB_INSTANCE* inst);
// At close, before the last row: the cursor caches' figures into the record (layers and
// statements of the spatial cache, statements of all four caches, room left in the
// cursor budget).
void db_instance_close_stats(DB_INSTANCE* inst);
// The last row at close (a failure is logged), then the record is freed.
void db_session_trace_end(DB_INSTANCE* inst);
void db_session_trace_free(DB_INSTANCE* inst);

}  // namespace vyr::ora
