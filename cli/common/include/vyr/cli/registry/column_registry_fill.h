// COLUMN_REGISTRY filled from the registered tables: one row per column of each (as the
// DBMS describes it), with its row-id, nullable, shape, raster and XML marks and the
// layer's or raster column's description. Only exports run here.
#pragma once

#include "vyr/backend_api.h"

namespace vyr::cli {

// Every registration's rows written; 0, or the first failing lookup's or insert's code
// (a table that cannot be described is logged with what the administrator can do).
int column_registry_fill(DB_INSTANCE* inst);

}  // namespace vyr::cli
