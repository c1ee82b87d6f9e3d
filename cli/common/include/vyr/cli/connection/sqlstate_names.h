// A driver state under either of its names. The driver manager hands an ODBC 3 application
// each ODBC 2 state renamed ("S0002" arrives as "42S02", "S1000" as "HY000", "22005" as
// "22018"), so a test written with the older name never matches unless it reads both.
#pragma once

#include "vyr/common/cursor.h"

namespace vyr::cli {

// Whether the state a diagnostic arrived with is `named`, the state in its ODBC 2 or its
// ODBC 3 name, letters in either case. "37000" and "42000" both arrive as "42000", so a
// test of either answers for both and the first in the caller's order wins.
bool db_sqlstate_is(const char* arrived, const char* named);
bool db_sqlstate_is(const vyr::common::CursorError& error, const char* named);

}  // namespace vyr::cli
