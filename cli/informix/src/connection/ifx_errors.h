// Informix's SQLSTATE and native-number rules, as data for the common map: one table per
// statement path, each read first by state, then by native number, first match wins.
#pragma once

#include <cstdint>

#include "vyr/cli/connection/sqlstate_names.h"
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

// A driver state read under either of its names.
using vyr::cli::db_sqlstate_is;

// 1 when the state or the native number says the connection is gone.
int db_sqlstate_is_connection_lost(const char* sqlstate, int32_t native);

}  // namespace vyr::informix
