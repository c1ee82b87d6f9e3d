// Statements of the back-end's own on the primary connection, through the CLI cursor:
// prepared with a default result set (no server cursor), every failure the DBMS reports
// made the instance's extended error, and values read whatever the column's type, as the
// driver converts them (a count read as text, a number kept as text read as an integer).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "connection/mss_instance.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::sqlserver {

// Prepares a text whose markers have the types given on the primary connection. A
// refusal the DBMS gives (a missing table, say) is the extended error too; with print, a
// failure also logs "SQL Stmt: <text>".
int db_cursor_prepare(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
                      std::span<const vyr::common::CursorParam> params = {}, bool print = false);
// Logs "SQL Stmt: <text>" for a failed statement.
void db_cursor_print_failed(DB_INSTANCE* inst, std::u16string_view sql);

// The column and marker values of the CLI builds (cli/common).
using vyr::cli::db_cursor_double;
using vyr::cli::db_cursor_execute;
using vyr::cli::db_cursor_int64;
using vyr::cli::db_cursor_set_null;
using vyr::cli::db_cursor_set_text;
using vyr::cli::db_cursor_text;

}  // namespace vyr::sqlserver
