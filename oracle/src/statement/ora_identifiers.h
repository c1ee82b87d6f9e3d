// Identifiers as Oracle takes them in a statement: whether a bare name needs double
// quotes, the quoted form, and names read from the engine's tables made into identifiers.
#pragma once

#include <string>
#include <string_view>

namespace vyr::ora {

// Whether a name needs double quotes to be used as it is: it holds a lower-case letter,
// a control character or one of the characters Oracle does not take in a bare name, or
// begins with a digit, "_", "#" or "$". An empty name needs none.
bool db_name_needs_quotes(std::u16string_view name);
// Whether a character can stand in a bare name: a letter, a digit, "_", "$", "#", or any
// character beyond ASCII.
inline bool db_is_name_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c > 0x7f;
}
// A bare name as a quoted identifier (inner double quotes doubled).
std::u16string db_quote_identifier(std::u16string_view bare);
// A bare name as an identifier of a statement: as it is when Oracle takes it so, else
// double-quoted (inner quotes doubled).
std::u16string db_sql_identifier(std::u16string_view name);
// A schema name read from the instances table: -322 unless some database user can have
// it (not empty, no control character, no double quote).
int db_schema_name_check(std::u16string_view name);

}  // namespace vyr::ora
