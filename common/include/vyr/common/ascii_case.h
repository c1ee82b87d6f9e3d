// Case folding of names that only ever fold in ASCII: the DBMS keywords, type names and
// unquoted identifiers the back-ends compare or write lowered.
#pragma once

#include <string>

namespace vyr::common {

// The text with A-Z lowered; every other unit kept.
inline std::u16string db_ascii_lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

}  // namespace vyr::common
