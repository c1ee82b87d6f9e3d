#include "vyr/common/repair_table_list.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

std::u16string db_repair_list_trim(std::u16string s) {
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  return s.substr(i);
}

int db_repair_table_list(const VYRWCHAR* selector, const std::function<int(const std::u16string&)>& entry,
                         std::string* unopened) {
  if (!selector || !selector[0]) return 0;
  const std::u16string text = db_repair_list_trim(core::wstr(selector));
  std::string head;
  for (char16_t ch : text.substr(0, 6)) head += char(ch < 128 ? std::tolower(int(ch)) : '?');
  const size_t skip = head.rfind("file=", 0) == 0 ? 5 : head.rfind("file =", 0) == 0 ? 6 : 0;
  if (!skip) return entry(text);
  const std::string path = core::narrow(db_repair_list_trim(text.substr(skip)));
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    if (unopened) *unopened = path;
    return QO_TEMP_FILE_WRITE;
  }
  int rc = 0;
  char line[1024];
  while (rc == 0 && std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\n")] = 0;
    const std::u16string w = db_repair_list_trim(core::utf8_to_utf16(line));
    if (w.empty() || w[0] == u'#' || w.rfind(u"/*", 0) == 0) continue;
    rc = entry(w);
  }
  std::fclose(f);
  return rc;
}

}  // namespace vyr::common
