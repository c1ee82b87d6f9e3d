// One value read by a query of its own, and the DBMS's plan trace switched on or off,
// both on the primary connection.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// The first column of the first row of `sql`: 0 (a NULL reads as 0); -37 for a missing
// table or view; -4 when no row answers, the value left as it was; else the statement
// layer's code. Every failure but -4 is the instance's extended error.
int db_fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value);
int db_fetch_int64(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value);

// "SET EXPLAIN ON" or "SET EXPLAIN OFF": 0, or -51 with the diagnostics as the instance's
// extended error.
int db_analyze_sql(DB_INSTANCE* inst, bool on);

}  // namespace vyr::informix
