// DB2's CLI errors: the diagnostic record of a failed call, the maps of its SQLSTATEs and
// native codes to product codes, and the extended errors they become.
#pragma once

#include <sql.h>

#include <cstdint>

#include "vyr/common/cursor.h"
#include "vyr/common/sqlstate_map.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;

namespace vyr::db2 {

constexpr size_t kCliMessageLen = 1025;

// Diagnostic record 1 of a failed call, copied by value.
struct DB_CLI_ERROR {
  int32_t return_code;
  VYRWCHAR sqlstate[6];
  VYRWCHAR message[kCliMessageLen];
  int32_t native;
};

// The maps, each read first to last (states compared ignoring case), ending in -51 for
// anything else:
// the execute map (a prepared statement's execution, and what the profile diagnoses);
const vyr::common::SqlstateMap& db2_execute_rules();
// a text prepared and executed at once;
const vyr::common::SqlstateMap& db2_ddl_rules();
// the execution of a statement the caller keeps;
const vyr::common::SqlstateMap& db2_statement_rules();
// a text executed directly.
const vyr::common::SqlstateMap& db2_direct_rules();

int32_t db_cli_map_sqlstate(const char* sqlstate, int32_t native);
// The states that say the connection is gone.
bool db_sqlstate_is_connection_lost(const char* sqlstate);
// A failed prepare: "42S02" is -37 (a probe's answer, not an error), anything else -51,
// a lost connection too.
int32_t db_cli_prepare_code(const char* sqlstate);
// What a failed call of a statement the caller keeps answers for its CLI return code:
// an invalid handle and "no data" are -51 with native codes 112 and 110 and messages of
// their own; otherwise the statement map of the record's state.
int32_t db_odbc_execute_stmt_code(DB_CLI_ERROR* record);

// Fills *record from diagnostic record 1 of the handle (the primary connection's with
// no statement); a handle without one leaves it empty. The message is trimmed.
DB_CLI_ERROR* db_cli_get_diag_record(DB_CLI_ERROR* record, DB_INSTANCE* inst, SQLHSTMT statement,
                                     int32_t return_code);
// Trims tabs, line feeds and blanks from the end; a carriage return stays.
void db_wstr_trim_right(VYRWCHAR* text);
// Logs the record and makes it the extended error: -51, the native code, the message
// (cut to the extended error's width), the SQLSTATE as its text.
void db_cli_set_instance_xerr(DB_INSTANCE* inst, const DB_CLI_ERROR& record);
void db_cli_set_stream_xerr(DB_STREAM* stream, const DB_CLI_ERROR& record);
// The CLI cursor's record of a failed call with the call's CLI return code.
DB_CLI_ERROR db_cli_record(const vyr::common::CursorError& error, int32_t return_code);
// The same from the CLI cursor's record of a failed call.
void db_instance_set_cursor_xerr(DB_INSTANCE* inst, const vyr::common::CursorError& error);
void db_instance_xerr_clear(DB_INSTANCE* inst);
// The instance's code, native code and message, without its SQLSTATE text.
void db_stream_take_instance_error(DB_INSTANCE* inst, DB_STREAM* stream);
// The out-code and message of one of the engine's procedures as the instance's extended
// error; answers the code the instance keeps (-998..-1 for the engine's codes, with DBMS
// code 0; -51 otherwise, with the out-code as DBMS code; 0 for 0).
int32_t db_cli_set_proc_error(DB_INSTANCE* inst, DB_CLI_ERROR* record, int32_t out_code, const VYRWCHAR* message,
                              const VYRWCHAR* procedure);

}  // namespace vyr::db2
