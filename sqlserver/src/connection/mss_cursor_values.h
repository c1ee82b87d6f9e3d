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
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::sqlserver {

// Prepares a text whose markers have the types given on the primary connection. A
// refusal the DBMS gives (a missing table, say) is the extended error too; with print, a
// failure also logs "SQL Stmt: <text>".
int db_cursor_prepare(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
                      std::span<const vyr::common::CursorParam> params = {}, bool print = false);
// Runs it; *rows (when given) gets the rows a change touched, 0 when the driver cannot
// tell. QO_NO_MORE_ROWS when a result has no row.
int db_cursor_execute(vyr::odbc::CliCursor& cursor, int64_t* rows);
// Logs "SQL Stmt: <text>" for a failed statement.
void db_cursor_print_failed(DB_INSTANCE* inst, std::u16string_view sql);

// Values by marker: a text (any length the marker was declared with), NULL.
int db_cursor_set_text(vyr::odbc::CliCursor& cursor, int marker, std::u16string_view value);
int db_cursor_set_null(vyr::odbc::CliCursor& cursor, int marker);

// Columns of the current row whatever their type; *is_null says NULL (the value is then
// left as it was). A text column's whole value, however long.
int db_cursor_text(vyr::odbc::CliCursor& cursor, int column, bool* is_null, std::u16string* value);
int db_cursor_int64(vyr::odbc::CliCursor& cursor, int column, bool* is_null, int64_t* value);
int db_cursor_double(vyr::odbc::CliCursor& cursor, int column, bool* is_null, double* value);

}  // namespace vyr::sqlserver
