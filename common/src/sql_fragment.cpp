#include "vyr/common/sql_fragment.h"

#include "vyr/errors.h"

namespace vyr::common {

namespace {

// The end of the quoted text that starts at `at` (a doubled quote stays inside), or npos.
size_t quoted_end(const std::u16string& text, size_t at) {
  const char16_t q = text[at];
  for (size_t end = at + 1; end < text.size(); ++end) {
    if (text[end] != q) continue;
    if (end + 1 < text.size() && text[end + 1] == q) {
      ++end;
      continue;
    }
    return end;
  }
  return std::u16string::npos;
}

}  // namespace

int db_sql_fragment_check(const std::u16string& text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\'' || c == u'"') {
      const size_t end = quoted_end(text, i);
      if (end == std::u16string::npos) return QO_SQL_SYNTAX_ERROR;
      i = end;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (--depth < 0) return QO_SQL_SYNTAX_ERROR;
    } else if (c == u';') {
      return QO_SQL_SYNTAX_ERROR;  // a second statement
    } else if (i + 1 < text.size() && ((c == u'-' && text[i + 1] == u'-') || (c == u'/' && text[i + 1] == u'*'))) {
      // A comment would hide the engine's own conditions, or quotes and ";" from this check.
      return QO_SQL_SYNTAX_ERROR;
    }
  }
  return depth == 0 ? 0 : QO_SQL_SYNTAX_ERROR;
}

int db_sql_count_markers(const std::u16string& text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\'' || text[i] == u'"') {
      const size_t end = quoted_end(text, i);
      if (end == std::u16string::npos) break;
      i = end;
    } else if (text[i] == u'?') {
      ++n;
    }
  }
  return n;
}

int db_sql_edit_where(const char16_t* where, std::u16string* out) {
  out->clear();
  if (!where) return 0;
  std::u16string t(where);
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\n')) ++i;
  if (t.size() - i > 5) {
    std::u16string head = t.substr(i, 6);
    for (char16_t& c : head)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (head == u"where " || head == u"where\t") i += 6;
  }
  t = t.substr(i);
  bool blank = true;
  for (char16_t c : t) blank = blank && (c == u' ' || c == u'\t' || c == u'\n');
  if (blank) return 0;
  for (char16_t c : t)
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return QO_SQL_SYNTAX_ERROR;
  if (int rc = db_sql_fragment_check(t)) return rc;
  *out = std::move(t);
  return 0;
}

}  // namespace vyr::common
