// The ST_Geometry type's srid 0: the WGS 1984 reference every installation carries, in
// ST_SPATIAL_REFERENCES and, where the engine's tables are there, in its own.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Made when missing: inserted through the type's st_spref_util (the trigger numbers it),
// renumbered 0, then the engine's own srid-0 row when its table exists. 0, the package's
// code, or -51.
int32_t db_stgeom_create_srid0(DB_INSTANCE* inst);

}  // namespace vyr::ora
