#include "vyr/cli/layers/spatial_index_run.h"

#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

bool sir_multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

void sir_set_sizes(QO_LAYER* layer, const double sizes[3]) {
  layer->gsize1 = sizes[0], layer->gsize2 = sizes[1], layer->gsize3 = sizes[2];
}

// The layer's index and, for a multiversioned registration, its adds table's.
int sir_enable_layer_indexes(DB_INSTANCE* inst, QO_LAYER* layer, bool registered, const DB_REGINFO& reg) {
  if (int rc = DB_layer_enable_attr_indices(inst, layer)) return rc;
  if (registered && sir_multiversioned(reg))
    if (int rc = DB_layer_enable_adds_indices(inst, layer, reg.registration_id)) return rc;
  return 0;
}

}  // namespace

int db_spatial_index_create_with_info(const SpatialIndexPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* table,
                                      const VYRWCHAR* column, const SPATIAL_INDEX_INFO& info) {
  QO_LAYER* layer = nullptr;
  if (int rc = P.column_layer(inst, table, column, &layer)) return rc;
  if (!layer) return P.create_table_index(inst, table, column, info);
  DB_REGINFO reg{};
  int rc = 0;
  const bool registered = P.registration(inst, table, &reg, &rc);
  if (rc != 0) return rc;
  double sizes[3] = {info.gsize1, info.gsize2, info.gsize3};
  // Sizes of 0 or less (or none at all) are measured.
  if (P.measure_grid && !(sizes[0] > 0))
    if ((rc = P.measure_grid(inst, layer, sizes))) return rc;
  sir_set_sizes(layer, sizes);
  if ((rc = sir_enable_layer_indexes(inst, layer, registered, reg))) return rc;
  layer->eflags &= ~P.load_only_flag;
  layer->gsize1 = layer->gsize2 = layer->gsize3 = 0;
  return DB_sp_layers_def_update(inst, layer);
}

int db_spatial_index_rebuild(const SpatialIndexPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* table,
                             const VYRWCHAR* column, void* context) {
  QO_LAYER* layer = nullptr;
  if (int rc = P.column_layer(inst, table, column, &layer)) return rc;
  if (!layer) return P.rebuild_table_index(inst, table, column, context);
  DB_REGINFO reg{};
  int rc = 0;
  const bool registered = P.registration(inst, table, &reg, &rc);
  if (rc != 0) return rc;
  // The old indexes may be gone already: making them again is what counts.
  (void)DB_layer_disable_attr_indices(inst, layer->layer_id);
  if (registered && sir_multiversioned(reg))
    (void)DB_layer_disable_adds_indices(inst, layer->layer_id, reg.registration_id);
  P.clear_error(inst);
  double sizes[3] = {layer->gsize1, layer->gsize2, layer->gsize3};
  if (P.measure_grid) {
    sizes[0] = sizes[1] = sizes[2] = 0;
    if ((rc = P.measure_grid(inst, layer, sizes))) return rc;
  }
  sir_set_sizes(layer, sizes);
  return sir_enable_layer_indexes(inst, layer, registered, reg);
}

}  // namespace vyr::cli
