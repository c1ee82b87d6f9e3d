// A layer's business table and own indexes on Informix: the table's name, the R-tree
// index over its spatial column and the registration's unique row-id index.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// A layer's flag of the load-only I/O mode: its indexes are off until normal mode.
constexpr int32_t kLoadOnly = 0x100000;

// <database>:<owner>.<table> of the layer, each part a plain name; empty otherwise.
std::u16string db_layer_make_table_name(const QO_LAYER* layer);
// The layer's business table locked in exclusive mode within the current transaction: 0
// also when the table is gone; another failure -51, the transaction left to the caller.
int db_layer_lock_table(DB_INSTANCE* inst, const QO_LAYER* layer);

// 0 when the layer's business table has an index of the rtree access method, -1 otherwise
// (a driver failure included).
int db_layer_rtree_index_exists(DB_INSTANCE* inst, const QO_LAYER* layer);
// The layer's own R-tree index dropped by the commit kind given; a missing one is no
// failure.
int db_layer_drop_rtree_index(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t kind);
// The adds table's twin of the layer's R-tree index dropped; a missing one is no failure.
int db_layer_drop_adds_index(DB_INSTANCE* inst, const QO_LAYER* layer);
// The registration's unique index over its row-id column, named by its id, with the
// registration keyword's storage; an index already there is no failure.
int db_layer_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg);

// The layer's shapes moved to the srid of its (new) coordinate reference, in the business
// table and the adds table of a multiversioned one, and its geometry-columns row with
// them; the R-tree indexes are made again in normal I/O mode.
int db_layer_upgrade_spatial_ref(DB_INSTANCE* inst, QO_LAYER* layer);
// The shapes of owner.table not yet in `srid` transformed to it one row at a time,
// committed every autocommit interval (1000 without one) and at the end.
int db_layer_transform_geometries(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                  const std::u16string& rowid, const std::u16string& column,
                                  const std::u16string& type, int32_t srid);

}  // namespace vyr::informix
