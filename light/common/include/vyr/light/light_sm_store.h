// The shared-state manager's store of the light builds, handed over through each root.
#pragma once

#include "vyr/common/shared_state_store.h"

namespace vyr::light {

vyr::sm::SharedStateStore& db_shared_state_store();

}  // namespace vyr::light
