// What the state-tree diagnosis and repair of the catalogue and of the tables share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "row_ops/mss_row_ops.h"

namespace vyr::sqlserver {

// The tools run for the instance's administrator only.
bool db_state_tree_tool_user_is_admin(DB_INSTANCE* inst);
// The instance's extended error, when it has a message, to the log and the report.
void db_print_extended_error(DB_INSTANCE* inst, FILE* report);

// One row of the state tree.
struct MssStateParent {
  int64_t state_id, parent_id;
};
// The states to examine besides the version states (ascending): where the tree between
// two versions branches below a run of states no version uses, the branch state itself.
// `tree` is every state with its parent in state-id order; `ancestors` gives a state's
// lineage (oldest first) for a state whose parent has not been met.
int db_state_tree_branch_states(const std::vector<int64_t>& version_states, const std::vector<MssStateParent>& tree,
                                const std::function<int(int64_t, std::vector<int64_t>*)>& ancestors,
                                std::vector<int64_t>* extra);

// The repair's removal of the adds rows and delete entries of states that are gone from
// the states table and from every lineage, in order.
std::vector<std::u16string> db_state_tree_unread_rows_deletes(DB_INSTANCE* inst, const MssDeltaNames& names);

// The texts of one table's checks at a state, every lineage selection a (lineage name,
// state) pair of markers: kind 1 the row ids the state sees more than once with their
// counts (3 the same with the copy test written the other way round), 2 every copy the
// state sees of the ids `ids` lists with its state (newest first), 4 the delete entries
// (deleted at, row id, state of the copy) that repeat an earlier deletion of the same
// copy in the lineage. Other kinds, and kind 2 without ids, give an empty text.
std::u16string db_state_tree_query_build(DB_INSTANCE* inst, const MssDeltaNames& names, int kind,
                                         const std::u16string* ids);

}  // namespace vyr::sqlserver
