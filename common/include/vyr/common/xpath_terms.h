// What every back-end's XPath-to-SQL writer reads off a predicate term the same way:
// its name and value, the path's shape, and a numeric value printed again by us so that
// nothing but a number reaches the SQL text.
#pragma once

#include <charconv>
#include <string>
#include <system_error>

#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"

namespace vyr::common {

inline std::u16string xpath_term_name(const XPATH_PRED& p) { return p.tag ? std::u16string(p.tag) : std::u16string(); }
inline std::u16string xpath_term_value(const XPATH_PRED& p) {
  return p.value ? std::u16string(p.value) : std::u16string();
}

// A number read whole and printed again; false for anything else.
inline bool xpath_number_text(const VYRWCHAR* value, std::u16string* out) {
  const std::string s = vyr::core::narrow(value ? value : u"");
  if (s.empty() || s.size() > 64) return false;
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  char buf[64];
  auto [p, ec2] = std::to_chars(buf, buf + sizeof buf, d);
  if (ec2 != std::errc()) return false;
  *out = vyr::core::widen(std::string(buf, p));
  return true;
}

// A tag alias: a tag number of at most nine digits.
inline bool xpath_alias_number(const std::u16string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

inline bool xpath_wildcard(const std::u16string& path) { return !path.empty() && path.back() == u'*'; }
inline bool xpath_from_anywhere(const std::u16string& path) {
  return path.size() >= 2 && path.compare(0, 2, u"//") == 0;
}
// "...//x": a descendant step of one character ends the path ("//x" alone is a path
// from anywhere).
inline bool xpath_ends_in_descendant(const std::u16string& path) {
  return path.size() >= 4 && path.compare(path.size() - 3, 2, u"//") == 0;
}

// A client's value inside an SQL literal: single quotes doubled.
inline std::u16string xpath_sql_literal(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) out += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
  return out;
}

// A value inside a text search's double-quoted phrase: its double quotes and backslashes
// escaped, so that it stays one phrase.
inline std::u16string xpath_phrase_body(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

// A part of a LIKE pattern matched as written (escape character '\').
inline std::u16string xpath_like_part(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'%' || c == u'_' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

}  // namespace vyr::common
