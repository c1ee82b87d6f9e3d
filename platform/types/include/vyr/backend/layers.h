// Layer exports of the back-end interface: the layer rows, the spatial column of a
// user table and its shape metadata.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
struct QO_LAYER;
struct KxCoordRef;
struct DB_REGINFO;
struct DB_TABLE_METADATA;
struct DB_STREAM;
struct DB_COLUMN_DEF;

#define DB_SPATIAL_INDEX_NAME_LEN 160

// The client's description of a spatial index. Empty extents and ranges hold 9.999e35
// in their minimum fields and -9.999e35 in their maximum fields.
typedef struct SPATIAL_INDEX_INFO {
  VYRWCHAR index_name[DB_SPATIAL_INDEX_NAME_LEN];
  double minx, miny, maxx, maxy;
  int32_t dimension_flags;  // 0x10000 z values, 0x80000 measures
  KxCoordRef* coordref;
  double minz, minm, maxz, maxm;
  double gsize1, gsize2, gsize3;
} SPATIAL_INDEX_INFO;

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

// The spatial (GiST) index of a table's spatial column; for a layer also the layer row's
// index state and the index of a versioned table's adds table.
VYR_EXPORT int DB_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
VYR_EXPORT int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table,
                                                       const VYRWCHAR* column, const SPATIAL_INDEX_INFO* info);
VYR_EXPORT int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
VYR_EXPORT int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                               SPATIAL_INDEX_INFO* info);
VYR_EXPORT int DB_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);

// Layer tables: checks before registration, the spatial column added to a user table,
// the layer's indexes and its load-only and normal I/O modes, grants.
VYR_EXPORT int DB_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration);
VYR_EXPORT int DB_layer_alter_user_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration);
VYR_EXPORT int DB_layer_create_tables(DB_INSTANCE* inst, int32_t unused, const VYRWCHAR* table, int32_t eflags);
VYR_EXPORT int DB_layer_drop_tables(DB_INSTANCE* inst, int32_t layer_id);
VYR_EXPORT int DB_layer_enable_attr_indices(DB_INSTANCE* inst, const QO_LAYER* layer);
VYR_EXPORT int DB_layer_disable_attr_indices(DB_INSTANCE* inst, int32_t layer_id);
VYR_EXPORT int DB_layer_enable_adds_indices(DB_INSTANCE* inst, const QO_LAYER* layer, int64_t registration_id);
VYR_EXPORT int DB_layer_disable_adds_indices(DB_INSTANCE* inst, int32_t layer_id, int64_t registration_id);
VYR_EXPORT int DB_layer_set_load_only_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration,
                                           int32_t unused);
VYR_EXPORT int DB_layer_set_normal_io_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration,
                                           int32_t unused);
VYR_EXPORT int DB_layer_truncate(DB_INSTANCE* inst, int32_t layer_id, DB_REGINFO* registration);
VYR_EXPORT int DB_layer_get_max_fid(DB_INSTANCE* inst, int32_t layer_id, int64_t* max_fid);
// mask: 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE.
VYR_EXPORT int DB_layer_grant_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, int32_t grant_option,
                                     const VYRWCHAR* grantee);
VYR_EXPORT int DB_layer_revoke_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask,
                                      const VYRWCHAR* grantee);

// A table as the DBMS describes it (mask: 2 privileges, 4 defaults, 8 primary key, 0x10
// everything with the unique flags); the caller frees what the record points at.
VYR_EXPORT int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                          int32_t mask, DB_TABLE_METADATA* metadata);
// Shape type, srid (-999 not known, -998 none), coordinate-system kind (0 here), shape
// flags, index dimensions and two envelopes (minimum x, y, maximum x, y) of a column.
VYR_EXPORT int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                       const VYRWCHAR* column, int32_t* shape_type, int32_t* srid, int32_t* cs_kind,
                                       int32_t* shape_flags, int32_t* index_dims, double* envelope,
                                       double* envelope2);
VYR_EXPORT int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                     const VYRWCHAR* column, int32_t unused, KxCoordRef* coordref);
// zm: minimum z, minimum m, maximum z, maximum m.
VYR_EXPORT int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                           const VYRWCHAR* column, int32_t unused1, int32_t unused2,
                                           double* envelope, double* zm);
// Columns of an SQL text and, for its one spatial column, srid, storage kind, coordinate
// reference and its id (-998 none) and z/m shape flags; -47 without a spatial column,
// -133 with more than one. The caller frees the definitions.
VYR_EXPORT int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, int16_t* count,
                                       DB_COLUMN_DEF** definitions, int32_t* srid, int32_t* storage_kind,
                                       int32_t* coordref_id, int32_t* shape_flags, KxCoordRef* coordref);
// The srid to store a coordinate reference under: kind 7 the engine's, 8 PostGIS's.
VYR_EXPORT int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t kind, KxCoordRef* coordref, int32_t* srid);

// Layer rows of the instance.
VYR_EXPORT int DB_instance_get_layer_count(DB_INSTANCE* inst, int64_t* count);

// Steps of the server's layer workers. Grants (grant 1) or revokes (0) the engine
// administrator's access to a new layer's storage.
VYR_EXPORT int DB_layer_grant_vyr_privileges(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t grant);
// What the DBMS keeps about a layer in its own geometry type, beyond the column.
VYR_EXPORT int DB_layer_delete_sqltype_metadata(DB_INSTANCE* inst, const QO_LAYER* layer);
// The spatial-index table of a layer that gained a secondary coordinate reference.
VYR_EXPORT int DB_layer_alter_spix_table(DB_INSTANCE* inst, const QO_LAYER* layer);
// Clears the shapes of the entity kinds given (eflags shape-kind bits).
VYR_EXPORT int DB_layer_delete_feat_by_entity(DB_INSTANCE* inst, int32_t layer_id, int32_t entities);
VYR_EXPORT int DB_layer_enable_spix_indices(DB_INSTANCE* inst, int32_t layer_id);
VYR_EXPORT int DB_layer_delete_anno_column(DB_INSTANCE* inst, int32_t layer_id);
// The spatial index of an ST_Geometry layer, and of a layer in the DBMS's own type.
VYR_EXPORT int DB_stgeom_create_index(DB_INSTANCE* inst, const QO_LAYER* layer);
VYR_EXPORT int DB_sqltype_create_index(DB_INSTANCE* inst, const QO_LAYER* layer);

}  // extern "C"
