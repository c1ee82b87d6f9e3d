// The states at which the state-tree tools look for duplicate rows and redundant delete
// entries, as the tools' state argument names them: none, one state or version ("State:<id>"
// or a version name), or "*": every state a version uses, with the states where the tree
// between them branches. Each back-end hands in its read of the version states and its
// rules for the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/state_tree_branches.h"
#include "vyr/common/state_tree_selector.h"

namespace vyr::common {

struct StateTreeState {
  int64_t state_id, lineage_name;
};

struct StateTreeStatesFace {
  // The qualified versions and states tables, and the back-end's read of the two 64-bit
  // columns of every row of a query on its primary connection.
  std::u16string versions_table, states_table;
  std::function<int(const std::u16string& sql, std::vector<StateTreeState>* rows)> fetch_pairs;
  // How the tree is walked; with `walk.base_use_known` the base state's use is read from
  // the versions (DB_state_has_versions).
  StateTreeWalkRules walk;
  // STATES is counted first: with fewer than two states no branch state is looked for.
  bool counts_states = false;
  // The extended error is cleared before the tree is read.
  bool clears_error = false;
  // How one state or version is named.
  StateTreeSelectorRules selector;
};

// The text that lists the version states above 0 with their lineage names, ascending.
std::u16string db_state_tree_version_states_sql(const std::u16string& versions_table,
                                                const std::u16string& states_table);

// *out the examined states, ascending; -4 when the argument names the base state (no
// state examined), a read's failure otherwise. `word` is the tool's ("Diagnose", "Repair").
int db_state_tree_examined_states(DB_INSTANCE* inst, const StateTreeStatesFace& face, const char* word,
                                  const VYRWCHAR* selector, std::vector<StateTreeState>* out);

}  // namespace vyr::common
