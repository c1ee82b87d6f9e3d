// Locators with their properties for the CLI family's locator code (db2_locators.cpp).
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_REGINFO;

namespace vyr::db2 {

// The locator ids a registered table's metadata rows name (malloc'd).
int db_registered_table_locator_ids(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count);

// *only = 1 when the registered table keeps no locator id other than this one, else 0.
int db_table_uses_only_locator(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database,
                               const VYRWCHAR* owner, int32_t locator_id, int32_t* only);

}  // namespace vyr::db2
