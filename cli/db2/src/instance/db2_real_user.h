// The user the session runs as, read from the DBMS into the instance's current user,
// delimited where the name must be.
#pragma once

#include "connection/db2_instance.h"

namespace vyr::db2 {

int read_real_user(DB_INSTANCE* inst);

}  // namespace vyr::db2
