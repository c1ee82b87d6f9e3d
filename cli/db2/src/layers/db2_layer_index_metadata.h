// A layer's spatial-index grid sizes kept as a METADATA row of its table (property
// "VYRSpatialIndex", the three sizes as "%e,%e,%e"), written through the metadata
// procedures.
#pragma once

#include "vyr/layer_record.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The row updated, or inserted with the next id of the metadata sequence (made first,
// after the largest id in use, where the database has none): 0 or the first failure.
int db_layer_store_spatial_index_metadata(DB_INSTANCE* inst, const QO_LAYER& layer);

}  // namespace vyr::db2
