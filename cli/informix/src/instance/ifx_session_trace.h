// The session trace of one Informix connection, asked for by VYRSERVERTRACE when an
// instance opens: its statistics record and the user's two trace tables in the current
// database, made (or emptied of this connection's rows) at the start.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// What the statement layer counts for one session period.
struct SessionTraceCounts {
  int32_t selects = 0, inserts = 0, updates = 0, deletes = 0, parse = 0, execute = 0, fetch = 0, rows_fetched = 0,
          commits = 0, describes = 0, desc_hits = 0, desc_misses = 0, desc_tables = 0, desc_columns = 0,
          desc_bytes = 0, spatial_selects = 0, sp_hits = 0, sp_misses = 0, sp_layers = 0, sp_cursors = 0,
          sp_bytes = 0, cursors_allocated = 0, cursors_free = 0, held_cursors = 0;
};

struct SessionTrace {
  int32_t level = 0;   // 1 the session's counts, 2 and every statement's text
  bool active = false;
  int64_t start_time = 0;  // the DBMS's time the trace started
  SessionTraceCounts counts;
  std::u16string session_table, sql_table;
};

// The trace set up at `level` (1 or 2): 0 also when its tables can be neither made nor
// emptied (logged, the trace off); a code only for a failed type lookup, memory or a
// failed read of the DBMS's time.
int db_session_trace_init(DB_INSTANCE* inst, int level);
// The trace's record freed (instance close); safe without one.
void db_session_trace_free(DB_INSTANCE* inst);

}  // namespace vyr::informix
