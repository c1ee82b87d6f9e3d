// TABLE_REGISTRY's rows written through the engine's procedures of the admin schema:
// insert, update and delete on the primary connection, each its own unit of work there
// (committed after success, rolled back after a failure), and the change of a table's
// name on the autonomous connection.
#pragma once

#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The insert; in auto-registering mode a row already there (the procedure's -803 or
// the statement's 23505) is -218 with the unit of work committed.
int db_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg, bool auto_registering);

}  // namespace vyr::db2
