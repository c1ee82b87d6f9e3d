// Spatial references of the light builds over the DBMS's own spatial catalogue, with the
// per-connection cache of the coordinate references read. Each build names its
// catalogue tables and rules in a LightSrefCatalog.
#pragma once

#include <string>

#include "vyr/light/light_instance.h"
#include "vyr/light/odbc/light_sref.h"
#include "vyr/shape/coordref.h"

// The auth_srid of the unknown system ("UNKNOWN") in the light builds' catalogues.
constexpr int32_t kLightUnknownAuthSrid = 500000;

namespace vyr::light {

struct LightSrefCatalog {
  const char16_t* srid_table;    // the spatial-reference table
  const char16_t* geocol_table;  // the geometry-columns table
  int32_t first_own_srid;        // SRIDs the engine registers start here (0: MAX + 1)
  int32_t duplicate_key_native;  // the DBMS's native code of a duplicate key (0: by state)
  bool names_unsized;            // names bound as wide VARCHAR without a length; a DBMS failure
                                 // keeps the statement layer's code
  bool geocols_optional = false;  // a database without the geometry-columns table lists no
                                  // column, as an empty one does
};

using SridLookup = int (*)(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
using SridMatch = int (*)(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, const char* auth_name,
                          int32_t* srid);

// The cache: a copy of the cached entry into ref (its definition buffer kept and grown)
// with *found set; appending a copy; freeing all (connection release, instance close).
int db_srid_cache_find(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref, bool* found);
int db_srid_cache_append(DB_INSTANCE* inst, const KxCoordRef* ref);
void db_srid_cache_free(DB_INSTANCE* inst);
// The row of an SRID in the catalogue's (srid, auth_name, auth_srid, srtext) layout into
// ref: -255 unknown SRID, -143 a definition text that does not parse, -142 an authority
// code the projection library does not know.
int db_read_srid_row(DB_INSTANCE* inst, const LightSrefCatalog& catalog, int32_t srid, KxCoordRef* ref);
// SRID of a geometry column from the geometry-columns catalogue; -999 when not listed.
int db_srid_from_geom_cols(DB_INSTANCE* inst, const LightSrefCatalog& catalog, const VYRWCHAR* owner,
                           const VYRWCHAR* table, const VYRWCHAR* column, int32_t* srid);
// The catalogue SRID whose text or authority matches, with the build's further
// conditions appended to the query (may be null); -255 when none.
int db_srid_from_coordref(DB_INSTANCE* inst, const LightSrefCatalog& catalog, const KxCoordRef* ref,
                          const char16_t* extra_conditions, int32_t auth_srid, const char* auth_name, int32_t* srid);
// The SRID a query of the first non-empty value of a column answers; *srid stays when
// there is none.
int db_srid_from_first_value(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* srid);
// Registers ref with SRID MAX(SRID) + 1 (from first_own_srid up), again after another
// session took the same SRID.
int db_register_srid(DB_INSTANCE* inst, const LightSrefCatalog& catalog, const KxCoordRef* ref, int32_t* srid);
// DB_connection_get_srtext and DB_connection_get_valid_srid over the build's lookup and
// match.
int db_srtext_of(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text, SridLookup lookup);
int db_valid_srid_of(DB_INSTANCE* inst, KxCoordRef* coordref, int32_t* srid, SridMatch match);

}  // namespace vyr::light
