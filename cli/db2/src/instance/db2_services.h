// The DB2 build's root and its facts.
#pragma once

#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"

namespace vyr::db2 {

// The root every instance of the build takes at open.
vyr::common::BackendServices& db2_root();
// The facts of DB2 (DB2 for z/OS changes the DBMS id and the privilege refusals).
vyr::common::BackendFacts db2_facts(bool zos);

}  // namespace vyr::db2
