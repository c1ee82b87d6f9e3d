// Calls of the engine's routines for the shared state on the secondary connection, each
// committed at once so that what it wrote is seen by every other connection whatever the
// user's transaction does; a failure rolls the secondary connection back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// Informix's answer for a routine it cannot resolve.
constexpr int32_t kRoutineMissing = -674;

// One input: an INTEGER, a BIGINT, a one-letter or longer narrow text, a wide text or a
// local DATETIME; `null` sends NULL.
struct RoutineValue {
  int32_t type;
  int64_t number = 0;
  std::u16string text;
  bool null = false;
  double real = 0;
};
RoutineValue routine_int(int64_t v, bool null = false);
RoutineValue routine_bigint(int64_t v);
RoutineValue routine_narrow(std::u16string v);
RoutineValue routine_wide(std::u16string v);
// The moment (engine seconds) as the server's local DATETIME YEAR TO SECOND.
RoutineValue routine_time(int64_t seconds);
// A FLOAT; `null` sends NULL.
RoutineValue routine_double(double v, bool null = false);

// "{call vyr.<name> (?,...,?)}", as the shared-state routines are called.
std::u16string db_routine_call_text(const DB_INSTANCE* inst, std::u16string_view name, int markers);

// What a function answered in its one row.
struct RoutineRow {
  int32_t code = 0;
  bool code_null = true;
};

// Runs a procedure (`answer` null) or a function whose row's first column is its answer
// and commits: 0, or the statement's code with its diagnostics as the extended error.
int db_call_routine(DB_INSTANCE* inst, std::u16string_view sql, const std::vector<RoutineValue>& inputs,
                    RoutineRow* answer);

// The same call on the connection of `role` (a vyr::odbc::kCursor* number) that leaves
// its transaction as it stands: *answer gets the row's first column (NULL reads 0).
// 0, or the statement's code (-51 for no row) with its diagnostics as the extended error,
// the failure's SQLSTATE in *sqlstate when given.
int db_run_routine(DB_INSTANCE* inst, std::u16string_view sql, const std::vector<RoutineValue>& inputs, int32_t role,
                   int32_t* answer, std::string* sqlstate = nullptr);

// A routine's own answer as the caller's code: an engine code written as -20000 less the
// code comes back as that code; -48, -49 and every other answer pass as they are.
int db_routine_code(int32_t answer);

// Ends a call's statement on the secondary connection, whose release commits it: after a
// failure (`rc` not 0) the connection is rolled back first and the failure, with the
// statement's diagnostics as the extended error, is the answer; else a failing commit.
int db_routine_finish(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int rc);

}  // namespace vyr::informix
