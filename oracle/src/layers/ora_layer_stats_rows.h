// The stored statistics row of a layer (its base table or one version): extent, z and m
// ranges and totals, read for the extent statistics of a query and written through the
// admin schema's layer_stats_util package.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

struct OraLayerStatsRow {
  int32_t layer_id = 0;
  int32_t version_id = 0;  // 0 or below: the base table, stored as NULL
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  // An empty range holds DB_ENVELOPE_EMPTY_MIN in its minimum and _MAX in its maximum.
  double minz = 0, minm = 0, maxz = 0, maxm = 0;
  int64_t total_features = 0;
  int32_t total_points = 0;
};

// A layer without a row gives 0 with the extent and both ranges empty; -51 for a failed
// read, its error kept.
int db_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, OraLayerStatsRow* out);
// Its totals alone, as the streams read them through the instance.
int32_t db_layer_stats_totals(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, int64_t* features,
                              int64_t* points);
// The row written as the package's record, stamped with the DBMS's time. -51 for a
// failed call; the package's own codes -20998..-20001 as -998..-1.
int db_sp_layer_stats_def_insert(DB_INSTANCE* inst, const OraLayerStatsRow* row);
int db_sp_layer_stats_def_update(DB_INSTANCE* inst, const OraLayerStatsRow* row);
int db_sp_layer_stats_def_delete(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id);

}  // namespace vyr::ora
