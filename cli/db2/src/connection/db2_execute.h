// One SQL text run on its own statement, mapped the way its caller needs: prepared and
// executed (a statement that touches no row answers 100), or executed directly (no row
// is not a failure). Commit kinds 1 and 3 commit the statement's connection after
// success, 2 leaves its transaction open.
#pragma once

#include <string_view>

struct DB_INSTANCE;

namespace vyr::db2 {

constexpr int kDb2NoRow = 100;

// Prepared and executed on the primary connection: 0, 100, or the code of the prepared
// text's map. With keep_error the failure becomes the extended error; without it the
// extended error stays as it was.
int db_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind);
// The same on the autonomous connection.
int db_execute_ddlsql_secondary(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind);
// Executed directly on the primary connection: 0 (also for no row), or the code of the
// direct text's map.
int db_odbc_execute_ddlsql(DB_INSTANCE* inst, std::u16string_view sql, bool keep_error, int commit_kind);

}  // namespace vyr::db2
