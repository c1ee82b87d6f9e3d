#include <vyr/common/sql_fragment.h>

#include <vyr/errors.h>

int db_sql_fragment_check(const std::u16string& text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\'' || c == u'"') {
      size_t end = i + 1;
      for (;; ++end) {
        if (end >= text.size()) return QO_SQL_SYNTAX_ERROR;
        if (text[end] == c) {
          if (end + 1 < text.size() && text[end + 1] == c) {
            ++end;  // doubled quote inside
            continue;
          }
          break;
        }
      }
      i = end;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (--depth < 0) return QO_SQL_SYNTAX_ERROR;
    } else if (c == u';') {
      return QO_SQL_SYNTAX_ERROR;  // a second statement
    } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
      return QO_SQL_SYNTAX_ERROR;  // a comment would hide the engine's own conditions
    }
  }
  return depth == 0 ? 0 : QO_SQL_SYNTAX_ERROR;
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
