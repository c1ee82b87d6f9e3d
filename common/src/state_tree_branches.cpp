#include "vyr/common/state_tree_branches.h"

#include <cstddef>

namespace vyr::common {

std::vector<int64_t> db_state_tree_branch_points(std::vector<StateTreeNode>* nodes, bool base_in_runs) {
  std::vector<StateTreeNode>& t = *nodes;
  std::vector<int64_t> points;
  // A parent comes before its children: from the last node back a leaf's removal can
  // make its parent the next leaf.
  for (size_t r = t.size(); r-- > 1;) {
    StateTreeNode& n = t[r];
    if (!n.unused || n.dropped || n.children > 0 || n.state_id == 0) continue;
    n.dropped = true;
    if (n.parent >= 0) --t[size_t(n.parent)].children;
  }
  for (size_t r = t.size(); r-- > 1;) {
    const StateTreeNode& n = t[r];
    if (n.dropped || !n.unused || n.children < 2) continue;
    int32_t top = int32_t(r);
    while (t[size_t(top)].parent >= 0 && t[size_t(top)].state_id != 0) {
      const StateTreeNode& up = t[size_t(t[size_t(top)].parent)];
      if (up.dropped || !up.unused || up.children != 1 || (!base_in_runs && up.state_id == 0)) break;
      top = t[size_t(top)].parent;
    }
    if (top == int32_t(r)) continue;
    points.push_back(n.state_id);
    for (int32_t k = n.parent; k >= 0; k = t[size_t(k)].parent) {
      t[size_t(k)].dropped = true;
      if (k == top) break;
    }
  }
  return points;
}

}  // namespace vyr::common
