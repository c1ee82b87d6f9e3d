// Spatial references of the Teradata build over the DBMS's spatial catalogue, with the
// per-connection cache of the coordinate references read.
#pragma once

#include "connection/td_instance.h"
#include "vyr/light/light_sref.h"
#include "vyr/shape/coordref.h"

namespace vyr::teradata {

// The coordinate reference of an SRID into ref (whose definition buffer is malloc'ed and
// may be grown); read from the catalogue once per connection. -255 unknown SRID, -143 a
// definition text that does not parse, -142 an authority code the projection library
// does not know.
int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// Frees every cached coordinate reference (connection release and instance close).
using vyr::light::db_srid_cache_free;
// SRID of a geometry column from the geometry-columns catalogue, or from its first
// non-empty value; -999 when none.
int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid);
int S_get_srid_from_geometry(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t* srid);
// The catalogue SRID whose text or authority matches; -255 when none.
int S_get_srid_from_coordref(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, const char* auth_name,
                             int32_t* srid);
// Registers ref as a new spatial reference system (SRIDs from 300001 up) into *srid.
int S_table_insert_spatial_reference(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid);

}  // namespace vyr::teradata
