// The state tree as the state-tree tools walk it: every state with its parent, in the
// order the parentage scan gives them (ascending, state 0 first).
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::common {

// One row of the state tree.
struct StateParent {
  int64_t state_id, parent_id;
};

// The whole scan read into *out and closed; the scan's failure otherwise.
int db_state_parentage_read(DB_INSTANCE* inst, std::vector<StateParent>* out);

}  // namespace vyr::common
