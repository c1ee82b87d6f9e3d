// The delete entries that the state-tree repair writes back for a row id a state sees more
// than once: the older of two neighbouring copies counts as deleted at the newer one's state.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vyr/common/state_tree_examined_states.h"
#include "vyr/common/state_tree_report.h"

namespace vyr::common {

struct StateTreeLostDelete {
  int64_t row_id, older_state, newer_state;
  auto operator<=>(const StateTreeLostDelete&) const = default;
};

class StateTreeLostDeletes {
 public:
  // The copies one state sees of its duplicated row ids follow, by row id and the newest
  // state first.
  void begin_state() { has_last_ = false; }
  void copy(int64_t row_id, int64_t state);
  // Each entry once, in the order first found over the run's states.
  const std::vector<StateTreeLostDelete>& entries() const { return order_; }

 private:
  std::set<StateTreeLostDelete> seen_;
  std::vector<StateTreeLostDelete> order_;
  bool has_last_ = false;
  int64_t last_row_ = 0, last_state_ = 0;
};

// What the repair of one table's duplicated rows reads through the back-end's own texts.
struct StateTreeDuplicatesFace {
  // The row ids the state sees more than once.
  std::function<int(const StateTreeState&, std::vector<int64_t>* ids)> duplicated;
  // Every copy the state sees of those ids (row id, state), by row id and the newest
  // state first.
  std::function<int(const StateTreeState&, const std::vector<int64_t>& ids,
                    std::vector<std::pair<int64_t, int64_t>>* copies)>
      copies;
};

// The delete entries the older copies of the table's duplicated rows lost, over the
// states in turn: each state that sees any row id more than once logs "<n> duplicates
// found in <business> at state <id>, lineage name <name>." at `log_level`. The first
// failure ends the run with its code (*entries then holds what was found before it).
int db_state_tree_lost_deletes(const StateTreeReport& rep, const std::string& business,
                               const StateTreeDuplicatesFace& face, const std::vector<StateTreeState>& states,
                               std::vector<StateTreeLostDelete>* entries, int log_level = 0);

}  // namespace vyr::common
