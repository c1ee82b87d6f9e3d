// The DBMS's type names of the ODBC SQL types the back-end writes in DDL, asked of the
// driver once per process and kept for every connection.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// The DBMS's name of an SQL type (1, 2, 3, 4, 5, 7, 8, 12, -1, -3, -4, -5, -102, -103):
// the cached name, else the driver's first type of it (SMALLINT falling back to
// INTEGER's name, DOUBLE to FLOAT's, then REAL's, VARCHAR to CHAR's). -53 when the
// driver has none, so that no DDL is written without one; -51 for another type or a
// driver failure (the extended error).
int db_get_data_type(DB_INSTANCE* inst, int16_t sql_type, std::u16string* name);

}  // namespace vyr::informix
