// The client's "?" markers as Oracle bind names: a marker preceded by a blank becomes
// ":i1", ":i2"... in text order. Quoted texts, quoted names and comments are skipped; the
// first "?" that is not preceded by a blank ends the scan, it and every later one stay as
// written (the text then binds them itself).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vyr::ora {

int32_t db_sql_count_placeholders(std::u16string_view text);
// The count; *out is the rewritten text, left empty when there is no marker. -12 when the
// text cannot be grown.
int32_t db_sql_rewrite_placeholders(std::u16string_view text, std::u16string* out);
// The bind name of marker n (1-based), as the rewrite writes it.
std::string db_sql_placeholder_name(int32_t n);

}  // namespace vyr::ora
