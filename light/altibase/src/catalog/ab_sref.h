// Spatial references of the Altibase build over SPATIAL_REF_SYS and GEOMETRY_COLUMNS.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::altibase {

// The coordinate reference of an SRID, from the connection's cache or the catalogue;
// SRIDs 0 and -1 are the unknown system and need no query.
int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// Registers the reference's system under a new SRID (300001 or above, the highest plus
// one, read again when another session took it): -142 for a text that is no system.
int S_table_insert_spatial_reference(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid);

}  // namespace vyr::altibase
