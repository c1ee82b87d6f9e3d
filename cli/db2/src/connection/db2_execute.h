// One SQL text run on its own statement, mapped the way its caller needs: prepared and
// executed (a statement that touches no row answers 100), or executed directly (no row
// is not a failure). Commit kinds 1 and 3 commit the statement's connection after
// success, 2 leaves its transaction open.
#pragma once

#include <cstdint>
#include <string_view>

#include "vyr/odbc/cli_cursor.h"

struct DB_INSTANCE;

namespace vyr::db2 {

constexpr int kDb2NoRow = 100;
// The commit kind that leaves the statement's unit of work open for its caller.
constexpr int kDb2KeepOpen = 2;

// Prepared and executed on the primary connection: 0, 100, or the code of the prepared
// text's map. With keep_error the failure becomes the extended error; without it the
// extended error stays as it was.
int db_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind);
// The same on the autonomous connection.
int db_execute_ddlsql_secondary(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind);
// Executed directly on the primary connection: 0 (also for no row), or the code of the
// direct text's map.
int db_odbc_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind);

// Executes a prepared statement, n > 1 fetching n rows at a time: 0, 100 when it touched
// no row, QO_NO_MORE_ROWS for a query without a row, else the execute map's code.
int db_cli_execute_stmt(vyr::odbc::CliCursor& st, int32_t n);

// How a statement the caller keeps runs: with or without a first fetch, and whether its
// connection commits at the end (whatever the result).
enum class Db2StatementMode : int32_t {
  kFetchCommit = 5,
  kCommit = 6,
  kArrayCommit = 7,
  kFetch = 8,
  kArray = 9,
  kOnly = 2,
};
// Executes (when asked) and fetches a statement the caller keeps: 0, 110 when a fetch
// finds no row, else the statement map's code with the failure as the extended error;
// an execution that touches no row is a failure (-51, native 110). *fetched, when given,
// gets the rows of the fetch.
int db_odbc_execute_stmt(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, bool execute, int32_t n, int32_t* fetched,
                         Db2StatementMode mode);

}  // namespace vyr::db2
