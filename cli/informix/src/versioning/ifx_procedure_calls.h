// The calls of the engine's versioning routines: each answers one row holding its code
// (0, an engine code less 20000, or the DBMS's own) and a message. The code is read
// before the connection that ran the call is ended; a cursor's release on the secondary
// connection commits it, so a failure rolls that connection back first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

constexpr int32_t kProcedureMessageLen = 256;

// The call prepared with (client type, size) pairs on the connection of `role`: 0 or -51
// with the statement's diagnostics.
int db_procedure_prepare(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const std::u16string& sql,
                         const std::vector<int32_t>& pairs, int32_t role);
// Runs the bound call and reads its row's code and message (columns given, 1 the
// first); the cursor stays on the row for the caller's other columns. 0, or -51 with the
// statement's diagnostics (no row is a failure), printed under `what`.
int db_procedure_run(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int16_t code_column, int16_t message_column,
                     int32_t* code, VYRWCHAR* message, const char* what);
// A non-zero code as the caller's, with "Error executing stored procedure <label>" and
// the returned message as the second text.
int db_procedure_mapped(DB_INSTANCE* inst, int32_t code, const VYRWCHAR* message, const std::u16string& label);
// The bound call run (after binding that gave `rc`) and its code (column 1, its
// message column 2) as the caller's: db_procedure_run, then db_procedure_mapped.
int db_procedure_answer(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, const std::u16string& label,
                        const char* what);
// Ends the call after `rc`: committed on 0 (a failed commit -51), else rolled back, the
// failure kept as the extended error; in the caller's transaction nothing is ended.
int db_procedure_end(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, bool in_transaction);

}  // namespace vyr::informix
