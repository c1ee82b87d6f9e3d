// A table's spatial index made, or made again: for a layer's column by the layer's own
// index functions, its LAYERS row kept in step; for any other table by the build's own
// index. What the build hands in: how it finds the layer and the registration, its index
// of a bare table, its load-only flag and, where its index has grid sizes, how they are
// measured.
#pragma once

#include <cstdint>

#include "vyr/backend/layers.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct SpatialIndexPolicy {
  // The layer of the table's column: 0 with null for none.
  int (*column_layer)(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, QO_LAYER** layer);
  // The table's registration: true for one; false for none, with *rc another failure's
  // code.
  bool (*registration)(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* reg, int* rc);
  // The index of a table that is no layer, as the caller describes it.
  int (*create_table_index)(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                            const SPATIAL_INDEX_INFO& info);
  // The index of a table that is no layer made again; `context` as the caller gave it.
  int (*rebuild_table_index)(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, void* context);
  // A layer's grid sizes measured from its shapes; null where the index has none.
  int (*measure_grid)(DB_INSTANCE* inst, QO_LAYER* layer, double sizes[3]);
  void (*clear_error)(DB_INSTANCE* inst);
  // The layer's flag of load-only mode (its spatial index off).
  int32_t load_only_flag;
};

// With a layer: the caller's grid sizes (measured when the first is not above 0), the
// layer's indexes and, for a multiversioned registration, its adds table's made, the
// layer out of load-only mode and its row written. Otherwise the bare table's index.
int db_spatial_index_create_with_info(const SpatialIndexPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                                      const VYRWCHAR* column, const SPATIAL_INDEX_INFO& info);
// With a layer: its indexes (and the adds table's) dropped, its sizes measured again and
// the indexes made with them. Otherwise the bare table's index made again.
int db_spatial_index_rebuild(const SpatialIndexPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                             const VYRWCHAR* column, void* context);

}  // namespace vyr::cli
