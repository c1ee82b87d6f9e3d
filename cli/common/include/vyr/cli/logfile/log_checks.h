// What a new log file's record is checked against on a CLI back-end: its table's
// registration (through the server's hook), a layer log file's layer, and a named
// column's integer type. How the build names a registered table is its own.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The registration of the record's table (kept when the record holds it already); its
// table name rewritten by `table_name`; a log of no table (registration -1 in both) is
// kept as it is. -37 without one.
int db_log_resolve_registration(DB_INSTANCE* inst, std::u16string (*table_name)(const DB_REGINFO& registration),
                                DB_LOGFILE_INFO* info);
// A layer log file's layer id and spatial column, by its table; -37 for a table that is
// no layer.
int db_log_check_layer(DB_INSTANCE* inst, DB_LOGFILE_INFO* info);
// A named-column log file keeps values of an integer column of its table (64-bit ones
// too when `wide`): -38 without the column, -116 for another type.
int db_log_check_user_column(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info, bool wide);

}  // namespace vyr::cli
