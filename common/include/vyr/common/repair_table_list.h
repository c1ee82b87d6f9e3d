// The tables a state-tree repair is given: one name, or "file=" and a file of names, one
// a line (empty lines and lines starting with "#" or "/*" skipped). What a name may be is
// each back-end's rule.
#pragma once

#include <functional>
#include <string>

#include "vyr/types.h"

namespace vyr::common {

// Blanks and tabs off both ends, line ends off the end.
std::u16string db_repair_list_trim(std::u16string text);

// Calls `entry` with each name, trimmed, until one answers non-zero, which is returned. A
// file that cannot be opened answers QO_TEMP_FILE_WRITE with its path in `unopened`.
int db_repair_table_list(const VYRWCHAR* selector, const std::function<int(const std::u16string&)>& entry,
                         std::string* unopened);

}  // namespace vyr::common
