/*
 * Finds the parameter markers in an SQL text with a single scanner and rewrites them under three
 * numbering policies. scan_markers walks the text once, steps over quoted, commented and
 * dollar-quoted stretches through the skip helpers, and hands the bounds of each marker to a
 * callback. Each callback copies the text between markers through a running seg offset, writes its
 * own "$n", and leaves the tail after the last marker for its caller to append.
 * db_sql_place_caller_markers runs on the output of db_sql_number_parameters, so that text is
 * scanned twice. No state outlives a call except the counter the caller passes in.
 */
#include "statement/pg_renumber.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_tag_start(char16_t c) {
  // Code units from 0x80 up count as letters, so a dollar-quote tag may hold non-ASCII names,
  // surrogate halves included.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
bool is_tag_char(char16_t c) { return is_tag_start(c) || is_digit(c); }

// End (one past) of a section that starts at i with an opening quote q; a doubled
// quote inside stays in the section. Unterminated sections run to the end.
size_t skip_quoted(const std::u16string& s, size_t i, char16_t q) {
  size_t n = s.size();
  for (size_t k = i + 1; k < n; ++k) {
    if (s[k] != q) continue;
    // A doubled quote is stepped over as a pair: in 'it''s ?' the section ends at the last quote,
    // so the question mark stays literal.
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
  // A tag can't begin with a digit, which is what keeps "$1" a marker, even in "$1$".
  if (k >= n || !is_tag_start(s[k])) return 0;
  while (k < n && is_tag_char(s[k])) ++k;
  return (k < n && s[k] == u'$') ? k - i + 1 : 0;
}

}  // namespace

namespace {

// Calls mark(start, end) for every marker outside literals, quoted identifiers,
// comments and dollar-quoted sections, in order of appearance.
template <class Mark>
void scan_markers(const std::u16string& s, Mark mark) {
  size_t n = s.size(), i = 0;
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
        // The closing tag must repeat the opening one exactly, so "$$" inside a "$f$" body doesn't
        // end it. Without a close, the rest of the text is skipped.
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
    // The length tells the kinds apart: 1 for "?" or a bare "$", more for "$n".
    mark(i, marker_end);
    i = marker_end;
  }
}

// Highest marker number a statement may name.
constexpr int32_t kMaxMarker = 65535;

}  // namespace

