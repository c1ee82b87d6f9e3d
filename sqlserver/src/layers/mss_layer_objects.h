// The DBMS objects around a layer's tables: the user triggers of binary layers, the SRID
// check constraints and native spatial index of geometry and geography layers, and the
// clustered index a table has. Every name a statement carries is a bracketed identifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/mss_layer_flags.h"
#include "connection/mss_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

constexpr int32_t kLayerBinaryStorage = 0x1000000 | 0x2000000;
constexpr int32_t kLayerLoadOnly = 0x100000;
constexpr int32_t kLayerIsView = 0x20000000;

inline bool db_layer_is_native(const QO_LAYER& l) { return (l.eflags & kLayerNativeStorage) != 0; }
inline bool db_layer_is_binary(const QO_LAYER& l) { return (l.eflags & kLayerBinaryStorage) != 0; }

// [database].[owner].[table] (the database left out when empty).
std::u16string db_layer_sql_name(std::u16string_view database, std::u16string_view owner, std::u16string_view table);
// The business table, its feature (f) or spatial-index (s) table, and the adds table of a
// registration, each as bracketed parts.
std::u16string db_layer_business_sql(const QO_LAYER& layer);
std::u16string db_layer_storage_sql(const QO_LAYER& layer, char16_t letter);
std::u16string db_layer_adds_sql(const QO_LAYER& layer, int64_t registration_id);

// The name of the table's clustered index, empty when it has none; the table's name is
// bound, never written into the text.
int db_get_clustered_index_name(DB_INSTANCE* inst, const std::u16string& table, std::u16string* name);
// Whether the index's fill factor and filegroup are those a DBTUNE storage clause names
// ("WITH FILLFACTOR = n", "ON <filegroup>"); an index that is not there does not match.
int db_index_storage_matches(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& index,
                             const std::u16string& clause, bool* match);
// "(name)" after the message of the extended error: the object that failed.
void db_xerr_append_name(DB_INSTANCE* inst, std::u16string_view name);

// The user triggers of a binary layer: one switched by prefix, or both (the insert
// trigger only when the table is not a shared history table).
int db_disable_user_trigger(DB_INSTANCE* inst, const char16_t* prefix, int32_t layer_id);
int db_enable_user_trigger(DB_INSTANCE* inst, const char16_t* prefix, int32_t layer_id);
int db_layer_disable_user_triggers(DB_INSTANCE* inst, int32_t layer_id);
int db_layer_enable_user_triggers(DB_INSTANCE* inst, int32_t layer_id);

// The SRID check constraint g<n>_ck of the business table, or A_g<n>_ck of the adds table
// of a registration. Without a keyword record from the caller, the layer's keyword decides
// by GEOM_SRID_CHECK.
int db_layer_add_srid_constraint(DB_INSTANCE* inst, const QO_LAYER* layer, const int64_t* registration_id,
                                 bool commit, const DB_DBTUNE_KEYWORD* keyword);
int db_layer_drop_srid_constraint(DB_INSTANCE* inst, const QO_LAYER* layer, const int64_t* registration_id);
// S<n>_idx on the business table and, for a multiversioned registration, SA<n>_idx on its
// adds table (adds_only: that one alone).
int db_layer_create_native_spatial_index(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                                         bool adds_only);

// The layer's geometry or geography column (by its storage flags) added to the business
// table and, when versioned, to the adds table (committed); in inline-CAD mode with the
// attribute-data column, the layer mask then written when update_mask is set.
int S_add_spatial_type_column(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& adds,
                              QO_LAYER* layer, bool versioned, bool update_mask);
// The inline-CAD attribute-data column added to the layer's business table and, for a
// multiversioned registration, to its adds table (committed).
int db_layer_add_geom_attr_column(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration);
// The row id as the clustered primary key R<r>_pk of a registered table (an existing
// primary key must be the clustered index, else -439), and for a multiversioned one the
// adds table's clustered key on row id and state; the keyword's storage clauses follow.
int db_layer_create_rowid_pk(DB_INSTANCE* inst, const DB_REGINFO* registration, const DB_DBTUNE_KEYWORD* keyword);
// The row-id column OBJECTID added to a registered table that has none (engine ids,
// 64-bit when the server keeps 64-bit ids), and the registration row rewritten.
int db_layer_add_objectid_column(DB_INSTANCE* inst, DB_REGINFO* registration);

// The CAD side table VYR_GEOMETRY<n> of a native layer (GEOMETRY_ID, CAD and, for a
// multiversioned registration, VYR_STATE_ID), shaped by the keyword's GEOMTAB_
// parameters and given the business table's grants; nothing in inline-CAD mode. A
// failure after the CREATE drops the table again.
int S_create_geometry_table(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                            const DB_DBTUNE_KEYWORD* keyword);
int S_drop_geometry_table(DB_INSTANCE* inst, const QO_LAYER* layer);

// The primary key of s<n> by the keyword (null: the layer's), as the exports that drop a
// binary layer's feature and spatial-index indexes for a load and make them again do.
int S_create_spix_primary_constraint(DB_INSTANCE* inst, int32_t layer_id, const DB_DBTUNE_KEYWORD* keyword);
// The unique row-id index R<r>_VYR_ROWID_UK of a registered table: dropped unless it is
// the clustered index, made again clustered as the keyword says.
int db_layer_drop_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* registration);
int db_layer_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* registration);
// Every reference from the business table to the feature table checked by a foreign key
// made and dropped again.
int db_layer_check_feature_references(DB_INSTANCE* inst, const QO_LAYER* layer);

// Coordinate references of native layers: whether one is the unknown default (SRID 0,
// zero origins, unit scales; with `unknown_text` also the text "UNKNOWN"), the default
// geographic reference of factory code 4326, and the extent a reference can hold
// (envelope in and out: minimum x, y, maximum x, y).
bool db_coordref_is_unknown_default(const KxCoordRef* ref, int32_t eflags, bool unknown_text);
int db_coordref_set_geography_default(KxCoordRef* ref);
int db_coordref_get_extent(DB_INSTANCE* inst, const KxCoordRef* ref, double envelope[4]);

}  // namespace vyr::sqlserver
