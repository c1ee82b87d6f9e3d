// A layer's spatial index "A<layer id>_IX1", dropped and made again with the layer's grid
// sizes, the sizes kept as the table's spatial-index metadata row (each build its own way).
#pragma once

#include "vyr/backend_api.h"

namespace vyr::db2 {

int db_layer_create_grid_index(DB_INSTANCE* inst, const QO_LAYER* layer);

}  // namespace vyr::db2
