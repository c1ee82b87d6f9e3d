// DB2's optimizer statistics and reorganisation of a table through SYSPROC.ADMIN_CMD,
// the command bound as the procedure's one parameter with the names in it delimited.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The command of RUNSTATS (reorg false) or REORG of owner.table: -322 for a name with
// control characters.
int db_admin_cmd_text(const std::u16string& owner, const std::u16string& table, bool reorg, std::u16string* text);
// RUNSTATS of the table (owner defaulting to `default_owner`), committed unless `commit` is
// false (the caller's unit of work then holds it); the failure's code with the extended
// error.
int db_table_analyze(DB_INSTANCE* inst, const VYRWCHAR* default_owner, const VYRWCHAR* table, bool commit = true);
// REORG, then RUNSTATS of the same table, whose answer is returned; *count 0.
int db_table_reorg(DB_INSTANCE* inst, const VYRWCHAR* default_owner, const VYRWCHAR* table, int32_t* count);

}  // namespace vyr::db2
