#include "vyr/common/sql_resources.h"

#include <cstring>

namespace vyr::common {

std::string sql_resource_line(const char* text) {
  std::string out;
  const char* p = text;
  while (*p) {
    const char* end = std::strchr(p, '\n');
    if (!end) end = p + std::strlen(p);
    std::string line(p, end);
    size_t first = line.find_first_not_of(" \t\r");
    size_t last = line.find_last_not_of(" \t\r");
    if (first != std::string::npos && line.compare(first, 2, "--") != 0) {
      if (!out.empty()) out += ' ';
      out += line.substr(first, last - first + 1);
    }
    p = *end ? end + 1 : end;
  }
  return out;
}

std::map<std::string, std::string> sql_resource_lines(const SqlResource* rows, size_t count) {
  std::map<std::string, std::string> all;
  for (size_t i = 0; i < count; ++i) all[rows[i].name] = sql_resource_line(rows[i].text);
  return all;
}

const std::string* sql_resource_find(const std::map<std::string, std::string>& lines, const char* name) {
  const auto it = lines.find(name);
  return it == lines.end() ? nullptr : &it->second;
}

std::vector<std::string> sql_resource_names(const std::map<std::string, std::string>& lines) {
  std::vector<std::string> names;
  names.reserve(lines.size());
  for (const auto& [name, text] : lines) names.push_back(name);
  return names;
}

void sql_resource_fill(std::u16string* text, std::u16string_view key, std::u16string_view value) {
  const std::u16string from = u"{" + std::u16string(key) + u"}";
  for (size_t p = text->find(from); p != std::u16string::npos; p = text->find(from, p + value.size()))
    text->replace(p, from.size(), value);
}

}  // namespace vyr::common
