// A new row-id column of a registered table numbered: consecutive ids from the
// registration's minimum id, written row by row through a positioned update.
#pragma once

#include "connection/db2_instance.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// 0; -37 for a missing table, -38 for a missing column, -322 for names that are none,
// -51 otherwise (the extended error set).
int db_table_fill_rowid_column(DB_INSTANCE* inst, const DB_REGINFO* registration);

}  // namespace vyr::db2
