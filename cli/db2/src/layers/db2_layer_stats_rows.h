// A layer's statistics row of the engine's layer-statistics table (extent, z and m
// ranges, feature and point totals, for the base table or one version), read, and
// written through the engine's procedures on the primary connection, each write
// committed or rolled back there.
#pragma once

#include <cstdint>

#include "vyr/cli/layers/layer_stats_row.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// 0, -267 without a row, -51 with the extended error.
int db_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, vyr::cli::LayerStatsRow* row);
int db_layer_stats_row_insert(DB_INSTANCE* inst, const vyr::cli::LayerStatsRow& row);
int db_layer_stats_row_update(DB_INSTANCE* inst, const vyr::cli::LayerStatsRow& row);
int db_layer_stats_row_delete(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id);

}  // namespace vyr::db2
