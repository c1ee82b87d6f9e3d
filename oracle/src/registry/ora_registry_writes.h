// The table registry's and the column registry's rows, written through the admin
// schema's registry_util. The registration writes leave the transaction to the caller;
// the column-registry writers commit, as their callers expect.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// Which of a column-registry row's size, decimal digits and object id are stored (the
// others are NULL), by client column type. Type 99 has no row through the package.
struct ColumnRegistryNulls {
  bool size = false, digits = false, object_id = false;
};
ColumnRegistryNulls db_column_registry_stored(int32_t vyr_type);

// The registration update with the commit left to the package (commit nonzero: it
// commits).
int db_sp_registry_def_update_txn(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t commit);
// Rewrites the row of the column known as `old_column` with the record, its name
// included; object_id is the layer or raster column of a shape or raster column.
int db_column_registry_def_rename(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* column, int32_t object_id,
                                  const VYRWCHAR* old_column);

}  // namespace vyr::ora
