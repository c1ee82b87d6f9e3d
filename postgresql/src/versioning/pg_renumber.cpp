/*
 * Numbers the parameter markers of an SQL text in one left-to-right scan. Helpers find where
 * quoted sections, comments and dollar quotes end, so the scan jumps over them and they stay
 * unchanged. The outer entry runs the scan into a string and returns a heap copy; the caller's
 * counter carries the numbering from one text to the next.
 */
#include "pg_renumber.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_tag_start(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
bool is_tag_char(char16_t c) { return is_tag_start(c) || is_digit(c); }

// End (one past) of a section that starts at i with an opening quote q; a doubled
// quote inside stays in the section. Unterminated sections run to the end.
size_t skip_quoted(const std::u16string& s, size_t i, char16_t q) {
  size_t n = s.size();
  for (size_t k = i + 1; k < n; ++k) {
    if (s[k] != q) continue;
    if (k + 1 < n && s[k + 1] == q) {
      ++k;
      continue;
    }
    return k + 1;
  }
  return n;
}

size_t skip_block_comment(const std::u16string& s, size_t i) {
  size_t n = s.size(), depth = 0;
  for (size_t k = i; k < n; ++k) {
    if (s[k] == u'/' && k + 1 < n && s[k + 1] == u'*') {
      ++depth;
      ++k;
    } else if (s[k] == u'*' && k + 1 < n && s[k + 1] == u'/') {
      ++k;
      if (--depth == 0) return k + 1;
    }
  }
  return n;
}

// Length of a dollar-quote tag ("$$" or "$name$") at i, or 0 when there is none.
size_t dollar_tag(const std::u16string& s, size_t i) {
  size_t n = s.size(), k = i + 1;
  if (k < n && s[k] == u'$') return 2;
  // A digit cannot start a tag, so "$1" gives 0 and is read as a marker, while "$a$" gives 3.
  if (k >= n || !is_tag_start(s[k])) return 0;
  while (k < n && is_tag_char(s[k])) ++k;
  return (k < n && s[k] == u'$') ? k - i + 1 : 0;
}

}  // namespace

int S_renumber_parameters(DB_INSTANCE*, const VYRWCHAR* text, std::u16string& acc,
                          int32_t* counter) {
  if (!counter) return QO_INVALID_POINTER;
  try {
    std::u16string s = text ? std::u16string(text) : std::u16string();
    size_t n = s.size(), seg = 0, i = 0;
    while (i < n) {
      char16_t c = s[i];
      size_t marker_end = 0;
      if (c == u'\'' || c == u'"') {
        i = skip_quoted(s, i, c);
        continue;
      }
      if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        while (i < n && s[i] != u'\n') ++i;
        continue;
      }
      if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        i = skip_block_comment(s, i);
        continue;
      }
      if (c == u'?') {
        marker_end = i + 1;
      } else if (c == u'$') {
        if (size_t tag = dollar_tag(s, i)) {
          std::u16string t = s.substr(i, tag);
          // Only the identical tag closes the section: "$$" inside a "$a$" body does not end it.
          size_t close = s.find(t, i + tag);
          i = close == std::u16string::npos ? n : close + tag;
          continue;
        }
        marker_end = i + 1;
        while (marker_end < n && is_digit(s[marker_end])) ++marker_end;
      } else {
        ++i;
        continue;
      }
      // seg is the first character not yet copied. Skipped sections move only i, so they are
      // copied here along with the plain text before the marker.
      acc.append(s, seg, i - seg);
      // The marker's own number is dropped: with *counter at 2, "a=? AND b=$7" becomes "a=$3 AND
      // b=$4".
      ++*counter;
      acc += u'$';
      acc += widen(std::to_string(*counter).c_str());
      seg = i = marker_end;
    }
    acc.append(s, seg, n - seg);
    const char* pretty = env_value("VYRPRETTYSQL");
    if (pretty && *pretty) acc += u'\n';
  } catch (const std::bad_alloc&) {
    // acc and *counter keep what was done before the failure.
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int db_sql_renumber_parameters(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR** out,
                               int32_t* counter) {
  if (!out || !counter) return QO_INVALID_POINTER;
  *out = nullptr;
  std::u16string acc;
  int rc = S_renumber_parameters(inst, text, acc, counter);
  if (rc != 0) return rc;
  // Null or empty text still yields a buffer, with at least the terminator.
  auto* buf = static_cast<VYRWCHAR*>(std::malloc((acc.size() + 1) * sizeof(VYRWCHAR)));
  if (!buf) return QO_OUT_OF_MEMORY;
  std::memcpy(buf, acc.data(), acc.size() * sizeof(VYRWCHAR));
  buf[acc.size()] = 0;
  *out = buf;
  return 0;
}

}  // namespace vyr::pg
