// The row-id column a table holding a spatial type gets when its column becomes a layer's.
#pragma once

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::ora {

// The row-id column the system keeps for a table holding a spatial type (`table` as
// owner.table): an empty record is first read as the table's registration (-220 fine).
// A record with a row-id column already answers 0. Else the record is named after the
// table when it was empty and gets OBJECTID (flags 1 and 2), the column is added and
// numbered with its unique index, and a versioned record's second table (its adds
// table) gets the column too, the multiversioned view made again. 0 or the failure.
int db_spatial_type_table_add_rowid(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* second_table,
                                    DB_REGINFO* registration);

}  // namespace vyr::ora
