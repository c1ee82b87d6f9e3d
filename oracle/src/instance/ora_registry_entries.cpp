// The registry lookup the other parts of the engine reach through the back-end's
// administration entries.
#include "registry/ora_registration_scan.h"
#include "vyr/backend/admin_entries.h"

int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  return vyr::ora::S_query_registry_table_by_id(inst, registration_id, out);
}
