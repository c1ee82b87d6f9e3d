// What the state-tree diagnosis and repair of the catalogue and of the tables share.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/common/state_parentage.h"

namespace vyr::ora {

// The tools run for the instance's administrator only: the connected user is the
// instance's schema (the admin schema when either is empty), compared without case.
bool db_state_tree_tool_user_is_admin(DB_INSTANCE* inst);

using OraStateParent = vyr::common::StateParent;
// The branch points between versions that no version uses: a state no version uses
// with two or more children, below a run of single-child states no version uses once
// the branches without a version are cut away. `tree` holds every state with its
// parent, ascending (state 0 first); `version_states` ascending. A state whose parent
// is not met before it is -172 with the pair in *invalid. `out` comes highest first.
int db_versionless_states(const std::vector<OraStateParent>& tree, const std::vector<int64_t>& version_states,
                          bool base_has_versions, std::vector<int64_t>* out, OraStateParent* invalid);

}  // namespace vyr::ora
