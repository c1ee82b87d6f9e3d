// The layers table's rows, written only through the admin schema's layers_util: each
// write is one anonymous block whose :sql_code and :error_string say how it went. None
// commits; the caller's transaction decides.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// The geometry-columns row's type from the layer's eflags: the last of points (1),
// lines (3), areas (5) allowed wins, +6 with multipart shapes; 6 for more than one kind
// stored as SDO_GEOMETRY.
int32_t db_layer_geometry_type(int32_t eflags);

// Rewrites the layer row as the update does and renames its spatial column; the mask is
// stored as given and no spatial reference follows.
int S_update_layers_def(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* new_spatial_column);
// The layer's three grid sizes recorded in its layers row by the package, which commits.
int S_update_layer_grids(DB_INSTANCE* inst, const QO_LAYER* layer);

// Marks a layer geodetic (layer-mask bit 2, written through layers_util) when its
// column's metadata srid, checked against the layer's system, is geographic in Oracle;
// 0 also when it is not or cannot be told, else the package's answer.
int db_flag_autoreg_geodetic(DB_INSTANCE* inst, QO_LAYER* layer);

}  // namespace vyr::ora
