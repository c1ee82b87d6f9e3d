// Counts and largest ids of any table, read by one query on the primary connection.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// The table's rows (where `condition`, written by the engine, holds): 0; -37 for a
// missing table; else the statement layer's code, the extended error set.
int db_table_get_row_count_where(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view condition,
                                 int64_t* count);
int db_table_get_row_count(DB_INSTANCE* inst, std::u16string_view table, int64_t* count);
// The largest value of the column, 0 for an empty table.
int db_table_get_max_id(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view column, int64_t* id);

}  // namespace vyr::informix
