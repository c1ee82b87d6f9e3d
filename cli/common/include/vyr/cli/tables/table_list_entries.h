// The entry of the table-list exports on a CLI build: the pointers checked, every output
// cleared before anything runs and a failed allocation answered -3; the listing itself
// is the build's.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/backend_api.h"

namespace vyr::cli {

// DB_table_list_tables: -65 without inst, count or names; spatial_columns and kinds
// are optional.
int db_table_list_tables_entry(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names, VYRWCHAR*** spatial_columns,
                               int32_t** kinds, const std::function<int()>& list);
// DB_table_list: -65 without inst, count or names.
int db_table_list_entry(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names, const std::function<int()>& list);

}  // namespace vyr::cli
