// One number asked of DB2, and the index the VERSIONS table's state lookups need.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/db2_instance.h"

namespace vyr::db2 {

// The first column of the query's first row: 0; -37 for a missing table, -4 without a
// row (the value untouched), else the failing call's code (the extended error set).
int db_fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value);
int db_fetch_int64(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value);

// Makes the index VER_STATE_IX on VERSIONS(STATE_ID) of the engine's schema when the
// catalogue has none by that name (committed): 0 or the failing step's code.
int db_versions_state_index_ensure(DB_INSTANCE* inst);

}  // namespace vyr::db2
