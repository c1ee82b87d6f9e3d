// The rows of the state-lineage table, worked out from the state tree alone.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vyr::common {

using StateParent = std::pair<int64_t, int64_t>;  // (state id, parent state id)
using LineageRow = std::pair<int64_t, int64_t>;   // (lineage name, lineage id)

// For every leaf state (one no other state names as parent) a row (leaf, s) for each
// state s on its path up to state 0, the leaf and 0 included, and the base row (0, 0):
// ascending by name, then id. `states` in ascending id order, as the parentage scan reads
// them; a parent always precedes its children. 0, or -1 with *orphan set to the first
// state whose parent is not among the states before it (rows left empty). No states at
// all give no rows.
// With `lineage_names` (one per state, in the same order: the lineage name each state
// carries in the states table) the rows are named as the live state routines name them,
// where a first child keeps its parent's lineage: for every state a row (its lineage
// name, s) for each state s on its path, distinct, and the base row.
int db_lineage_rows(const std::vector<StateParent>& states, std::vector<LineageRow>* rows, int64_t* orphan,
                    const std::vector<int64_t>* lineage_names = nullptr);

}  // namespace vyr::common
