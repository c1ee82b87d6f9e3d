// DB2 for z/OS has no column-organised tables and takes no ORGANIZE BY clause.
#pragma once

#include "connection/db2_instance.h"

namespace vyr::db2 {

inline bool db_tables_organised_by_row(const DB_INSTANCE*) { return false; }

}  // namespace vyr::db2
