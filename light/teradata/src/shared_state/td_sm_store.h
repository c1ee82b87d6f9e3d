// The shared-state manager's store for the Teradata build, handed over through its root.
#pragma once

#include "vyr/common/shared_state_store.h"

namespace vyr::teradata {

vyr::sm::SharedStateStore& db_shared_state_store();

}  // namespace vyr::teradata
