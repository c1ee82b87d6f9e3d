// COLUMN_REGISTRY on DB2: the rows written straight into the table while the
// installation fills it, and that fill over every registered table with DB2's marks.
#pragma once

#include <string>
#include <vector>

#include "vyr/column_reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The id of the layer (shape) or raster column (raster) a row's column carries, with
// the row's mark and a description taken from it when the row has none; 0 for other
// types and for a shape column that is no layer.
int db_column_registry_fill_object(DB_INSTANCE* inst, DB_COLUMN_REGINFO* row, int32_t* object_id);
// Every registration's rows, as the installation writes them into a new COLUMN_REGISTRY.
int db_column_registry_fill(DB_INSTANCE* inst);
// The registry rows of a table ("owner.table") as they are stored.
int db_column_registry_rows(DB_INSTANCE* inst, const std::u16string& table, std::vector<DB_COLUMN_REGINFO>* rows);

}  // namespace vyr::db2
