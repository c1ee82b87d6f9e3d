// Session and SQL trace: per-session statement counters and, at level 2, every
// statement the cursor runs written to a trace table in the user's schema, repeated
// statements counted instead of written again.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"

namespace vyr::pg {

class DBCursor;

#define PG_TRACE_TAG_LEN 32
#define PG_TRACE_SQL_LEN 3999

struct PgTraceStatement {
  int32_t id = 0;
  std::u16string text;  // leading blanks removed, at most PG_TRACE_SQL_LEN characters
  std::u16string kind;  // SELECT, INSERT, UPDATE, DELETE or OTHER
  DBCursor* insert = nullptr;  // kept prepared for the trace table's INSERT
  int32_t rows = 0;
  double seconds = 0;
};

struct PgTraceCounters {
  int64_t selects = 0, inserts = 0, updates = 0, deletes = 0, parses = 0, executes = 0, fetches = 0,
          rows_fetched = 0, commits = 0, describes = 0, desc_hits = 0, desc_misses = 0, desc_tables = 0,
          desc_columns = 0, def_cursors = 0, traced = 0;
  void add_to(PgTraceCounters& total) const;
};

struct PgSessionTrace {
  int32_t level = 0;
  int32_t session = 0;
  int32_t next_statement = 1;
  VYRWCHAR user_tag[PG_TRACE_TAG_LEN + 1] = {};
  int32_t first_start = 0;
  PgTraceStatement* statement = nullptr;
  PgTraceCounters current, total;
  int64_t start_time = 0;
};

// Creates the trace tables (emptied unless VYRSERVERTRACEAPPEND is set) and switches the
// trace on. A table that cannot be made leaves the trace off and answers 0.
int db_session_trace_init(DB_INSTANCE* inst, int level);
int db_session_trace_restart(DB_INSTANCE* inst);
// The switch-on and switch-off statements of a stream: the whole statement, trimmed and
// in any case, is "VYRSESSIONTRACE ON [tag]" or "VYRSESSIONTRACE OFF". Switching on
// replaces the text with "SELECT 1"; switching off is refused with -83.
int db_stream_session_trace_command(DB_INSTANCE* inst, std::u16string& sql);
int db_sql_trace_record(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t rows, double seconds);
int db_sql_trace_write(DB_INSTANCE* inst);
// Both of the above, for the cursor after a statement succeeded at level 2.
int db_sql_trace_statement(DB_INSTANCE* inst, const char* sql, int32_t rows, double seconds);
void db_session_trace_describe_stats(DB_INSTANCE* inst);
// One row of the session-trace table for the period now ending: written when a new
// switch-on statement starts the next interval and when the session ends.
int db_session_trace_write(DB_INSTANCE* inst);
// The session's last row (a failure is only logged), then the record is freed.
void db_session_trace_end(DB_INSTANCE* inst);
void db_session_trace_free(DB_INSTANCE* inst);

}  // namespace vyr::pg
