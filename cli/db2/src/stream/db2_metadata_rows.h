// Metadata rows written through the engine's procedures on the primary connection
// (tables/db2_metadata_calls.h), each write one unit of work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DB_INSTANCE;

namespace vyr::db2 {

// The rows whose record ids the query selects (its markers bound to the wide values)
// deleted in calls of up to ten ids, as one unit of work.
int db_metadata_delete_by_query(DB_INSTANCE* inst, const std::u16string& query,
                                const std::vector<std::u16string>& values);

}  // namespace vyr::db2
