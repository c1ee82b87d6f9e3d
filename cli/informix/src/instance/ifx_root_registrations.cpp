// The shared-state manager's registry scans through the registry's own.
#include "instance/ifx_root_store.h"
#include "registry/ifx_registry_scans.h"
#include "vyr/backend_api.h"

namespace vyr::informix {

int InformixRootStore::registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return DB_registration_scan(inst, start, out);
}

int InformixRootStore::registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap,
                                                   DB_REGINFO* out) {
  return db_registration_scan_id_set(inst, start, bitmap, out);
}

}  // namespace vyr::informix
