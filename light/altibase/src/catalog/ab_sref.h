// Spatial references of the Altibase build over SPATIAL_REF_SYS and GEOMETRY_COLUMNS.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::altibase {

// The coordinate reference of an SRID, from the connection's cache or the catalogue;
// SRIDs 0 and -1 are the unknown system and need no query.
int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);

}  // namespace vyr::altibase
