// The session trace of one connection, asked for by VYRSERVERTRACE at open: what the
// statement layer counts, one row per session period in VYR_TRACE_SESSION and, while a
// client's "VYRSESSIONTRACE ON" is in effect, one row per statement run in VYR_SQL_TRACE.
// Both tables are written on the autonomous connection. The tables are made at open
// (instance/db2_session_trace.h).
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/odbc/cli_cursor.h"

struct DB_INSTANCE;

namespace vyr::db2 {

constexpr size_t kTraceTagLen = 32;

struct Db2TraceCounts {
  int32_t selects = 0, inserts = 0, updates = 0, deletes = 0, parses = 0, executes = 0, fetches = 0,
          rows_fetched = 0, commits = 0, describes = 0, desc_hits = 0, desc_misses = 0, spatial_selects = 0,
          sp_hits = 0, sp_misses = 0;
};

struct Db2SessionStats {
  int32_t mode = 0;        // 0 nothing counted, 1 session counts, 2 and every statement's text
  int32_t vyr_id = 0;      // the connection id of the session rows
  int32_t sql_vyr_id = 0;  // and of the statement rows
  int32_t session = 1;     // the session number of the next session row
  int32_t user_id = 0;     // the trace user id
  int32_t sql_number = 1;  // of the next statement row
  std::u16string user_tag;
  int64_t start_time = 0;  // the DBMS's time the statistics started
  int32_t elapsed = 0;
  Db2TraceCounts current, total;
  int32_t desc_tables = 0, desc_columns = 0, desc_bytes = 0, sp_layers = 0, sp_bytes = 0;
  int32_t cursors_allocated = 0, cursors_freed = 0;
  std::u16string session_table, sql_table;
  // The connection id whose rows of an earlier connection are gone (-1: none yet).
  int32_t cleared_for = -1;
  vyr::odbc::CliCursor session_insert;
  bool session_prepared = false;
  vyr::odbc::CliCursor sql_insert;
  bool sql_prepared = false;
  // The prepared statements' kinds and, in mode 2, their texts, by statement handle.
  struct Prepared {
    SQLHSTMT handle;
    int32_t kind;
    std::u16string text;
  };
  std::vector<Prepared> prepared;
};

// Statement kinds by the first keyword: 1 SELECT (or WITH), 2 UPDATE, 3 INSERT, 4 DELETE,
// 5 a procedure call, 0 anything else.
int32_t db_sql_statement_kind(std::u16string_view sql);

// What the statement layer tells the trace (nothing while there is none or its mode is 0).
void db_session_stats_prepared(DB_INSTANCE* inst, std::u16string_view sql, SQLHSTMT handle);
void db_session_stats_forget(DB_INSTANCE* inst, SQLHSTMT handle);
// Before an execution: in mode 2 the statement's row is written first, and its failure
// is the statement's.
int db_session_stats_before_execute(DB_INSTANCE* inst, SQLHSTMT handle, std::u16string_view direct_sql);
void db_session_stats_executed(DB_INSTANCE* inst, SQLHSTMT handle);
void db_session_stats_direct(DB_INSTANCE* inst, std::u16string_view sql);
void db_session_stats_fetched(DB_INSTANCE* inst, int32_t rows);
void db_session_stats_committed(DB_INSTANCE* inst);

// The pending statement row (mode 2): the statement's kind and text on the autonomous
// connection, committed every 1,000 rows. 0, or -51 with the mode left at 0.
int db_session_trace_write_sql_row(DB_INSTANCE* inst, int32_t kind, std::u16string_view text);
// One VYR_TRACE_SESSION row of the period (mode 2) or the session so far, committed at
// once. 0 or the failing code, the mode left at 0.
int db_session_trace_write_session_row(DB_INSTANCE* inst);
// "VYRSESSIONTRACE ON [tag]" and "VYRSESSIONTRACE OFF" anywhere in a stream's SQL text
// start and stop the statement rows; the text then becomes a harmless query. 0 or the
// session row's failure.
int db_session_trace_command(DB_INSTANCE* inst, std::u16string* sql);
void db_session_trace_start(DB_INSTANCE* inst);
int db_session_trace_stop(DB_INSTANCE* inst);
// The describe cache's figures into the statistics before the last row.
void db_session_stats_fold_describe(DB_INSTANCE* inst);
// At release and close: the figures folded, the last row written (a failure logged) and
// the statistics freed.
void db_session_stats_end(DB_INSTANCE* inst);
void db_session_stats_free(DB_INSTANCE* inst);

// 1 for a null, empty or blank text (blanks, tabs, line feeds), else 0.
int db_str_is_blank(const VYRWCHAR* text);

}  // namespace vyr::db2
