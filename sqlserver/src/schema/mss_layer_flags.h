// What a layer's eflags say about its shapes, as the geometry-columns row keeps it: the
// CLI family's rule (vyr/cli/layers/layer_geometry_type.h).
#pragma once

#include "vyr/cli/layers/layer_geometry_type.h"

namespace vyr::sqlserver {

using vyr::cli::db_layer_flags_to_geometry_type;

}  // namespace vyr::sqlserver
