#include "stream/ora_placeholders.h"

#include <new>

#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Where the construct starting at `at` ends (the index of its last character), or npos
// when it runs to the end of the text; `at` itself when nothing starts there.
size_t skipped_end(std::u16string_view t, size_t at) {
  const char16_t c = t[at];
  if (c == u'\'' || c == u'"') {
    for (size_t i = at + 1; i < t.size(); ++i) {
      if (t[i] != c) continue;
      if (i + 1 < t.size() && t[i + 1] == c) {  // a doubled quote stays inside
        ++i;
        continue;
      }
      return i;
    }
    return std::u16string_view::npos;
  }
  if (c == u'-' && at + 1 < t.size() && t[at + 1] == u'-') {
    const size_t eol = t.find(u'\n', at + 2);
    return eol;
  }
  if (c == u'/' && at + 1 < t.size() && t[at + 1] == u'*') {
    const size_t close = t.find(u"*/", at + 2);
    return close == std::u16string_view::npos ? close : close + 1;
  }
  return at;
}

// Calls `mark(position)` for every counted marker; the count.
template <typename F>
int32_t scan(std::u16string_view t, F mark) {
  int32_t n = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const size_t end = skipped_end(t, i);
    if (end == std::u16string_view::npos) break;  // unclosed: nothing more is a marker
    if (end != i) {
      i = end;
      continue;
    }
    if (t[i] != u'?') continue;
    if (i == 0 || t[i - 1] != u' ') break;
    ++n;
    mark(i);
  }
  return n;
}

}  // namespace

int32_t db_sql_count_placeholders(std::u16string_view text) {
  return scan(text, [](size_t) {});
}

std::string db_sql_placeholder_name(int32_t n) { return ":i" + std::to_string(n); }

int32_t db_sql_rewrite_placeholders(std::u16string_view text, std::u16string* out) {
  out->clear();
  try {
    size_t copied = 0;
    int32_t n = 0;
    const int32_t count = scan(text, [&](size_t at) {
      out->append(text.substr(copied, at - copied));
      const std::string name = db_sql_placeholder_name(++n);
      out->append(name.begin(), name.end());
      copied = at + 1;
    });
    if (count == 0) {
      out->clear();
      return 0;
    }
    out->append(text.substr(copied));
    return count;
  } catch (const std::bad_alloc&) {
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
