// A caller's SQL fragment (a WHERE text, a condition) that the engine pastes into its own
// statements: checked so that it stays one balanced expression.
#pragma once

#include <string>

// Unquoted ";" or "--", or unbalanced quotes or parentheses: -42; else 0.
int db_sql_fragment_check(const std::u16string& text);

// A caller's WHERE text after a leading "where " (any case) and blanks, checked as one
// condition as above (control characters other than tab and line ends refused too):
// *out empty when the text is null or blank.
int db_sql_edit_where(const char16_t* where, std::u16string* out);
