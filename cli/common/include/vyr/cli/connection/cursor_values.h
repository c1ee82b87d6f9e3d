// Values of statements run through the CLI cursor, whatever the column's type, as the
// driver converts them (a count read as text, a number kept as text read as an integer).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// Runs a prepared statement; *rows (when given) gets the rows a change touched, 0 when the driver cannot
// tell. QO_NO_MORE_ROWS when a result has no row.
int db_cursor_execute(vyr::odbc::CliCursor& cursor, int64_t* rows);
// Values by marker: a text (any length the marker was declared with), NULL.
int db_cursor_set_text(vyr::odbc::CliCursor& cursor, int marker, std::u16string_view value);
int db_cursor_set_null(vyr::odbc::CliCursor& cursor, int marker);

// Columns of the current row whatever their type; *is_null says NULL (the value is then
// left as it was). A text column's whole value, however long.
int db_cursor_text(vyr::odbc::CliCursor& cursor, int column, bool* is_null, std::u16string* value);
int db_cursor_int64(vyr::odbc::CliCursor& cursor, int column, bool* is_null, int64_t* value);
int db_cursor_double(vyr::odbc::CliCursor& cursor, int column, bool* is_null, double* value);

}  // namespace vyr::cli
