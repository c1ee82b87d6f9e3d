// SQL Server's state-tree diagnosis and repair (vyr/cli/maintenance/state_tree_tools.h):
// its catalogue names, delta tables, shape log, transactions and table locks.
#pragma once

#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "row_ops/mss_row_ops.h"
#include "vyr/cli/maintenance/state_tree_tools.h"

namespace vyr::sqlserver {

const vyr::cli::StateTreePolicy& db_state_tree_policy();

using MssStateParent = vyr::cli::StateParent;
using vyr::cli::db_state_tree_branch_states;

// The repair's deletes of unread delta rows and the check texts, over SQL Server's names.
std::vector<std::u16string> db_state_tree_unread_rows_deletes(DB_INSTANCE* inst, const MssDeltaNames& names);
std::u16string db_state_tree_query_build(DB_INSTANCE* inst, const MssDeltaNames& names, int kind,
                                         const std::u16string* ids);

}  // namespace vyr::sqlserver
