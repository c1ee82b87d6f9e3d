// The locator rows of the metadata table that other folders read.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// 1 in *only when no METADATA row links the table to a locator other than this one;
// 0, or -51 (logged).
int db_table_has_any_locator(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& owner,
                             int32_t locator_id, int32_t* only);

}  // namespace vyr::ora
