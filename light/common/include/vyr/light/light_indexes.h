// A table's indexes as the light builds look at them for a spatial column: the build's
// own DB_table_describe_indexes and DB_table_drop_index do the DBMS's part.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/common/index_descriptions.h"
#include "vyr/light/light_instance.h"

namespace vyr::light {

// Frees a list of DB_table_describe_indexes.
using vyr::common::db_free_index_descriptions;
// The one single-column index on the column: -64 none, -558 several.
int db_find_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::u16string* index);
// Drops every single-column index on the column (one already gone is no failure).
int db_drop_spatial_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);

}  // namespace vyr::light
