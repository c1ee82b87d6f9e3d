// The statements of the two table listings, as their flags and masks write them.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// The content listing of DB_table_list_tables: the user bound four times.
std::u16string db_table_content_sql(const DB_INSTANCE* inst, int32_t flags);
// The privilege listing of DB_table_list: the user bound three times.
std::u16string db_table_list_sql(int32_t mask);

}  // namespace vyr::informix
