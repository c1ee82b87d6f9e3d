// Spatial references of the Altibase build: the light family's catalogue code over
// tables named without an owner. The unknown system is answered without the DBMS, and a
// column the catalogue does not list (or a database without the catalogue) has SRID 0.
#include "catalog/ab_sref.h"

#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/light/light_sref.h"
#include "vyr/light/odbc/names.h"
#include "vyr/shape/errors.h"

namespace vyr::altibase {

namespace {

// Row reads, geometry-column lookups and the SRID search share this constant. Registration changes
// a field, so it works on a copy.
const vyr::light::LightSrefCatalog kCatalog{u"SPATIAL_REF_SYS", u"GEOMETRY_COLUMNS", 0, 0, false, true};

// The caller must hand in a reference whose description is null or heap-allocated, because it is
// freed first. It is set to null at once, so a failing default fill leaves no dangling pointer.
int unknown_system(int32_t srid, KxCoordRef* ref) {
  std::free(ref->description);
  ref->description = nullptr;
  if (int rc = db_coordref_set_default(ref)) return rc;
  // Written after the defaults, so the reference carries the caller's 0 or -1 whatever the default
  // fill put there.
  ref->srid = srid;
  // The order matters: the rounding value comes from the units just set, and the half unit comes
  // from that rounding value.
  ref->xy_round = KxsCalcCRound(ref->xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  return 0;
}

// Binds kCatalog, giving db_valid_srid_of a callback with the signature it expects.
int srid_from_coordref(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, const char* auth_name,
                       int32_t* srid) {
  return vyr::light::db_srid_from_coordref(inst, kCatalog, ref, nullptr, auth_srid, auth_name, srid);
}

}  // namespace

// Tries the connection's cache, then builds or reads the reference, then appends it to the cache.
// SRIDs 0 and -1 are cached like the others. A failed read returns before the append, so no
// half-filled reference is stored.
int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  if (!inst || !ref) return QO_INVALID_POINTER;
  bool found = false;
  int rc = vyr::light::db_srid_cache_find(inst, srid, ref, &found);
  if (found || rc != 0) return rc;
  rc = srid == 0 || srid == -1 ? unknown_system(srid, ref) : vyr::light::db_read_srid_row(inst, kCatalog, srid, ref);
  if (rc != 0) return rc;
  // The append's result is the lookup's result: if it fails, the call fails although ref is
  // already filled.
  return vyr::light::db_srid_cache_append(inst, ref);
}

int S_table_insert_spatial_reference(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  vyr::light::LightSrefCatalog registering = kCatalog;
  // Set on the local copy, so lookups through kCatalog are unaffected.
  registering.first_own_srid = 300001;
  return vyr::light::db_register_srid(inst, registering, ref, srid);
}

}  // namespace vyr::altibase

extern "C" {

int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  return vyr::light::db_srtext_of(inst, srid, text, vyr::altibase::db_lookup_srid);
}

int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t /*kind*/, KxCoordRef* coordref) {
  if (!inst || !table || !column || !coordref) return QO_INVALID_POINTER;
  // Comes after the pointer checks, so a call refused for a null argument leaves the previous
  // extended error in place.
  vyr::light::db_instance_xerr_clear(inst);
  VYRWCHAR database[LIGHT_OWNER_LEN] = {}, owner[LIGHT_OWNER_LEN] = {}, tab[LIGHT_TABLE_LEN] = {},
           col[LIGHT_COLUMN_LEN] = {}, unused_owner[LIGHT_OWNER_LEN] = {}, unused_table[LIGHT_TABLE_LEN] = {};
  const VYRWCHAR* default_owner = user && user[0] ? user : inst->current_user;
  if (int rc = light_parse_table_name(inst, table, default_owner, database, owner, tab, nullptr)) return rc;
  // A qualified column name may carry its own owner and table. They go to the unused buffers, so
  // the ones parsed from the table name stay in force for the lookup.
  if (int rc = light_parse_column_name(inst, column, default_owner, database, unused_owner, unused_table, col))
    return rc;
  int32_t srid = 0;
  int rc = vyr::light::db_srid_from_geom_cols(inst, vyr::altibase::kCatalog, owner, tab, col, &srid);
  if (rc != 0) return rc;
  // Not listed, or no catalogue at all: the unknown system.
  if (srid == -999) srid = 0;
  // An unlisted column arrives here as 0, so db_lookup_srid answers it from the cache or
  // unknown_system without reading a catalogue row.
  return vyr::altibase::db_lookup_srid(inst, srid, coordref);
}

int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t /*kind*/, KxCoordRef* coordref, int32_t* srid) {
  // The unknown system is SRID 0 in every Altibase database.
  if (inst && coordref && srid && KxsCoordRefIsActive(coordref) && coordref->description &&
      std::strcmp(coordref->description, "UNKNOWN") == 0) {
    // This shortcut bypasses db_valid_srid_of, so it clears the extended error itself.
    vyr::light::db_instance_xerr_clear(inst);
    *srid = 0;
    return 0;
  }
  return vyr::light::db_valid_srid_of(inst, coordref, srid, vyr::altibase::srid_from_coordref);
}

}  // extern "C"
