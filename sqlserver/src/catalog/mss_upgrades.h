// Schema upgrades older installations need when their registered tables are upgraded.
#pragma once

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// Rebuilds the one-column global-id indexes of versioned tables as two-column ones (the
// global id and the row id), with the adds tables' indexes beside them; a table whose
// step fails is logged and left for the next. 0, or the code of the first query.
int db_upgrade_globalid_index(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