int S_renumber_parameters(DB_INSTANCE*, const VYRWCHAR* text, std::u16string& acc,
                          int32_t* counter) {
  if (!counter) return QO_INVALID_POINTER;
  try {
    std::u16string s = text ? std::u16string(text) : std::u16string();
    size_t seg = 0;
    scan_markers(s, [&](size_t i, size_t end) {
      acc.append(s, seg, i - seg);
      // The number in the text is dropped, and a repeated marker gets a new number each time: with
      // *counter at 2, "a=$7 or b=$7" becomes "a=$3 or b=$4" and *counter ends at 4.
      ++*counter;
      acc += u'$';
      acc += widen(std::to_string(*counter).c_str());
      seg = end;
    });
    acc.append(s, seg, s.size() - seg);
    const char* pretty = env_value("VYRPRETTYSQL");
    if (pretty && *pretty) acc += u'\n';
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int db_sql_number_parameters(const VYRWCHAR* text, VYRWCHAR** out, int32_t* highest) {
  if (!out || !highest) return QO_INVALID_POINTER;
  *out = nullptr;
  *highest = 0;
  std::u16string acc;
  int rc = 0;
  try {
    std::u16string s = text ? std::u16string(text) : std::u16string();
    size_t seg = 0;
    int32_t plain = 0, numbered = 0;
    scan_markers(s, [&](size_t i, size_t end) {
      acc.append(s, seg, i - seg);
      seg = end;
      if (end - i > 1) {  // "$n": its own number, kept as written
        size_t digits = end - i - 1;
        int32_t v = 0;
        // Stopping once v passes kMaxMarker keeps it at 655359 or less, so a long run of digits
        // can't overflow int32_t.
        for (size_t k = i + 1; k < end && v <= kMaxMarker; ++k) v = v * 10 + int32_t(s[k] - u'0');
        // The digit count also refuses zero-padded numbers of six digits or more. The scan goes on
        // after a refusal; rc is checked when it ends.
        if (digits > 5 || v < 1 || v > kMaxMarker) rc = QO_INVALID_PARAM_VALUE;
        if (v > numbered) numbered = v;
        acc.append(s, i, end - i);
        return;
      }
      ++plain;  // "?" or a bare "$": the next number in order of appearance
      acc += u'$';
      acc += widen(std::to_string(plain).c_str());
    });
    acc.append(s, seg, s.size() - seg);
    // Both kinds in one text leave no single reading of which value goes where.
    if (plain && numbered) rc = QO_INVALID_PARAM_VALUE;
    // Leaves before the outputs are set, so a refused text gives a null *out and 0 in *highest.
    if (rc != 0) return rc;
    *highest = plain ? plain : numbered;
    const char* pretty = env_value("VYRPRETTYSQL");
    if (pretty && *pretty) acc += u'\n';
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // Allocated with malloc because callers release it with free(); the extra element holds the
  // terminator.
  auto* buf = static_cast<VYRWCHAR*>(std::malloc((acc.size() + 1) * sizeof(VYRWCHAR)));
  if (!buf) return QO_OUT_OF_MEMORY;
  std::memcpy(buf, acc.data(), acc.size() * sizeof(VYRWCHAR));
  buf[acc.size()] = 0;
  *out = buf;
  return 0;
}

int db_sql_place_caller_markers(const VYRWCHAR* text, int32_t placed, std::u16string* out,
                                std::vector<int32_t>* values, int32_t* highest) {
  if (!out || !values || !highest) return QO_INVALID_POINTER;
  out->clear();
  values->clear();
  *highest = 0;
  VYRWCHAR* numbered = nullptr;
  int rc = db_sql_number_parameters(text, &numbered, highest);
  // On failure numbered is still null, so there is nothing to free.
  if (rc != 0) return rc;
  try {
    std::u16string s(numbered);
    std::free(numbered);
    // Cleared so that the handler's free() does nothing if a later append throws.
    numbered = nullptr;
    size_t seg = 0;
    int32_t next = placed;
    // Every marker is "$n" by now: n names the value, its place the new number.
    scan_markers(s, [&](size_t i, size_t end) {
      int32_t n = 0;
      for (size_t k = i + 1; k < end; ++k) n = n * 10 + int32_t(s[k] - u'0');
      // With placed at 3, "x=$2 or y=$1 or z=$2" gives "x=$4 or y=$5 or z=$6" and values 1, 0, 1:
      // a value named twice is listed twice.
      values->push_back(n - 1);
      out->append(s, seg, i - seg);
      *out += u'$';
      *out += widen(std::to_string(++next).c_str());
      seg = end;
    });
    out->append(s, seg, s.size() - seg);
  } catch (const std::bad_alloc&) {
    std::free(numbered);
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int db_sql_renumber_parameters(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR** out,
                               int32_t* counter) {
  if (!out || !counter) return QO_INVALID_POINTER;
  *out = nullptr;
  std::u16string acc;
  // Numbering continues from the caller's *counter, so several texts can be numbered in sequence
  // by passing the same counter.
  int rc = S_renumber_parameters(inst, text, acc, counter);
  if (rc != 0) return rc;
  auto* buf = static_cast<VYRWCHAR*>(std::malloc((acc.size() + 1) * sizeof(VYRWCHAR)));
  if (!buf) return QO_OUT_OF_MEMORY;
  std::memcpy(buf, acc.data(), acc.size() * sizeof(VYRWCHAR));
  buf[acc.size()] = 0;
  *out = buf;
  return 0;
}

}  // namespace vyr::pg
