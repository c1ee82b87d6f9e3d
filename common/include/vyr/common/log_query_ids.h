// The ids a query answers, written to an open log file: how a search that selects rows
// by some other table (an XPath predicate, say) hands them on.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/common/cursor.h"

struct DB_INSTANCE;

namespace vyr::common {

// Adds the id in column `id_column` of every row of the executed query, from its
// current row to its last, to the log file `fd`, 100 ids a call; NULL ids are passed
// over. `row_wanted` (may be empty) decides first whether a row counts. 0 at the end of
// the rows, else the first failure (what was added stays in the log file).
int db_log_add_query_ids(DB_INSTANCE* inst, int32_t fd, Cursor& cursor, int id_column,
                         const std::function<int(bool* wanted)>& row_wanted);

}  // namespace vyr::common
