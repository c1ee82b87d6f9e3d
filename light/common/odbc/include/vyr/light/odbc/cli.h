// The ODBC layer of the light back-ends: the streams' statements, the capture of
// ODBC diagnostics, the SQLSTATE maps, the connection-level calls and the
// EXIT trace lines. Everything answers 0 or a negative product code; nothing throws.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstddef>
#include <cstdint>

#include "vyr/common/sqlstate_map.h"
#include "vyr/odbc/cli_calls.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct VyrErrlog;
namespace vyr::odbc {
class CliCursor;
}

// ---- SQLSTATE maps -----------------------------------------------------------------
// A back-end's own rules over the common SQLSTATE table (vyr/common/sqlstate_map.h).
using LightSqlstateRule = vyr::common::SqlstateRule;
using LightSqlstateMap = vyr::common::SqlstateMap;
// The back-end's rules, the common table, then the states of a lost connection; anything
// else is a DBMS error (-51).
int32_t light_map_sqlstate(const LightSqlstateMap& map, const VYRWCHAR* sqlstate, int32_t native_error);
// 1 for the SQLSTATEs of a lost or unusable connection.
int db_cli_is_connection_lost(const VYRWCHAR* sqlstate);

// ---- the client calls ------------------------------------------------------------------
// Every call the light family makes on its client library (vyr/odbc/cli_calls.h).
using LIGHT_CLI_CALLS = vyr::odbc::CliCalls;

// The driver manager's calls.
const LIGHT_CLI_CALLS& light_odbc_calls();

// ---- the connection a light back-end keeps in its instance ---------------------------
typedef struct LIGHT_CONNECTION {
  SQLHENV henv;
  SQLHDBC hdbc;
  // The client calls of this connection; null for the driver manager's.
  const LIGHT_CLI_CALLS* cli;
  // db_execute_ddlsql runs its text directly, without a prepare.
  int32_t ddl_direct;
  int32_t sql_trace;            // bit 1 of the trace level: SQL text
  int32_t exit_trace_on_error;  // bit 2: EXIT line of a failing function
  int32_t exit_trace_always;    // bit 4: EXIT line of every return
  int32_t exit_at_error_level;  // EXIT lines at the log's error level (0), not its diagnostic one
  const LightSqlstateMap* sqlstate_map;
} LIGHT_CONNECTION;

// The connection of an instance, through the back-end's root (vyr/light/odbc/backend.h);
// null for null.
LIGHT_CONNECTION* light_connection(DB_INSTANCE* instance);
// The client calls of a connection or of an instance's connection.
const LIGHT_CLI_CALLS& light_cli(const LIGHT_CONNECTION* conn);
const LIGHT_CLI_CALLS& light_cli(DB_INSTANCE* instance);

// Reads the three trace flags from a decimal trace level in the environment variable;
// an unset or unreadable value switches everything off.
void light_read_trace_level(LIGHT_CONNECTION* conn, const char* variable);

// ---- EXIT trace lines --------------------------------------------------------------
// "EXIT(<result>) <name> { .\<family>[<line>] }": written at level 1 to the instance's
// log when the instance asks for it (every return, or failing ones). Returns the result.
int light_exit(DB_INSTANCE* instance, int result, const char* name, const char* family, int line);
int light_exit(DB_STREAM* stream, int result, const char* name, const char* family, int line);
// "EXIT( ) <name> ...": a function without a result, under exit_trace_always only.
void light_exit_void(DB_INSTANCE* instance, const char* name, const char* family, int line);
void light_exit_void(DB_STREAM* stream, const char* name, const char* family, int line);
// Exports that take their first record read-only trace the same way.
inline int light_exit(const DB_INSTANCE* i, int result, const char* name, const char* family, int line) {
  return light_exit(const_cast<DB_INSTANCE*>(i), result, name, family, line);
}
inline int light_exit(const DB_STREAM* s, int result, const char* name, const char* family, int line) {
  return light_exit(const_cast<DB_STREAM*>(s), result, name, family, line);
}
inline void light_exit_void(const DB_INSTANCE* i, const char* name, const char* family, int line) {
  light_exit_void(const_cast<DB_INSTANCE*>(i), name, family, line);
}
inline void light_exit_void(const DB_STREAM* s, const char* name, const char* family, int line) {
  light_exit_void(const_cast<DB_STREAM*>(s), name, family, line);
}

// ---- statement handles and diagnostics ------------------------------------------------
#define DB_CLI_MESSAGE_LEN 512

// The diagnostic of a failed connection-level call.
typedef struct DB_CLI_ERROR {
  int32_t rc;
  VYRWCHAR sqlstate[6];
  VYRWCHAR message[DB_CLI_MESSAGE_LEN + 1];
  int32_t native_error;
} DB_CLI_ERROR;

// A stream's statement: a new CLI cursor over the stream's own buffers on
// the instance's connection with the text prepared (traced as every light prepare);
// *holder is ended and replaced only when both succeed. A failure is the instance's
// extended error and answers its mapped code.
int db_cli_prepare_cursor(DB_INSTANCE* instance, vyr::odbc::CliCursor** holder, const VYRWCHAR* sql);
// Ends a stream's statement and clears it.
void db_cli_free_cursor(vyr::odbc::CliCursor** holder);

DB_CLI_ERROR odbc_error(DB_INSTANCE* instance, SQLHSTMT* holder, SQLRETURN rc);
// The diagnostic of a cursor's statement (of none: the statement call failed unmade).
DB_CLI_ERROR odbc_cursor_error(DB_INSTANCE* instance, const vyr::odbc::CliCursor* cursor, SQLRETURN rc);
// The diagnostic of any handle: a connection other than the instance's, say.
DB_CLI_ERROR odbc_handle_error(DB_INSTANCE* instance, SQLSMALLINT handle_type, SQLHANDLE handle, SQLRETURN rc);
int db_cli_error_code(DB_INSTANCE* instance, const DB_CLI_ERROR& error);
void db_cli_set_instance_xerr(DB_INSTANCE* instance, const DB_CLI_ERROR& error);
void db_cli_set_stream_xerr(DB_STREAM* stream, const DB_CLI_ERROR& error);
// The extended error a light query without a row has always left: -51 with no DBMS text.
void light_no_row_xerr(DB_INSTANCE* instance);
// odbc_error, the extended error and the mapped code of a failed connection-level call.
int db_cli_connection_failure(DB_INSTANCE* instance, SQLRETURN rc);

// ---- connection-level calls ----------------------------------------------------------
// One statement on a CLI cursor of its own; the commit kind is not used by the light builds.
int db_execute_ddlsql(DB_INSTANCE* instance, const VYRWCHAR* sql, int32_t commit_kind);
int db_commit_ddlsql(DB_INSTANCE* instance);
int db_rollback_ddlsql(DB_INSTANCE* instance);
int db_set_autocommit(DB_INSTANCE* instance, int32_t on);  // -66 for anything but 0 or 1

inline bool db_cli_ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }
