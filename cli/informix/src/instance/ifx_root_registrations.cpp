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

int InformixRootStore::registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state,
                                                  int64_t high_state, int64_t lineage, DB_REGINFO* out) {
  return db_registration_scan_modified(inst, start, low_state, high_state, lineage, out);
}

}  // namespace vyr::informix
