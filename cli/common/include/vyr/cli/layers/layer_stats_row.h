// The stored statistics row of a layer (base table or one version), read on a CLI
// back-end from the build's SELECT of the layer statistics table.
#pragma once

#include <cstdint>
#include <string_view>

#include "vyr/backend_api.h"

namespace vyr::cli {

// One row of the layer statistics table.
struct LayerStatsRow {
  int32_t layer_id = 0;
  int32_t version_id = 0;  // 0 or below: the base table
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  double minz = 0, minm = 0, maxz = 0, maxm = 0;
  int64_t total_features = 0, total_points = 0;
  int32_t last_analyzed = 0;
};

// The row the text selects (minx, miny, maxx, maxy, minz, maxz, minm, maxm,
// total_features, total_points, last_analyzed) into *row, which starts empty; a NULL
// keeps the empty value, a z or m range is taken whole. -267 without a row.
int db_layer_stats_read(DB_INSTANCE* inst, std::u16string_view sql, int32_t layer_id, int32_t version_id,
                        LayerStatsRow* row);

}  // namespace vyr::cli
