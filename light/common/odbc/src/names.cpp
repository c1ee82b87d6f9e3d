/*
 * Checks, unquotes and compares SQL names, and vets text that will be pasted into statements.
 * light_check_sql_name splits a name at the dots outside quotes and has part_is_safe judge each
 * part, while light_sql_is_one_expression does the like for conditions and defaults. The functions
 * work on null-terminated UTF-16 and keep no state.
 */
#include "vyr/light/odbc/names.h"

#include <string>

#include "vyr/common/codepage.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

bool in(VYRWCHAR c, const char* set) {
  for (const char* p = set; *p; ++p)
    if (c == static_cast<VYRWCHAR>(static_cast<unsigned char>(*p))) return true;
  return false;
}

// A UTF-16 unit, joined with its partner when it opens a surrogate pair.
int32_t code_point(const VYRWCHAR* p, int* units) {
  // Reading p[1] is fine at the end of a text, where it is the terminator and no partner. The
  // units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if (p[0] >= 0xD800 && p[0] < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
    *units = 2;
    return 0x10000 + ((p[0] - 0xD800) << 10) + (p[1] - 0xDC00);
  }
  *units = 1;
  return p[0];
}

bool plain_start(VYRWCHAR c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$' || c == u'#' || c >= 0x80;
}
bool plain_char(VYRWCHAR c) { return plain_start(c) || (c >= u'0' && c <= u'9'); }

// One part of a name: a plain identifier, or a quoted one with its inner quotes doubled.
bool part_is_safe(const VYRWCHAR* p, size_t n) {
  if (n == 0) return false;
  if (p[0] == u'"') {
    // Fewer than three units cannot hold quotes with something between them, so "" is refused.
    if (n < 3 || p[n - 1] != u'"') return false;
    for (size_t i = 1; i + 1 < n; ++i) {
      if (p[i] == 0) return false;
      if (p[i] != u'"') continue;
      // An inner quote must be followed by its twin before the closing quote: "a""b" passes, "a"b"
      // does not.
      if (i + 2 >= n || p[i + 1] != u'"') return false;
      ++i;
    }
    return true;
  }
  if (!plain_start(p[0])) return false;
  for (size_t i = 1; i < n; ++i)
    if (!plain_char(p[i])) return false;
  return true;
}

}  // namespace

int db_identifier_needs_quotes(const VYRWCHAR* s) {
  if (!s || !s[0]) return 0;
  // A leading digit, underscore, # or $ calls for quotes, though the last three are fine further
  // on in a name.
  if (in(s[0], "0123456789_#$")) return 1;
  for (const VYRWCHAR* p = s; *p; ++p)
    if (in(*p, " !\"%&'()*+,-./:;<=>?@[\\]^`{|}~")) return 1;
  return 0;
}

void db_unquote_identifier(VYRWCHAR* s) {
  // Works in place and leaves unquoted names alone. Doubled inner quotes stay doubled;
  // light_catalogue_name is the one that halves them.
  if (!s || s[0] != u'"') return;
  VYRWCHAR* w = s;
  for (const VYRWCHAR* r = s + 1; *r; ++r) *w++ = *r;
  *w = 0;
  if (w > s) *(w - 1) = 0;  // the closing quote, whatever it is
}

void light_catalogue_name(const VYRWCHAR* part, VYRWCHAR* out, size_t cap) {
  if (!out || cap == 0) return;
  std::u16string name = part ? part : u"";
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') {
    std::u16string inner;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      inner += name[i];
      // Skips the second of a doubled quote, so "a""b" becomes a"b. The bound keeps the closing
      // quote from being taken for a twin.
      if (name[i] == u'"' && i + 2 < name.size() && name[i + 1] == u'"') ++i;
    }
    name = inner;
  }
  vyr::core::wcopy(out, cap, name);
}

