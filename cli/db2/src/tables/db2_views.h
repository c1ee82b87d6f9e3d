// Object-kind checks of table lists.
#pragma once

#include <string_view>

struct DB_INSTANCE;
struct DB_REGINFO;

namespace vyr::db2 {

// Whether a table's name is one the engine gives the side tables of registered tables:
// A, D, I or L (either case) and digits only, on an instance with the engine's tables.
bool db_table_name_is_internal(const DB_INSTANCE* inst, std::u16string_view name);
// Whether the catalogue lists the schema's table as a view: 0 with *is_view set, the
// prepare's code, or -51 with the extended error set.
int db_table_is_view(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view schema, bool* is_view);
// Marks a registration whose object is a view (object flag 0x80) and ends the primary's
// unit of work: 0, or -51 with the extended error set.
int db_is_object_view(DB_INSTANCE* inst, DB_REGINFO* registration);

}  // namespace vyr::db2
