// The client's lists of DB2 tables: by content (with the Spatial Extender column of each,
// the engine's own tables left out) and by what a user may do with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vyr::db2 {

// The content listing's statement for the flags (DB_LIST_*), on a database with or
// without the engine's tables, for the connected user's `grantees` names. Its markers
// take the connected user, the names twice over, then the user again.
std::u16string db_table_list_tables_sql(bool system_tables, int32_t flags, size_t grantees);

}  // namespace vyr::db2
