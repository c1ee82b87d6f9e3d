// The set-up driver's purges of the shared-state tables, answered through the root's
// shared-state store by the back-ends whose store keeps those tables.
#include "vyr/backend/admin_entries.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::common::backend().shared_state_store().lock_and_process_tables_purge(inst);
}

// The purge of vanished connections clears every entry; no instance leaves others.
VYR_EXPORT int DBS_shared_tables_purge_unused(DB_INSTANCE*) { return 0; }

}  // extern "C"
