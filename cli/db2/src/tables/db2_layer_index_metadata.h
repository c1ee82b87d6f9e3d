// A layer's spatial-index grid sizes kept as a METADATA row of its table (property
// "VYRSpatialIndex", the three sizes as "%e,%e,%e"), written through the metadata
// procedures.
#pragma once

#include <string>

#include "vyr/layer_record.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// A grid size as the grid index's definition and its metadata row write it ("%e").
std::u16string db_grid_size_text(double size);

// The row updated, or inserted with the next id of the metadata sequence (made first,
// after the largest id in use, where the database has none): 0 or the first failure.
int db_layer_store_spatial_index_metadata(DB_INSTANCE* inst, const QO_LAYER& layer);

// The layer's grid sizes into its record: from its Spatial Extender grid index (read on
// the autonomous connection, which ends its own unit of work), else from its METADATA
// row. -64 (the sizes 0) when neither has them, or a failure's code.
int S_get_spatial_index_parms(DB_INSTANCE* inst, QO_LAYER* layer);
// The sizes of the METADATA row alone: -64 without one, or one whose value is not three
// numbers separated by commas.
int S_get_index_parms_from_metadata(DB_INSTANCE* inst, QO_LAYER* layer);

}  // namespace vyr::db2
