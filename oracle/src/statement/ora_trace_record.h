// The session trace's record as the statement layer sees it: the counters it advances,
// the text it captures at prepare and the writer of the SQL row it calls before each
// execution. The tables and the rows are the stream folder's (stream/ora_session_trace.h).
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
  int32_t last_kind = 0;         // the statement type executed last
  OraTraceCounters interval, total;
  // Figures taken as they stand when a row is written.
  int32_t desc_tables = 0, desc_columns = 0, desc_bytes = 0, sp_layers = 0, sp_cursors = 0, sp_bytes = 0,
          cursors_allocated = 0, cursors_free = 0, held_cursors = 0;
  int64_t start_time = 0;  // DBMS time when tracing began
  int32_t elapsed = 0;
  // The two INSERTs, kept prepared between rows while the cursor budget allows.
  std::unique_ptr<OraCursor> session_insert, sql_insert;
  // Writes the SQL row of the captured text; set by the trace's start, which lives above
  // this folder.
  int32_t (*write_sql)(DB_INSTANCE* inst) = nullptr;
  // Out of line, where the cursor is complete (stream/ora_session_trace.cpp).
  OraSessionTrace();
  ~OraSessionTrace();
};

// The record while it counts (state 1 or 2), else null: the trace's own statements run
// in state 0 and are not counted.
inline OraSessionTrace* ora_trace_counting(DB_INSTANCE* inst) {
  OraSessionTrace* t = inst ? inst->session_trace : nullptr;
  return t && t->state != 0 ? t : nullptr;
}

// The statement the next SQL row writes, kept as narrow text with what follows
// IDENTIFIED BY redacted, cut to ORA_TRACE_SQL_LEN; only while an interval is open.
void db_session_trace_capture(DB_INSTANCE* inst, std::u16string_view sql, int32_t kind);

}  // namespace vyr::ora
