// Locators: what other operations ask about them.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// *only = 1 when the registered table uses no locator other than this one (its "Locator
// ID" metadata rows name no other id), else 0.
int db_table_uses_only_locator(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database,
                               const VYRWCHAR* owner, int32_t locator_id, int32_t* only);
// The ids as a malloc'd array the caller frees (none for an empty list).
int db_ids_hand_out(const std::vector<int32_t>& ids, int32_t** out, int32_t* count);
// The number in log-file names: the connection id when above 0, else one made from the
// clock and the process id.
int32_t db_log_name_number(const DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
