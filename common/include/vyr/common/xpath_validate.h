// Checks of XML index tag paths and data types.
#pragma once

#include <vyr/types.h>

struct DB_INSTANCE;

// Whether the character at `p` may stand in a path step name: a letter or digit (a
// surrogate pair counts as one character) or a zero-width or directional mark. `units`
// receives the UTF-16 units the character takes (1 or 2).
bool db_xpath_is_name_char(const VYRWCHAR* p, int32_t* units);

// 0, -346 (lone '*' or '.'), -355 (empty step) or -356 (character not allowed, or a second
// "//"), with the 1-based position of the offending character. Sets no extended error.
int32_t db_xpath_check_tag_path(DB_INSTANCE* instance, const VYRWCHAR* path, int32_t* error_position);

extern "C" {
// 0, or -345 with the detail code and the path up to the error in the extended error.
VYR_EXPORT int32_t DB_xpath_validate_tag(DB_INSTANCE* instance, const VYRWCHAR* path);
// 0 for the data types 1 (text), 2 (number) and 3 (string); else -478.
VYR_EXPORT int32_t DB_xmlindex_validate_datatype(DB_INSTANCE* instance, int32_t data_type);
}
