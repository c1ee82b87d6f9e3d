// Steps of converting a table's storage that survive an interruption: the migration mark
// on its registration, whether a marked conversion may resume, and column renames in the
// column registry.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"

struct DB_COLUMN_REGINFO;

namespace vyr::pg {

// Registration flag: the table's storage is being converted.
#define PG_REG_MIGRATING 0x200000

// 1 when the table carries the mark and no other session holds it, else 0.
int db_registration_migration_resumable(DB_INSTANCE* inst, const VYRWCHAR* table);
// Without flip sets the mark; with flip turns it over (off after a finished conversion).
int db_registration_set_migration_mark(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t flip);
// Renames the entry's column in the column registry and commits.
int db_update_column_registry(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry, const VYRWCHAR* new_column);

}  // namespace vyr::pg
