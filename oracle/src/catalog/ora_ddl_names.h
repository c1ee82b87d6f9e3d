// The check every identifier of the engine's DDL passes before it is written into a
// statement (table, index, trigger and constraint names, grantees).
#pragma once

#include <string_view>

namespace vyr::ora {

// An identifier of a DDL statement, owner-qualified or not: every part a plain name
// (letters, digits, _ $ #) or a well-formed quoted one without NUL, control characters
// or ';'. 0, or QO_INVALID_NAME / QO_NAME_TOO_LONG.
int db_ddl_name_check(std::u16string_view name);

}  // namespace vyr::ora
