// Locators: what other operations ask about them.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// *only = 1 when the registered table uses no locator other than this one (its "Locator
// ID" metadata rows name no other id), else 0.
int db_table_uses_only_locator(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database,
                               const VYRWCHAR* owner, int32_t locator_id, int32_t* only);
// The number in log-file names: the connection id when above 0, else one made from the
// clock and the process id.
int32_t db_log_name_number(const DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
