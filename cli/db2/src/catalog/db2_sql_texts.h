// The texts of the engine's installed routines (sql/<folder>/<name>.sql), embedded in the
// build and found by their file's name.
#pragma once

#include <map>
#include <string>

namespace vyr::db2 {

// Every text as shipped, by name (placeholders unfilled).
const std::map<std::string, std::string>& db_sql_texts();
// A text with the admin schema filled in; empty for an unknown name.
std::u16string db_sql_text(const char* name);

}  // namespace vyr::db2
