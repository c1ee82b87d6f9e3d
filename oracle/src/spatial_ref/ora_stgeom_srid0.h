// The ST_Geometry type's srid 0: the WGS 1984 reference every installation carries, in
// ST_SPATIAL_REFERENCES and, where the engine's tables are there, in its own.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "statement/ora_cursor.h"

namespace vyr::ora {

// Made when missing: inserted through the type's st_spref_util (the trigger numbers it),
// renumbered 0, then the engine's own srid-0 row when its table exists. 0, the package's
// code, or -51.
int32_t db_stgeom_create_srid0(DB_INSTANCE* inst);
// A default reference for every coordinate system from 2000 to 300000 the core library
// has defaults for (srid = its id), then the unknown system's 300000; committed. The
// package's code of a failing insert, or -51.
int32_t db_stgeom_create_default_sprefs(DB_INSTANCE* inst);
// The unknown system's reference through the prepared insert; its failure only logged: 0.
int32_t S_st_spref_add_default(DB_INSTANCE* inst, OraCursor& insert);

}  // namespace vyr::ora
