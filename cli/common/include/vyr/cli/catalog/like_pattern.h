// Catalogue LIKE patterns built from the engine's prefixes and names: `_` and `%` in a
// name are literal, so each is escaped (with the escape character itself) and the
// pattern carries its ESCAPE clause; a bare `_` would let VYR_ match a user's VYRAPARCELS.
#pragma once

#include <string>
#include <string_view>

#include "vyr/common/xpath_terms.h"

namespace vyr::cli {

// The clause that follows the quoted pattern.
inline constexpr const char16_t* kLikeEscapeClause = u" ESCAPE '\\'";

// The name with `_`, `%` and the escape character escaped, to be quoted as a literal (the
// escaping the XPath searches use too).
inline std::u16string like_literal(std::u16string_view name) {
  return vyr::common::xpath_like_part(std::u16string(name));
}

// `'<name>%' ESCAPE '\'`: the names that start with the name.
inline std::u16string like_prefix(std::u16string_view name) {
  return u"'" + like_literal(name) + u"%'" + kLikeEscapeClause;
}

// `'%<name>' ESCAPE '\'`: the names that end with the name.
inline std::u16string like_suffix(std::u16string_view name) {
  return u"'%" + like_literal(name) + u"'" + kLikeEscapeClause;
}

}  // namespace vyr::cli
