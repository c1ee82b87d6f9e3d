// The spatial-type set-up of a back-end whose DBMS brings its own spatial extension: the
// engine installs no ST_Geometry or ST_Raster type of its own, so there is nothing to
// make, check, upgrade or remove, and no message to hand out.
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_instance_st_geometry_exists(DB_INSTANCE* inst, void*) { return inst ? 0 : QO_INVALID_POINTER; }
VYR_EXPORT int DB_instance_st_geometry_remove(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
VYR_EXPORT int DB_instance_st_geometry_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, VYRWCHAR** message) {
  if (message) *message = nullptr;
  return inst ? 0 : QO_INVALID_POINTER;
}
VYR_EXPORT int DB_stgeom_create_schema(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, VYRWCHAR** message) {
  if (message) *message = nullptr;
  return inst ? 0 : QO_INVALID_POINTER;
}
VYR_EXPORT int DB_instance_st_raster_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
VYR_EXPORT int DB_instance_st_raster_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) {
  return inst ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"
