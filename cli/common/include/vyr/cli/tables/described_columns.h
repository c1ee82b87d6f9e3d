// A described SELECT's columns handed to a caller: as the caller's own array of column
// definitions with the query's spatial column found, or as a table's column metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"

namespace vyr::cli {

// The definitions copied into one calloc'ed array the caller frees (*out, *count); the
// last shape column in *spatial and how many there are in *spatial_count (a query has
// one spatial column only when the count is 1). -3 when the array cannot be had.
int db_hand_out_column_defs(const std::vector<DB_COLUMN_DEF>& defs, DB_COLUMN_DEF** out, int16_t* count,
                            const DB_COLUMN_DEF** spatial, int* spatial_count);

// md->columns made from the definitions (name, type, size, digits, nullability), then
// `spatial` given each column with its index to add what its DBMS knows of its shapes;
// its first failure is returned. -3 when the array cannot be had.
int db_metadata_columns_from_defs(DB_TABLE_METADATA* md, const std::vector<DB_COLUMN_DEF>& defs,
                                  const std::function<int(size_t index, DB_COLUMN_METADATA& column)>& spatial);

}  // namespace vyr::cli
