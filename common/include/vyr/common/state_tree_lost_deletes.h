// The delete entries that the state-tree repair writes back for a row id a state sees more
// than once: the older of two neighbouring copies counts as deleted at the newer one's state.
#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <vector>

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

}  // namespace vyr::common
