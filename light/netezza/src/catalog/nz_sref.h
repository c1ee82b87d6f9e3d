// Spatial references of the Netezza build over INZA.SPATIAL_REF_SYS, in the layout of the
// engine maker's spatial package (origins and units in the row, registration through
// ST_CreateSRS) or the older one, chosen by the connection's vyr_st_functions.
#pragma once

#include "connection/nz_instance.h"
#include "vyr/light/light_sref.h"
#include "vyr/shape/coordref.h"

namespace vyr::netezza {

// The coordinate reference of an SRID into ref, read once per connection.
int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// The maker's layout: origins and units from the row; the record is not reset first.
int S_lookup_srid_new(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// The catalogue SRID whose text or authority matches, in the maker's layout also every
// origin and unit within one part in 10^15; -255 when none.
int S_get_srid_from_coordref(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, const char* auth_name,
                             int32_t* srid);
// Registration of a new spatial reference system: ST_CreateSRS chooses the SRID in the
// maker's layout; MAX(SRID) + 1 in the older one.
int S_table_insert_spatial_reference_new(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid);
int S_table_insert_spatial_reference_old(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid);
int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid);
// SRID of the first non-empty value of a column; -999 when none.
int S_get_srid_from_geometry(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t* srid);

}  // namespace vyr::netezza
