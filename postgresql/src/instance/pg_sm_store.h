// The shared-state manager's store on PostgreSQL, handed over through the back-end's root.
#pragma once

#include "vyr/common/shared_state_store.h"

namespace vyr::pg {

vyr::sm::SharedStateStore& db_shared_state_store();

}  // namespace vyr::pg
