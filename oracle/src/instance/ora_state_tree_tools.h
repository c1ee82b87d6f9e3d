// What the state-tree diagnosis and repair of the catalogue and of the tables share.
#pragma once

#include "connection/ora_instance.h"

namespace vyr::ora {

// The tools run for the instance's administrator only: the connected user is the
// instance's schema (the admin schema when either is empty), compared without case.
bool db_state_tree_tool_user_is_admin(DB_INSTANCE* inst);

}  // namespace vyr::ora
