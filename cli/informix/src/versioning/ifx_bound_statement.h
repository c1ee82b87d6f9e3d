// Statements over a registered table's delta tables run with the values the versioned
// reads they embed left as markers: the recorded parameter groups of each table entry
// (vyr/cli/versioning/bound_state_rows.h is their caller).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/backend/stream_query.h"

namespace vyr::informix {

// The text prepared on a statement of the primary connection and executed with, in
// marker order, the groups each table entry of `select` recorded, `value` as BIGINT and
// the log file's `data_id` as INTEGER when given. A change that touched no row is no
// failure; the rows touched are the instance's rows_affected. Commit kinds 1 and 3
// commit the primary connection after success (a failed commit is -51). A failure's
// diagnostics are the extended error, the text and `context` are logged, and the code is
// -37 for SQLSTATE S0002, -25 for 42000 and -51 otherwise; a marker whose values the
// select does not hold is -65 before anything runs.
int S_execute_bound_stmt(DB_INSTANCE* inst, const std::u16string& sql, const int64_t* value,
                         const DB_STATE_SELECT* select, const int32_t* data_id, int commit_kind,
                         const std::u16string& context);

// The BIGINT first column of every row a query gives, its markers bound as
// S_execute_bound_stmt binds a versioned read's: 0, or -51 with the diagnostics as the
// extended error.
int db_bound_read_ids(DB_INSTANCE* inst, const std::u16string& sql, const DB_STATE_SELECT* select,
                      std::vector<int64_t>* ids);

}  // namespace vyr::informix
