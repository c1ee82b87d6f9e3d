// Spatial references of the SAP HANA build over HANA's spatial catalogue. The engine's
// SRID 4326 is the DBMS's planar twin 1000004326 in every statement and back again in
// every answer; nothing is ever registered.
#pragma once

#include "connection/hn_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::hana {

constexpr int32_t kNoSrid = -999;

// 4326 as the DBMS numbers it, and the DBMS's number as the engine's.
int32_t db_srid_to_dbms(int32_t srid);
int32_t db_srid_from_dbms(int32_t srs_id);
// Shape-type value of a geometry type name, any case: 1 point, 2 line, 8 polygon, their
// multipart forms 257, 258, 264; any other name is 264.
int32_t S_geometry_type_from_name(const VYRWCHAR* name);
// The coordinate reference of an SRID into ref (whose definition buffer is malloc'ed and
// may be grown); read from the catalogue once per connection. -255 unknown SRID, -143 a
// definition that does not parse, -142 a system neither the projection library nor the
// definition gives.
int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
void db_srid_cache_free(DB_INSTANCE* inst);
// SRID and shape type of a geometry column from the geometry-columns catalogue: -999 and
// 0 when it is not listed. Unquoted names are upper-cased first.
int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* shape_type, int32_t* srid);
// SRID of the column's first non-empty value; -999 without one.
int S_get_srid_from_geometry(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t* srid);
// The catalogue SRID whose definition or authority matches; -255 when none.
int S_get_srid_from_coordref(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_code, const char* auth_name,
                             int32_t* srid);

}  // namespace vyr::hana
