// The ids a query answers, written to a log file: how a search that selects rows by some
// other table (an XPath predicate, say) hands them on.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/common/cursor.h"
#include "vyr/common/xpath_compiler.h"

struct DB_INSTANCE;
struct DB_REGINFO;

namespace vyr::common {

// Adds the id in column `id_column` of every row of the executed query, from its
// current row to its last, to the log file `fd`, 100 ids a call; NULL ids are passed
// over. `row_wanted` (may be empty) decides first whether a row counts. 0 at the end of
// the rows, else the first failure (what was added stays in the log file).
int db_log_add_query_ids(DB_INSTANCE* inst, int32_t fd, Cursor& cursor, int id_column,
                         const std::function<int(bool* wanted)>& row_wanted);

// The log file of an XPath predicate's rows: made for the registration's table, named in
// the predicate, and filled as above with the ids of the predicate's query, which `run`
// prepares and executes on `cursor`. No row leaves it empty; a missing index table is
// QO_XML_TABLES_MISSING. A failure closes and deletes the log file and clears the
// predicate's name, the failure's error kept; a name too long for a field is
// QO_NAME_TOO_LONG, nothing made.
int db_xpath_pred_log_fill(DB_INSTANCE* inst, const DB_REGINFO& reg, XPATH_PRED* pred, Cursor& cursor,
                           const std::function<int()>& run, int id_column,
                           const std::function<int(bool* wanted)>& row_wanted);

}  // namespace vyr::common
