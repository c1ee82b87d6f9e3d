/*
 * Turns the copies of duplicated rows into a list of lost deletes, each pairing a copy's state
 * with that of the copy before it. The run asks the face for the duplicated ids at each state,
 * then for their copies.
 */
#include "vyr/common/state_tree_lost_deletes.h"

namespace vyr::common {

void StateTreeLostDeletes::copy(int64_t row_id, int64_t state) {
  // Copies of a row must arrive together. Row 7 at states 3, 5 and 9 gives the entries (7, 5, 3)
  // and (7, 9, 5); its first copy gives none.
  if (has_last_ && last_row_ == row_id) {
    const StateTreeLostDelete e{row_id, state, last_state_};
    if (seen_.insert(e).second) order_.push_back(e);
  }
  has_last_ = true;
  last_row_ = row_id;
  last_state_ = state;
}

int db_state_tree_lost_deletes(const StateTreeReport& rep, const std::string& business,
                               const StateTreeDuplicatesFace& face, const std::vector<StateTreeState>& states,
                               std::vector<StateTreeLostDelete>* entries, int log_level) {
  StateTreeLostDeletes lost;
  int rc = 0;
  std::vector<int64_t> ids;
  std::vector<std::pair<int64_t, int64_t>> copies;
  for (const StateTreeState& s : states) {
    ids.clear();
    // Leaves the loop instead of returning, so entries found before the failure still reach the
    // caller.
    if ((rc = face.duplicated(s, &ids)) != 0) break;
    if (ids.empty()) continue;
    rep.log_only(std::to_string(ids.size()) + " duplicates found in " + business + " at state " +
                     std::to_string(s.state_id) + ", lineage name " + std::to_string(s.lineage_name) + ".\n",
                 log_level);
    copies.clear();
    if ((rc = face.copies(s, ids, &copies)) != 0) break;
    lost.begin_state();
    for (const auto& [row, at] : copies) lost.copy(row, at);
  }
  *entries = lost.entries();
  return rc;
}

}  // namespace vyr::common
