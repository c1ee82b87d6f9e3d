// The Spatial Extender grid index of a table's spatial column, found among the table's
// indexes as the one index whose only key column is that column.
#pragma once

#include <string>

#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_REGINFO;

namespace vyr::db2 {

// The index's name: -64 when there is none, -558 when there are several.
int db_spatial_index_find(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::u16string* name);
// Drops every such index; none there (or gone already) is success.
int db_spatial_index_drop(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
// The registration of the table through the server: false for none (-220), which is no
// failure; *rc another failure's code.
bool db_spatial_index_registration(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* reg, int* rc);

}  // namespace vyr::db2
