// One table's diagnosis by the state-tree tools: its adds and delete rows of states that
// are gone, the row ids an examined state sees more than once, and the delete entries that
// repeat an earlier deletion of the same copy; then the versions of the states that showed
// either. The back-end runs its own texts of the checks; the findings are told once here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyr/common/state_tree_examined_states.h"
#include "vyr/common/state_tree_report.h"

namespace vyr::common {

// A delete entry: deleted at, row id, state of the copy.
using StateTreeDeleteEntry = std::array<int64_t, 3>;

// The checks made at each examined state, in this order.
enum class StateTreeCheck { kDuplicates, kRedundant };

struct StateTreeDiagnosisFace {
  // The names the findings give: the business table, its adds and its deletes tables.
  std::string business, adds, deletes;
  // The counts of adds rows and of delete entries of states that are gone.
  std::function<int(int64_t*)> count_dead_adds, count_dead_deletes;
  // The finding of dead delete entries goes to the log too.
  bool logs_dead_deletes = true;
  // A check's rows at one state: for kDuplicates one row (row id, copies) per row id the
  // state sees more than once, for kRedundant the delete entries its lineage repeats.
  std::function<int(StateTreeCheck, const StateTreeState&, std::vector<StateTreeDeleteEntry>* rows)> rows_at;
  // Before a check's first state, and after its last (after a failure too); null: nothing.
  std::function<int(StateTreeCheck)> begin_check;
  std::function<void(StateTreeCheck)> end_check;
  // The blanks after the prefix before a version's line in the log (the report's have six).
  int version_log_indent = 5;
  // Each state's version scan is closed after its versions are listed.
  bool closes_version_scan = false;
};

struct StateTreeFindings {
  int64_t dead_adds = 0, dead_deletes = 0, duplicates = 0, redundant = 0;
  bool any() const { return dead_adds || dead_deletes || duplicates || redundant; }
};

// The first failure of a check ends the table with its code (the findings told so far stay).
int db_state_tree_diagnose_table(const StateTreeReport& rep, const StateTreeDiagnosisFace& face,
                                 const std::vector<StateTreeState>& states, StateTreeFindings* found);

}  // namespace vyr::common
