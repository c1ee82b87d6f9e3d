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
    } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
      return QO_SQL_SYNTAX_ERROR;  // a comment would hide the engine's own conditions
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

}  // namespace vyr::common
