// The upgrade of registered tables on Informix: their global-id indexes brought to the
// current form (the other back-ends' registry, version and XML index upgrades have no
// Informix counterpart).
#include <new>

#include "tables/ifx_registered_tables.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" int DB_registered_tables_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_upgrade_globalid_index(inst);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
