// Metadata rows written through the engine's procedures on the primary connection. A
// write is one unit of work: outside a user transaction it is committed or rolled back
// whole; inside one it runs under a savepoint, which a failure rolls back to, and the
// user's commit decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DB_INSTANCE;

namespace vyr::db2 {

// The ids one delete call takes; the places it does not need are -1.
constexpr size_t kMetadataIdsPerCall = 10;

// The rows whose record ids the query selects (its markers bound to the wide values)
// deleted in calls of up to ten ids, as one unit of work.
int db_metadata_delete_by_query(DB_INSTANCE* inst, const std::u16string& query,
                                const std::vector<std::u16string>& values);

}  // namespace vyr::db2
