// A layer's shapes moved to another spatial reference: its column unregistered from the
// Spatial Extender, every shape transformed in place (committed in slices), the column
// registered again under the new reference, its indexes and the adds table's check
// constraints made again. A failure part way registers the column again as it was.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/layer_record.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The upgrade of the layer to its coordinate reference's spatial reference (found or
// made), whose srid goes to *srid. *moved says the column is registered under it (the
// shapes moved), even when a later step (constraints, indexes, statistics) failed.
int db_layer_upgrade_spatial_ref(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid, bool* moved);

// Owner.table's shapes of `column` (rows selected by `select_column`) moved to `srid`,
// each cast to `type`, committed every autocommit interval.
int db_table_transform_srid(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                            const std::u16string& select_column, const std::u16string& column,
                            const std::u16string& type, int32_t srid);

// Every CHECK constraint of owner.table dropped, each committed.
int db_table_drop_check_constraints(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table);

}  // namespace vyr::db2
