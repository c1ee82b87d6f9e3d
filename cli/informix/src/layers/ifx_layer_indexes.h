// A layer's own indexes on Informix: the R-tree index of its business table and the
// registration's unique row-id index.
#pragma once

#include "connection/ifx_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// 0 when the layer's business table has an index of the rtree access method, -1 otherwise
// (a driver failure included).
int db_layer_rtree_index_exists(DB_INSTANCE* inst, const QO_LAYER* layer);
// The registration's unique index over its row-id column, named by its id, with the
// registration keyword's storage; an index already there is no failure.
int db_layer_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg);

}  // namespace vyr::informix
