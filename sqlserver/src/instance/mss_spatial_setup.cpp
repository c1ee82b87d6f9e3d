// The spatial-type set-up entry points: SQL Server stores shapes in its own geometry and
// geography types or in the engine's binary tables, so there is no ST_Geometry type and
// no SQL function library to install, check or remove.
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"

extern "C" {

int DB_instance_st_geometry_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, VYRWCHAR** message) {
  if (message) *message = nullptr;
  return 0;
}

int DB_instance_st_geometry_exists(DB_INSTANCE*, void*) { return 0; }

int DB_instance_st_geometry_remove(DB_INSTANCE*) { return 0; }

// Nothing to upgrade either: the DBMS's own types carry no installed library.
int DB_instance_st_geometry_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) { return 0; }

int DB_stgeom_create_schema(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, VYRWCHAR** message) {
  if (message) *message = nullptr;
  return 0;
}

int DB_instance_functions_exists(DB_INSTANCE*) { return 0; }

int DB_instance_functions_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return 0; }

}  // extern "C"
