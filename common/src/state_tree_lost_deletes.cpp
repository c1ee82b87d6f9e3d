#include "vyr/common/state_tree_lost_deletes.h"

namespace vyr::common {

void StateTreeLostDeletes::copy(int64_t row_id, int64_t state) {
  if (has_last_ && last_row_ == row_id) {
    const StateTreeLostDelete e{row_id, state, last_state_};
    if (seen_.insert(e).second) order_.push_back(e);
  }
  has_last_ = true;
  last_row_ = row_id;
  last_state_ = state;
}

}  // namespace vyr::common
