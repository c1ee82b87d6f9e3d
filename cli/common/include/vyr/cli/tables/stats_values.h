// Pieces of the column statistics a CLI back-end reads through its driver: the value
// kind of an ODBC column type and of a statistics statement's column, and the run
// collector of wide texts (the other collectors and the run array are common,
// vyr/common/stats_runs.h).
#pragma once

#include <cstdint>

#include "vyr/backend/statistics.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// The value kind of an ODBC SQL type: 2 integer, 4 double, 5 text, 7 date, 14 wide
// text; QO_NO_DISTINCT_VALUES for any other type.
int db_stats_kind_of_odbc_type(int32_t sql_type, int32_t* kind);
// The kind and size of the prepared statement's first column, its type read by the
// build's own rule.
int db_stats_column_kind(vyr::odbc::CliCursor& cursor, int (*kind_of)(int32_t sql_type, int32_t* kind), int32_t* kind,
                         int32_t* size);
// One value of the sorted column: a repeat of `previous` counts on the last run, another
// value starts a run (texts cut at `length` characters). QO_TOO_MANY_DISTINCT past
// max_runs (when above 0), QO_OUT_OF_MEMORY when the array cannot grow.
int db_stats_run_wide_text(const VYRWCHAR* text, int32_t length, int32_t max_runs, VYRWCHAR* previous,
                           int32_t* capacity, DB_DISTINCT_VALUES* runs);

}  // namespace vyr::cli
