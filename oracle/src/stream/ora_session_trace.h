// The session trace of a connection: a row of counters per trace interval in
// WENDAL_TRACE_SESSION and, while an interval is open, a row per traced statement in
// WENDAL_SQL_TRACE, both in the connected user's schema.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"

namespace vyr::ora {

class OraCursor;

#define ORA_TRACE_TAG_LEN 32
#define ORA_TRACE_SQL_LEN 4000

// Advanced by the statement layer and the cursor caches; summed into the totals at
// every interval.
struct OraTraceCounters {
  int32_t selects = 0, inserts = 0, updates = 0, deletes = 0, parse = 0, execute = 0, fetch = 0,
          rows_fetched = 0, commits = 0, describes = 0, desc_hits = 0, desc_misses = 0, spatial_selects = 0,
          sp_hits = 0, sp_misses = 0;
  void add_to(OraTraceCounters* total) const;
};

struct OraSessionTrace {
  int32_t state = 0;             // 0 suspended (writing its own rows), 1 counters only, 2 interval open
  int32_t row_number = 1;        // the next session_id
  int32_t interval_id = 0;       // user_id of both tables
  int32_t statement_number = 1;  // the next sql_id
  std::u16string tag;            // after ON; empty when none
  std::string sql_text;          // captured for the next SQL row, secrets redacted
  int32_t statement_kind = 0;
  OraTraceCounters interval, total;
  // Figures taken as they stand when a row is written.
  int32_t desc_tables = 0, desc_columns = 0, desc_bytes = 0, sp_layers = 0, sp_cursors = 0, sp_bytes = 0,
          cursors_allocated = 0, cursors_free = 0, held_cursors = 0;
  int64_t start_time = 0;  // DBMS time when tracing began
  int32_t elapsed = 0;
  // The two INSERTs, kept prepared between rows while the cursor budget allows.
  std::unique_ptr<OraCursor> session_insert, sql_insert;
  ~OraSessionTrace();
};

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
// The statement the next SQL row writes, kept as narrow text with what follows
// IDENTIFIED BY redacted, cut to ORA_TRACE_SQL_LEN.
void db_session_trace_capture(DB_INSTANCE* inst, std::u16string_view sql, int32_t kind);
// One WENDAL_SQL_TRACE row, left for the connection's next commit; -51 with the DBMS
// error kept.
int32_t db_session_trace_sql(DB_INSTANCE* inst);
// The last row at close (a failure is logged), then the record is freed.
void db_session_trace_end(DB_INSTANCE* inst);
void db_session_trace_free(DB_INSTANCE* inst);

}  // namespace vyr::ora
