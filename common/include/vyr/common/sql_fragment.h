// The caller's SQL fragments (where, order-by and ON texts, select items, hints) are
// written into the engine's statements as they stand: each must stay one balanced piece
// of one statement, so that it cannot close the engine's own parentheses or start a
// second statement.
#pragma once

#include <string>

namespace vyr::common {

// Unquoted ";" or "--", or unbalanced quotes or parentheses: -42; else 0.
int db_sql_fragment_check(const std::u16string& text);
// The "?" markers of a fragment outside quoted texts and names.
int db_sql_count_markers(const std::u16string& text);

}  // namespace vyr::common
