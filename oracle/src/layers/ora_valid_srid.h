// The srid a coordinate reference is stored under: the ST_Geometry reference found or
// added for it, or the Oracle srid the DBMS knows for its system.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// Kind 3 ST_Geometry, 4 SDO_GEOMETRY (-196 for another). *srid -999 when none is found,
// which is no failure; -141 for an inactive reference, -142 without definition text or
// when no ST_Geometry reference can be made.
int32_t db_connection_valid_srid(DB_INSTANCE* inst, int32_t kind, KxCoordRef* ref, int32_t* srid);

}  // namespace vyr::ora
