// Statements of the Informix back-end on a statement of their own: run and, by the
// caller's commit kind, committed; their failures read through Informix's rules.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ifx_instance.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// Commit kinds: 1 and 3 commit the connection after the statement (also after one that
// touched no row); every other kind leaves the transaction open.
constexpr int32_t kCommitAfter = 1;
constexpr int32_t kKeepOpen = 2;
// A searched change that touched no row (the driver's no-data).
constexpr int kNoRowTouched = 100;

// Prepares and runs one statement on the primary connection (the secondary's twin on the
// secondary). 0; 100 for a change that touched no row; else the code of Informix's
// rules: the natives callers test (-268, -315, -370, -625, -673, -674) pass through, a
// missing trigger (-634) is 0 with a warning logged, a lost connection is -409. With
// `record_error` the failure is the instance's extended error.
int db_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool record_error, int32_t kind);
int db_execute_ddlsql_secondary(DB_INSTANCE* inst, std::u16string_view sql, bool record_error, int32_t kind);

// Kinds of a prepared raw statement's execution: 5 and 8 fetch after it, 7 and 9 run a
// parameter array; 2, 8 and 9 leave the transaction open, every other kind commits.
constexpr int32_t kFetchAfter = 5;
constexpr int32_t kParamArray = 7;
// No row to fetch after an execution.
constexpr int kNoRowFetched = 110;

// Runs a statement prepared on the cursor's raw calls (allocateOn, prepareStatementText,
// its markers bound), `sets` parameter sets of it for the array kinds (none runs
// nothing), and fetches `sets` rows (one at least) for the fetching kinds into
// *fetched. Every failure is the instance's extended error.
int db_odbc_execute_stmt(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement, bool execute, uint64_t sets,
                         SQLULEN* fetched, int32_t kind);

// Prepares a text on the cursor's statement of the primary connection: a missing table
// or view is -37 without a line in the log, any other failure -51, logged.
int db_cli_prepare_stmt(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, std::u16string_view sql);

}  // namespace vyr::informix
