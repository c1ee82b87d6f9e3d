// The set-up and check of the shared state's objects, and the layout of the process table.
#pragma once

#include <string>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// 0 when VYR_process_information has the current layout; -38 with *mark 1 when it has no
// nodename column, 2 when its nodename holds fewer than 256 characters.
int db_process_information_table_check(DB_INSTANCE* inst, int32_t* mark);
// Brings a table of the given mark to the current layout.
int db_process_information_table_upgrade(DB_INSTANCE* inst, int32_t mark);
// Whether the named constraint exists (REFERENTIAL_CONSTRAINTS with the referential flag,
// else TABLE_CONSTRAINTS of the database).
int db_constraint_exists(DB_INSTANCE* inst, const std::u16string& database, const std::u16string& schema,
                         const std::u16string& name, bool referential, bool* found);
// Drops the unique key process_uk of an older process table; 0 when there is none.
int db_pinfo_drop_process_uk(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
