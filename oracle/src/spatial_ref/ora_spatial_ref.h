// The spatial-references table's rows for the server's requests (the DB_spatial_ref_*
// exports) and the counts the other parts of the back-end ask of it.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::ora {

// The LAYERS rows that use the srid: 0 with the count; -51.
int db_spatial_ref_count_layers(DB_INSTANCE* inst, int32_t srid, int64_t* count);
// 0 with *flag 1 when every layer using the record's srid (as many as `layers` says)
// stores SDO_GEOMETRY, else 0 with *flag 0; -51 when the read fails.
int db_check_shared_srid_conditions(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_SREFINFO* record,
                                    int64_t layers, int32_t* flag);
// The rows of the default admin schema VYR with the authority srid; the coordinate
// reference of the one row (its srid the authority srid, its text set from the row's).
// -142 for the authority srid -999, without the engine's tables, or when there is not
// exactly one row or it cannot be read.
int db_spatial_ref_count_by_auth_srid(DB_INSTANCE* inst, int32_t auth_srid, int64_t* count);
int db_spatial_ref_get_coordref_by_auth_srid(DB_INSTANCE* inst, int32_t auth_srid, KxCoordRef* ref);
// The built-in default references (WGS 1984 units and tolerances, the text of the
// geographic system 4326), added without the lock: srid 0; max + 1 with authority srid
// 4326 (its srid given back); max + 1 with authority srid 0. The WGS 1984 ones answer
// -1 when the addition fails.
int db_spatial_ref_create_srid0(DB_INSTANCE* inst);
int db_spatial_ref_create_wgs84(DB_INSTANCE* inst, int32_t* srid);
int db_spatial_ref_create_wgs84_auth0(DB_INSTANCE* inst);

// The SDO_SRID of a layer's DBTUNE keyword: out srid 0 (result 0) when Oracle has no such
// system or its text does not parse; else the srid, and when the layer's own system
// differs its spatial reference takes the srid as its authority: changed when only this
// layer uses it, added anew (and the layer pointed at it) when layers of other storage
// share it, left when only SDO_GEOMETRY layers do. A failure of those steps is returned.
int db_sqltype_validate_spatial_ref_text(DB_INSTANCE* inst, QO_LAYER* layer, int32_t dbtune_srid, int32_t* srid);

}  // namespace vyr::ora
