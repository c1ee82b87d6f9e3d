// The installed objects a back-end keeps as resource files (its sql/<subsystem>/*.sql,
// one object a file), embedded by the build as {name, text} rows (cmake/embed_sql.cmake).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vyr::common {

struct SqlResource {
  const char* name;  // the file name without its extension
  const char* text;  // the file as written
};

// A resource file as one line: comment lines left out, each line's leading and trailing
// blanks trimmed, lines joined by one blank.
std::string sql_resource_line(const char* text);

// Every row by name, each text as one line.
std::map<std::string, std::string> sql_resource_lines(const SqlResource* rows, size_t count);
// One of those lines by its resource's name; null for a name without a resource.
const std::string* sql_resource_find(const std::map<std::string, std::string>& lines, const char* name);
// The resources' names, in order.
std::vector<std::string> sql_resource_names(const std::map<std::string, std::string>& lines);

// Every {key} of the text replaced by value; a value is not read again.
void sql_resource_fill(std::u16string* text, std::u16string_view key, std::u16string_view value);

}  // namespace vyr::common
