// SQL Server's own spatial reference ids: which exist on the server, the one a layer's
// coordinate reference or spatial reference stands for, and the instance's list of the
// SRIDs found for layers.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

// *valid 1 when the server knows the SRID (its list read once; on Azure SQL Database a
// list that cannot be read accepts every SRID).
int db_native_srid_is_valid(DB_INSTANCE* inst, int32_t srid, int32_t* valid);
// The authority SRID of the layer's spatial reference (its own SRID when that is NULL);
// -1 when the layer has no row.
int db_get_auth_srid(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t* srid);
// The server SRID of a coordinate reference's projection; -138 when none can be derived.
int db_coordref_native_srid(DB_INSTANCE* inst, const KxCoordRef* coordref, int32_t* srid);
// The layer's server SRID, from the instance's list or found and added to it.
int db_layer_get_native_srid(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t* srid);
int db_native_srid_cache_add(DB_INSTANCE* inst, int32_t layer_id, int32_t srid);
void db_native_srid_cache_remove(DB_INSTANCE* inst, int32_t layer_id);
void db_native_srid_cache_free(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
