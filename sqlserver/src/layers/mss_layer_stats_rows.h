// The stored statistics row of a layer (base table or one version) and the rewrite of a
// column-registry row, its name included.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/cli/layers/layer_stats_row.h"
#include "vyr/column_reginfo.h"

namespace vyr::sqlserver {

// One row of VYR_layer_stats (vyr/cli/layers/layer_stats_row.h).
using MSS_LAYER_STATS_ROW = vyr::cli::LayerStatsRow;

// -267 when the table has no row for the layer and version.
int db_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, MSS_LAYER_STATS_ROW* stats);
// The row of the old column name takes the entry's values; size, decimal digits and
// object id travel only for the column types that have them. -55 for type 99.
int db_col_registry_def_update(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry, int32_t object_id,
                               const VYRWCHAR* old_column);

}  // namespace vyr::sqlserver
