/*
 * Collects state and parent pairs through a scan driven by step codes: 1 for the first row, 2 for
 * each next one, 3 after the loop.
 */
#include "vyr/common/state_parentage.h"

#include "vyr/backend/registry.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_state_parentage_read(DB_INSTANCE* inst, std::vector<StateParent>* out) {
  out->clear();
  int64_t id = 0, parent = 0;
  int rc = DB_state_parentage_scan(inst, 1, &id, &parent);
  for (; rc == 0; rc = DB_state_parentage_scan(inst, 2, &id, &parent)) out->push_back({id, parent});
  // Reached after a failed fetch too; its result does not replace rc.
  DB_state_parentage_scan(inst, 3, &id, &parent);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::common
