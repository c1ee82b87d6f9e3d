// The grid of a layer of evenly spread points, alike on every back-end: the layer's
// envelope (the features' own when the layer's is empty), its rows as the back-end
// counts them, and one level sized to hold about one feature a cell.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"

namespace vyr::common {

// 0 with *g1 set; 0 with *g1 0 when the estimator is to decide; QO_NO_SPATIAL_COLUMN
// when no grid came and the layer's own envelope is empty. count_rows answers the
// layer's row count (it runs only over an envelope with width and height); its
// failure, or the envelope's, is the answer.
int db_layer_point_grid(DB_INSTANCE* inst, const QO_LAYER* layer, const std::function<int(int64_t* rows)>& count_rows,
                        double* g1);

}  // namespace vyr::common
