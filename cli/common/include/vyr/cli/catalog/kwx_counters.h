// The kwexstore tables' change counters, which clients poll to know whether their copies
// of those tables are stale. The counters' table name is the caller's.
#pragma once

#include <cstdint>
#include <string_view>

#include "vyr/backend_api.h"

namespace vyr::cli {

// The exports' bodies over the counters' table.
int db_kwxtable_get_timestamp(DB_INSTANCE* inst, std::u16string_view counters, const VYRWCHAR* table,
                              uint32_t* counter);
int db_kwxtable_get_timestamp_list(DB_INSTANCE* inst, std::u16string_view counters, DB_KWX_TABLE_TIMESTAMP** list,
                                   int32_t* count);

}  // namespace vyr::cli
