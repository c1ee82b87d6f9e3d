// A client's condition text pasted into a statement the back-end builds (the where
// clause of an envelope or a statistics query): it must stay one expression, so no
// statement separator, comment or batch end may stand outside its literals.
#pragma once

#include <string>
#include <string_view>

namespace vyr::sqlserver {

// The text after leading blanks and one leading "where " (any case).
std::u16string_view db_sql_skip_where(std::u16string_view text);
// 0 when the text holds no ";", "--", "/*" or GO outside string literals, quoted and
// bracketed identifiers, its parentheses balance and every literal ends; -66 otherwise.
int db_client_condition_check(std::u16string_view text);

}  // namespace vyr::sqlserver
