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
// The statistics of every index of a table in listing order; -64 for a table without one.
int S_update_index_statistics(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options);
// UPDATE STATISTICS of the table and the side tables the mask selects (0x2 adds, 0x4
// deletes, 0x10 layer tables, 0x20 the table, 0x40 raster tables, 0x80 XML tables); 246
// selects all and passes over side objects that do not exist.
int S_update_table_statistics_by_mask(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options,
                                       int32_t mask);
// The same selection, with the statistics of every index of each table.
int S_update_index_statistics_by_mask(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options,
                                       int32_t mask);

}  // namespace vyr::sqlserver
