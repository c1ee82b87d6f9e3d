// The DB2 build's root.
#pragma once

#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"

namespace vyr::db2 {

// The root every instance of the build takes at open.
vyr::common::BackendServices& db2_root();

}  // namespace vyr::db2