int light_check_identifier(const VYRWCHAR* name, bool letter_first, bool hash_allowed) {
  // An absent name passes here, so callers that need one must test for it themselves.
  if (!name || !name[0]) return 0;
  int units = 0;
  const int32_t first = code_point(name, &units);
  if (letter_first ? !MUB_wisalpha(first) : MUB_wisdigit(first)) return QO_INVALID_NAME;
  for (const VYRWCHAR* p = name + units; *p; p += units) {
    int32_t c = code_point(p, &units);
    bool ok = MUB_wisalnum(c) || (units == 1 && p[0] >= 270 && p[0] <= 32526) || c == u'_' || c == u'$' ||
              (hash_allowed && c == u'#') || c == u'.';
    if (!ok) return QO_INVALID_NAME;
  }
  return 0;
}

int light_check_sql_name(const VYRWCHAR* name) {
  if (!name || !*name) return QO_INVALID_NAME;
  const VYRWCHAR* p = name;
  while (true) {
    // The part runs to the next '.' outside quotes.
    const VYRWCHAR* end = p;
    bool quoted = false;
    for (; *end; ++end) {
      // A doubled quote flips the flag twice and leaves it unchanged, so "a.b".c splits into "a.b"
      // and c.
      if (*end == u'"') quoted = !quoted;
      else if (*end == u'.' && !quoted) break;
    }
    // An unclosed quote fails, and so does an empty part, as in a..b or a trailing dot.
    if (quoted || !part_is_safe(p, size_t(end - p))) return QO_INVALID_NAME;
    if (!*end) return 0;
    p = end + 1;
  }
}

int light_compare_names(const VYRWCHAR* a, const VYRWCHAR* b) {
  auto needs = [](const VYRWCHAR* n) { return n && n[0] != u'"' && db_identifier_needs_quotes(n); };
  // If either name is unquoted but needs quotes, both lose their outer quotes first, so my table
  // equals "my table". Otherwise quotes count in the comparison, which ignores case.
  if (needs(a) || needs(b)) {
    std::u16string x = vyr::core::wstr(a), y = vyr::core::wstr(b);
    db_unquote_identifier(x.data());
    db_unquote_identifier(y.data());
    return vyr::core::wcasecmp(x.c_str(), y.c_str());
  }
  return vyr::core::wcasecmp(a ? a : u"", b ? b : u"");
}

bool light_de9im_matrix_ok(const VYRWCHAR* m) {
  constexpr int kMatrixLen = 9;
  if (!m) return false;
  int n = 0;
  for (; m[n]; ++n) {
    VYRWCHAR c = m[n];
    // The length test comes first, so a tenth character ends the scan.
    if (n == kMatrixLen || !(c == u'T' || c == u'F' || c == u'*' || c == u'0' || c == u'1' || c == u'2')) return false;
  }
  return n == kMatrixLen;
}

// A condition is one expression: no statement separator and no unbalanced bracket
// outside quotes and comments, so it cannot end the DELETE and start another statement.
bool light_sql_is_one_expression(const VYRWCHAR* p) {
  if (!p) return false;
  int depth = 0;
  for (; *p; ++p) {
    if (*p == u'\'' || *p == u'"') {
      const VYRWCHAR quote = *p;
      // Stops at a quote not followed by its twin and steps over doubled ones, so the semicolon in
      // 'it''s; ok' is plain text. An unclosed quote is refused.
      for (++p; *p && !(*p == quote && p[1] != quote); ++p)
        if (*p == quote) ++p;
      if (!*p) return false;
    } else if (*p == u'-' && p[1] == u'-') {
      // Comment openers are refused even where they could be arithmetic, as in 5--1, because a
      // comment could hide the rest of the statement.
      return false;
    } else if (*p == u'/' && p[1] == u'*') {
      return false;
    } else if (*p == u';') {
      return false;
    } else if (*p == u'(') {
      ++depth;
    } else if (*p == u')') {
      // Going below zero fails at once: "a) OR (b" has equal counts but closes a bracket it never
      // opened.
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}
