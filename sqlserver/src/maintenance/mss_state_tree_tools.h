// What the state-tree diagnosis and repair of the catalogue and of the tables share.
#pragma once

#include <cstdio>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// The tools run for the instance's administrator only.
bool db_state_tree_tool_user_is_admin(DB_INSTANCE* inst);
// The instance's extended error, when it has a message, to the log and the report.
void db_print_extended_error(DB_INSTANCE* inst, FILE* report);

}  // namespace vyr::sqlserver
