// Layer exports of the back-end interface: the layer rows, the spatial column of a
// user table and its shape metadata.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
struct QO_LAYER;
struct KxCoordRef;
struct DB_REGINFO;

extern "C" {

// Layer rows. Insert resolves the layer's coordinate reference to an srid (written into
// the record) and fills an empty database name.
VYR_EXPORT int DB_sp_layers_def_insert(DB_INSTANCE* inst, QO_LAYER* layer);
VYR_EXPORT int DB_sp_layers_def_update(DB_INSTANCE* inst, QO_LAYER* layer);
VYR_EXPORT int DB_sp_layers_def_delete(DB_INSTANCE* inst, int32_t layer_id);
VYR_EXPORT int DB_sp_layers_def_change_table_name(DB_INSTANCE* inst, int32_t layer_id,
                                                  const VYRWCHAR* new_table);

// Storage kind and spatial-index parameters of a new layer (the first argument is not read).
VYR_EXPORT int DB_layer_verify(DB_INSTANCE* unused, QO_LAYER* layer);
VYR_EXPORT int DB_layer_verify_spatial_index_parameters(QO_LAYER* layer);
// 0 when the keyword asks for the storage the layer already has; -83 for another one.
VYR_EXPORT int DB_layer_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table,
                                        const VYRWCHAR* column, const VYRWCHAR* keyword);
VYR_EXPORT int DB_layer_drop_views(DB_INSTANCE* inst, int32_t layer_id);
VYR_EXPORT int DB_layer_add_anno_column(DB_INSTANCE* inst, int32_t layer_id);
// Nothing to do on this DBMS: 0.
VYR_EXPORT int DB_layer_create_views(DB_INSTANCE* inst, int32_t view_layer_id, const VYRWCHAR* grant_source,
                                     int32_t eflags, int32_t base_layer_id);
VYR_EXPORT int DB_layer_create_user_trigger(DB_INSTANCE* inst, const QO_LAYER* layer);
VYR_EXPORT int DB_layer_drop_user_trigger(DB_INSTANCE* inst, int32_t layer_id);
VYR_EXPORT int DB_layer_discover_spatial_tables(DB_INSTANCE* inst, QO_LAYER* layers, KxCoordRef** refs,
                                                char** texts, int32_t* count);
VYR_EXPORT int DB_layer_register_spatial_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration);

}  // extern "C"
