// SQL Server's own statistics of tables and indexes.
#pragma once

#include <string_view>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// Whether a WITH part holds only the options, numbers and ON/OFF values of UPDATE STATISTICS.
bool db_statistics_options_valid(std::u16string_view options);
// One UPDATE STATISTICS of a table, or of one of its indexes, in a definition transaction;
// a missing statistics object (DBMS error 3739) counts as done, any other failure keeps
// the statement in the extended error. -66 for options UPDATE STATISTICS does not know.
int db_table_analyze_schema_object(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                   const VYRWCHAR* options);

}  // namespace vyr::sqlserver
