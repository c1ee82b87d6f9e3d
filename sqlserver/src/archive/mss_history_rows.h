// Rows copied into a history table: every row of a select becomes an open version from
// a given moment, with a history row id of its own.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/cli/archive/history_rows.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

using vyr::cli::db_history_open_date;
using vyr::cli::db_history_timestamp;

// Copies every row of "SELECT <columns> <from>" (its 64-bit markers bound with
// `values`) into the history table with a new history row id, the from-date and the
// open to-date. -55 for a raster or unknown column type.
int S_history_table_insert(DB_INSTANCE* inst, int32_t column_count, const std::u16string& columns,
                           const std::u16string& from_column, const std::u16string& to_column,
                           const std::u16string& from_text, const DB_REGINFO& history,
                           const SQL_TIMESTAMP_STRUCT& from_date, const std::vector<int64_t>& values);

}  // namespace vyr::sqlserver
