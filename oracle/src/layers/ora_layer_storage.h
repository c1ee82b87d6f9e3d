// The storage of a binary layer: the feature table F<n> and the spatial-index table S<n>
// with their indexes, storage clauses and the business table's grants, the order in
// which a layer's storage bits are read, and the annotation column. A failure drops
// what the call made and leaves the first failed statement in the extended error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "stream/ora_feature_rows.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// Storage bits of a layer's eflags, in the order they are read.
// The binary kinds are the feature rows' own flags.
constexpr int32_t kStorageLongRaw = kStorageBinary;
constexpr int32_t kStorageStGeometry = 0x4000000;
constexpr int32_t kStorageBlob = kStorageLob;
constexpr int32_t kStorageSdoTopo = 0x800000;
constexpr int32_t kStorageSdoGeometry = 0x8000000;
constexpr int32_t kStorageBinaryKinds = kStorageLongRaw | kStorageBlob | kStorageWkb;

constexpr int32_t kLayerAcceptsPoints = 0x2;
constexpr int32_t kCreateNoStorage = 0x20;  // caller flag
constexpr int32_t kLayerLoadOnly = 0x100000;
constexpr int32_t kLayerAnnotation = 0x200000;

// The first storage bit set, in the fixed order; 0 when none is.
int32_t db_storage_kind_of(int32_t eflags);
// The kind of a layer (the stream's record when it is that layer's, else the layer
// cache's) into *kind, QO_UNSUPPORTED_STORAGE there when no bit is set; the lookup's
// failure or 0.
int db_layer_get_storage_type(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, int32_t* kind);

// STORAGE clauses from the expected features n and the average points per feature p.
struct LayerSizeEstimate {
  int32_t size_class = 0;  // 1..4; 0 without an estimate (n <= 0)
  int64_t table_initial = 0, table_next = 0;
  int64_t index_initial = 0, index_next = 0;  // each feature-table index
  int64_t spix_initial = 0, spix_next = 0;
  int64_t ix1_initial = 0, ix1_next = 0;
  int64_t ix2_initial = 0, ix2_next = 0;
};
// 64-bit arithmetic; every INITIAL and NEXT clamped to what a STORAGE clause takes.
LayerSizeEstimate db_layer_size_estimate(int64_t n, int64_t p);
constexpr int64_t kMaxStorageExtent = 2147483647;

// The statements that make a layer's two tables, in the order they run: the table, then
// its indexes (none when load-only; the feature table's AREA and LEN indexes not for a
// layer that accepts points).
struct LayerTableDdl {
  std::u16string table;
  std::u16string indexes[3];
  int index_count = 0;
};
LayerTableDdl db_feature_table_ddl(const std::u16string& feature_table, int32_t layer_id, int32_t eflags,
                                   const LayerSizeEstimate& size, const DB_DBTUNE_KEYWORD* k);
LayerTableDdl db_spix_table_ddl(int32_t layer_id, int32_t eflags, const LayerSizeEstimate& size,
                                const DB_DBTUNE_KEYWORD* k);

// One storage table with its indexes and the business table's grants; a failure after
// the table drops it. 0 or -51.
int S_create_feat_table(DB_INSTANCE* inst, const std::u16string& feature, int32_t layer_id, int32_t eflags,
                        const LayerSizeEstimate& size, const DB_DBTUNE_KEYWORD* k, const VYRWCHAR* business_table);
int S_create_spix_table(DB_INSTANCE* inst, const std::u16string& spix, int32_t layer_id, int32_t eflags,
                        const LayerSizeEstimate& size, const DB_DBTUNE_KEYWORD* k, const VYRWCHAR* business_table);

// The storage of a binary layer as the export makes it, with the size hints the export's
// callers do not pass: n > 0 sizes the tables, else the keyword's storage parameters
// (none without a keyword record). business_table is the table whose grants are copied.
int S_create_layer_tables(DB_INSTANCE* inst, const QO_LAYER& layer, const VYRWCHAR* business_table,
                                   const DB_DBTUNE_KEYWORD* k, int64_t n, int64_t p);

// The storage of an SDO_GEOMETRY or SDO_TOPO_GEOMETRY layer, whose shapes stay in the
// business table: the column's Oracle Spatial metadata, made from the layer and the
// keyword when it has none (the layer marked geodetic by its srid), an srid it names
// checked against Oracle's systems. The metadata read's or write's failure.
int S_create_sdo_layer_storage(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);

// The annotation column of a layer's shape table: anno_text, or for an SDO_GEOMETRY
// layer QO_ANNO_CAD_DATA and QO_ANNO_TEXT. 0 also when it is there; -37, -51.
int db_layer_add_anno_column(DB_INSTANCE* inst, const QO_LAYER& layer);

}  // namespace vyr::ora
