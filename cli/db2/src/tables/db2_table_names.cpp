/*
 * Turns one part of a client's name into its statement form, or an empty string when it is
 * refused, and checks whole dotted names by asking that each part come back from that conversion
 * unchanged.
 */
#include "tables/db2_table_names.h"

#include "catalog/db2_names.h"

namespace vyr::db2 {

std::u16string db_statement_part(const std::u16string& part) {
  if (part.empty() || part.front() != u'"') return db_delimited_identifier(part);
  // Also stops a lone quote, whose first and last character are the same.
  if (part.size() < 3 || part.back() != u'"') return std::u16string();
  for (size_t i = 1; i + 1 < part.size(); ++i) {
    const char16_t c = part[i];
    if (c < 0x20 || c == 0x7f) return std::u16string();
    if (c == u'"' && part[++i] != u'"') return std::u16string();
  }
  return part;
}

bool db_table_name_as_given(std::u16string_view name) {
  size_t parts = 0, start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] == u'"') quoted = !quoted;
    if (i < name.size() && (quoted || name[i] != u'.')) continue;
    const std::u16string part(name.substr(start, i - start));
    if (part.empty() || db_statement_part(part) != part) return false;
    ++parts;
    start = i + 1;
  }
  return !quoted && parts >= 1 && parts <= 3;
}

}  // namespace vyr::db2
