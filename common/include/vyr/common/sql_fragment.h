// The caller's SQL fragments (where, order-by and ON texts, select items, hints) are
// written into the engine's statements as they stand: each must stay one balanced piece
// of one statement, so that it cannot close the engine's own parentheses or start a
// second statement.
#pragma once

#include <string>

namespace vyr::common {

// Unquoted ";", "--" or "/*", or unbalanced quotes or parentheses: -42; else 0.
int db_sql_fragment_check(const std::u16string& text);
// The "?" markers of a fragment outside quoted texts and names.
int db_sql_count_markers(const std::u16string& text);

// A caller's WHERE text after a leading "where " (any case) and blanks, checked as one
// condition as above (control characters other than tab and line ends refused too):
// *out empty when the text is null or blank.
int db_sql_edit_where(const char16_t* where, std::u16string* out);

}  // namespace vyr::common
