// Informix's SQLSTATE and native-number rules, as data for the common map: one table per
// statement path, each read first by state, then by native number, first match wins.
#pragma once

#include <cstdint>

#include "vyr/common/cursor.h"
#include "vyr/common/sqlstate_map.h"
#include "vyr/types.h"

namespace vyr::informix {

// The driver's native numbers the maps and their callers tell apart.
constexpr int32_t kTriggerMissing = -634;  // a DROP of a trigger that is not there
constexpr int32_t kConnectionBroken = -25580;

// A statement prepared and run on a statement of its own (db_execute_ddlsql).
const vyr::common::SqlstateMap& execute_rules();
// A prepared statement's execution through the CLI cursor (the profile's diagnosis).
const vyr::common::SqlstateMap& statement_rules();
// A text run directly (db_odbc_execute_ddlsql).
const vyr::common::SqlstateMap& direct_rules();
// A prepared raw statement run again (db_odbc_execute_stmt).
const vyr::common::SqlstateMap& raw_statement_rules();

// Whether the state a diagnostic arrived with is `named`, the state in its ODBC 2 or its
// ODBC 3 name, letters in either case. The driver manager hands an ODBC 3 application
// each ODBC 2 state under its successor ("S0002" arrives as "42S02", "S1000" as
// "HY000"); "37000" and "42000" both arrive as "42000", so a test of either answers
// for both and the first in the caller's order wins.
bool db_sqlstate_is(const char* arrived, const char* named);
bool db_sqlstate_is(const vyr::common::CursorError& error, const char* named);

// 1 when the state or the native number says the connection is gone.
int db_sqlstate_is_connection_lost(const char* sqlstate, int32_t native);

}  // namespace vyr::informix
