// The shared-state manager's store of the SQL Server build.
#pragma once

#include "vyr/common/shared_state_store.h"

namespace vyr::sqlserver {

vyr::sm::SharedStateStore& db_shared_state_store();

}  // namespace vyr::sqlserver
