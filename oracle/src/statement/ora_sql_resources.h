// The installed PL/SQL and DDL objects: their texts (the back-end's sql/**/*.sql files,
// one object a file), with the admin schema filled in where a file says {owner}.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The text of a resource file as one line (comment lines left out, each line's leading
// and trailing blanks trimmed, lines joined by one blank); null for an unknown name.
const std::string* db_sql_resource(const char* name);
// Every resource name, sorted.
std::vector<std::string> db_sql_resource_names();
// The resource with {owner} (the admin schema) filled in; empty for an unknown name.
std::u16string db_sql_object_text(const DB_INSTANCE* inst, const char* name);
// The same with further {key}s filled, each by its value; empty for an unknown name.
std::u16string db_sql_object_text(
    const DB_INSTANCE* inst, const char* name,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> fills);

}  // namespace vyr::ora
