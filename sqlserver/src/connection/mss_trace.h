// Session and SQL trace of one connection: statement counts per trace period and, at
// level 2, the text of every statement run, written to two tables of the admin database.
// The statement layer counts and remembers; instance/mss_session_trace.h makes the
// tables, reads the commands and writes the session rows.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/mss_instance.h"

#define MSS_TRACE_TAG_LEN 32
#define MSS_TRACE_SQL_LEN 3999

struct MSS_TRACE_STATEMENT {
  int32_t id;
  std::u16string text;  // secrets masked, at most MSS_TRACE_SQL_LEN characters
  int32_t kind;
  SQLHSTMT handle;
  int32_t cursor_id;
  MSS_TRACE_STATEMENT* next;
};

struct MSS_TRACE_COUNTS {
  int32_t selects, updates, inserts, deletes, parses, executes, fetches, rows_fetched, commits, describes,
      desc_hits, desc_misses;
};

struct MSS_SESSION_TRACE {
  int32_t state;  // 0 off, 1 session counts, 2 counts and statement texts
  int32_t user_id;
  int32_t next_statement;
  VYRWCHAR user_tag[MSS_TRACE_TAG_LEN + 1];
  int32_t session;
  MSS_TRACE_STATEMENT* statements;  // newest first
  MSS_TRACE_COUNTS current, total;
  int32_t desc_tables, desc_columns;
  int32_t default_cursors;
  int64_t start_time;
  int32_t elapsed;
  int64_t commits_seen;  // the connection's commits when the current counts began
  std::u16string session_table, sql_table;  // admin database, real user, table
};

namespace vyr::sqlserver {

// Statement kinds by the first characters: SELECT 1, UPDATE 2, DELETE 3, INSERT 4,
// "{" (a call) 5, anything else 6.
int32_t db_sql_trace_kind(std::u16string_view sql);
// The text as a trace line may hold it: the literal after PASSWORD = (and every literal of
// a password procedure's call) replaced by '***'.
std::u16string db_sql_trace_mask(std::u16string_view sql);
// Counts a prepared statement and, at level 2, remembers its text. 0 or -12.
int db_sql_trace_record(DB_INSTANCE* inst, std::u16string_view sql, SQLHSTMT handle, int32_t cursor_id);
// Writes the remembered statement of the handle to the statement table (level 2).
int db_sql_trace_write(DB_INSTANCE* inst, SQLHSTMT handle);
// Forgets the handle's remembered statement (the statement is released).
void db_sql_trace_forget(DB_INSTANCE* inst, SQLHSTMT handle);
// A prepared statement ran: counted, and written at level 2. The trace never fails the
// statement: a failed write only switches the trace off.
void db_sql_trace_executed(DB_INSTANCE* inst, SQLHSTMT handle);
// A text run without a prepare: counted, and at level 2 recorded and written at once.
void db_sql_trace_direct(DB_INSTANCE* inst, std::u16string_view sql, int32_t cursor_id);
// The counting points of the statement layer.
void db_sql_trace_count_execute(DB_INSTANCE* inst);
void db_sql_trace_count_fetch(DB_INSTANCE* inst, int32_t rows);
void db_sql_trace_count_default_cursor(DB_INSTANCE* inst);
// Adds the current counts to the totals and clears them (commits from the connection's own
// commit counts); the period's counts are returned.
MSS_TRACE_COUNTS db_trace_roll_counts(DB_INSTANCE* inst, MSS_SESSION_TRACE* t);
void db_session_trace_free(DB_INSTANCE* inst);
// The connection's commits so far (its transactions and released cursor connections).
int64_t db_trace_connection_commits(const DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
