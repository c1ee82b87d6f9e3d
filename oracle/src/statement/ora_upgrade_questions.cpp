// The server's questions whether the kwexstore utility package, or the instance's
// packages, type and kept indexes, need work.
#include <new>

#include "connection/ora_instance.h"
#include "statement/ora_kept_indexes.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

// Packages, ST_Geometry, or a kept index that needs work sets the answer.
int DB_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  *answer = 0;
  try {
    int32_t check = 1;
    const int packages = DB_instance_stored_procedures_exists(inst, &check);
    if (packages != 0 && packages != 1) return packages;
    const int stgeom = DB_instance_st_geometry_exists(inst, &check);
    if (stgeom != 0 && stgeom != 1) return stgeom;
    if (packages == 1 || stgeom == 1) *answer = 1;
    int32_t flag = 0;
    if (vyr::ora::db_registry_indexes_need_upgrade(inst, &flag) == 0 && flag) *answer = 1;
    if (vyr::ora::db_versions_indexes_need_upgrade(inst, &flag) == 0 && flag) *answer = 1;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
