// The states the state-tree tools are asked to examine, as their selector names one:
// "State:<id>" (in any case) a state, anything else a version ("[owner.]name") and its
// state. A state or version that is not there is said in the error log under the
// tool's word ("<word> Tables: ...").
#pragma once

#include "vyr/backend_api.h"

namespace vyr::common {

struct StateTreeSelectorRules {
  // "State:" followed by no number is refused (-1001) instead of read as state 0.
  bool number_required = false;
  // Failures other than a missing state or version are said in the log too.
  bool reports_failures = false;
  // "State:" followed by no number is read as a version's name instead.
  bool unnumbered_state_is_version = false;
  // A version name that does not parse is still looked up (and said not found).
  bool looks_up_unparsed_names = false;
};

// *state the state named (state_id 0: the base state); the read's code otherwise.
int db_state_tree_selected_state(DB_INSTANCE* inst, const char* word, const VYRWCHAR* selector,
                                 const StateTreeSelectorRules& rules, DB_STATE_INFO* state);

}  // namespace vyr::common
