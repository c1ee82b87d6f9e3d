// The shared-state manager's store of the SAP HANA build.
#pragma once

#include "vyr/common/shared_state_store.h"

namespace vyr::hana {

vyr::sm::SharedStateStore& db_shared_state_store();

}  // namespace vyr::hana
