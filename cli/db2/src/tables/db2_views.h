// Object-kind checks of table lists.
#pragma once

#include <string_view>

struct DB_INSTANCE;

namespace vyr::db2 {

// Whether a table's name is one the engine gives the side tables of registered tables:
// A, D, I or L (either case) and digits only, on an instance with the engine's tables.
bool db_table_name_is_internal(const DB_INSTANCE* inst, std::u16string_view name);

}  // namespace vyr::db2
