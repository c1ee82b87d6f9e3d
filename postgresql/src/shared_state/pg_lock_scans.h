// The table lock by name of storage migration. The scans of the lock tables and of the
// process rows and the purge of vanished connections beside it in pg_lock_scans.cpp are
// the store's (pg_shared_tables_store.h).
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"

namespace vyr::pg {

// Storage migration: an exclusive table lock of the instance's own connection on a
// registered table named by its qualified name, and its release (which answers 0).
int db_table_lock_exclusive_by_name(DB_INSTANCE* inst, const VYRWCHAR* table);
int db_table_unlock_by_name(DB_INSTANCE* inst, const VYRWCHAR* table);

}  // namespace vyr::pg
