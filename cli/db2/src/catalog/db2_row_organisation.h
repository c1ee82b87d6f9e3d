// Whether a new table's DDL asks for row organisation: DB2 10.5 and later make
// column-organised tables where the database says so, which the engine's tables and
// their updates must not be.
#pragma once

#include "connection/db2_instance.h"

namespace vyr::db2 {

inline bool db_tables_organised_by_row(const DB_INSTANCE* inst) {
  return inst->dbms_major > 10 || (inst->dbms_major == 10 && inst->dbms_minor >= 5);
}

}  // namespace vyr::db2
