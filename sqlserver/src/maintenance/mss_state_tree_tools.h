// What the state-tree diagnosis and repair of the catalogue and of the tables share.
#pragma once

#include <cstdio>
#include <string>

#include "connection/mss_instance.h"
#include "row_ops/mss_row_ops.h"

namespace vyr::sqlserver {

// The tools run for the instance's administrator only.
bool db_state_tree_tool_user_is_admin(DB_INSTANCE* inst);
// The instance's extended error, when it has a message, to the log and the report.
void db_print_extended_error(DB_INSTANCE* inst, FILE* report);

// The texts of one table's checks at a state, every lineage selection a (lineage name,
// state) pair of markers: kind 1 the row ids the state sees more than once with their
// counts (3 the same with the copy test written the other way round), 2 every copy the
// state sees of the ids `ids` lists with its state (newest first), 4 the delete entries
// (deleted at, row id, state of the copy) that repeat an earlier deletion of the same
// copy in the lineage. Other kinds, and kind 2 without ids, give an empty text.
std::u16string db_state_tree_query_build(DB_INSTANCE* inst, const MssDeltaNames& names, int kind,
                                         const std::u16string* ids);

}  // namespace vyr::sqlserver
