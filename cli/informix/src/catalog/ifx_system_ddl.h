// The statements that make the engine's tables: the storage clauses of a DBTUNE record,
// checked before anything is sent, the driver's type names filled into column lists, and
// the grant of reading to PUBLIC.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "connection/ifx_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::informix {

constexpr bool kRecord = true;
constexpr int32_t kCommit = 1;
constexpr int32_t kCommitDdl = 3;

// An engine's table in the database form.
std::u16string systab(const DB_INSTANCE* inst, std::u16string_view table);
// Every slot a creator appends, checked: -66 for a clause that fails the check.
int check_slots(const DB_SYSTAB_STORAGE_CONFIG* st, std::initializer_list<int32_t> slots);
std::u16string slot_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot);
// A column list's placeholders filled: {INT}, {BIG}, {VAR}, {DBL} the driver's names of
// the ODBC types (-53 for one it lacks), {<table>} the engine's table in the database form.
int fill_text(DB_INSTANCE* inst, std::u16string_view text, std::u16string* out);
// "GRANT SELECT ON <table> TO PUBLIC", committed.
int grant_select(DB_INSTANCE* inst, std::u16string_view table);
// "GRANT EXECUTE ON <routine> TO PUBLIC" on a statement of its own, committed: 0, or -51
// with the diagnostics as the instance's extended error.
int grant_execute(DB_INSTANCE* inst, std::u16string_view routine);
// The release a routine of the engine answers, called "{ call <routine>( ) }" on the
// secondary connection, which is committed after the read; a NULL reads as 0. A failed
// prepare is -51 alone; a failed bind, execute or fetch prints `failed` (a "%d" for the
// code), sets the instance's extended error and is -51.
int db_routine_release(DB_INSTANCE* inst, std::u16string_view routine, const char* failed, int32_t* release);
// CREATE TABLE <name> (<columns>) <slot>, run with the record-error flag and the kind.
int create_table(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view name,
                 std::u16string_view columns, int32_t slot, int32_t kind);
// The same for the engine's table, the B_STORAGE slot, then the grant; an existing table
// passed over with `existing_ok`.
int create_and_grant(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view table,
                     std::u16string_view columns, int32_t kind, bool existing_ok = false);

// A configuration table made and granted, each failure printed with its line (a "%d"
// for the code).
int create_printing(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view table,
                    std::u16string_view columns, const char* create_failed, const char* grant_failed);

}  // namespace vyr::informix
