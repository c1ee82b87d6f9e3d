// Rows copied into a separate history table: every row of a versioned read becomes an
// open version from a moment, with a history row id of its own (cli/common's copy with
// DB2's texts: the shape read through VyrPoints and written through its constructor,
// the open to-date as DB2's timestamp text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// Copies the rows of "SELECT <columns> <from_text>" (its markers bound with `values` as
// BIGINT) into the history table under the two date columns, from `from_time` (seconds,
// written as local time) to "9999-12-31-23.59.59.999999". On the primary connection,
// inside the caller's unit of work.
int S_history_table_insert(DB_INSTANCE* inst, int32_t column_count, const std::u16string& columns,
                           const std::u16string& from_column, const std::u16string& to_column,
                           const std::u16string& from_text, const DB_REGINFO& history, int64_t from_time,
                           const std::vector<int64_t>& values);

// The business table's generator state copied to the history's, but the row ids' (type
// 2), which number the history's own rows; no row to copy is success. A failure is
// logged with `failure` (its code) and returned.
int db_history_copy_generators(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                               const char* failure);

}  // namespace vyr::db2
