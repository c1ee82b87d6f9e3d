// Metadata rows of the admin schema's metadata table, written through its installed
// procedures: inserts, updates, deletes ten ids a call, and deletes of the rows a query
// selects (its values bound, never pasted).
#pragma once

#include <string>
#include <vector>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// Runs a SELECT of record ids with its "?" markers bound to the texts as NVARCHAR and
// deletes those rows ten a call; -267 when it selects none.
int db_metadata_delete_by_query(DB_INSTANCE* inst, const std::u16string& query,
                                const std::vector<std::u16string>& values);

}  // namespace vyr::sqlserver
