// The spatial index a layer record asks for, as each back-end's check of it reads it
// before applying what its DBMS allows.
#pragma once

#include <cstdint>

#include "vyr/layer_record.h"

namespace vyr::common {

struct AskedSpatialIndex {
  int32_t kind = 0;  // the core library's kinds: 1 grid, 0 to be chosen, -1 none, ...
  double p1 = 0, p2 = 0, p3 = 0;
};

// QO_INVALID_POINTER for no layer, else 0 or the core library's code for grid
// sizes that name no kind.
int db_layer_asked_spatial_index(const QO_LAYER* layer, AskedSpatialIndex* asked);

}  // namespace vyr::common
