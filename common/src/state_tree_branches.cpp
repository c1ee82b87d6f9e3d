/*
 * Finds unused states where the tree between versions branches. The second function merges the
 * ascending state list with the version states into nodes that hold a parent index and a child
 * count, then hands them to the first. That one prunes unused leaves and reports a branching state
 * only if a run of unused single-child states lies directly above it. Both rely on a parent
 * standing before its children.
 */
#include "vyr/common/state_tree_branches.h"

#include <cstddef>

#include "vyr/errors.h"

namespace vyr::common {

std::vector<int64_t> db_state_tree_branch_points(std::vector<StateTreeNode>* nodes, bool base_in_runs) {
  std::vector<StateTreeNode>& t = *nodes;
  std::vector<int64_t> points;
  // A parent comes before its children: from the last node back a leaf's removal can
  // make its parent the next leaf.
  for (size_t r = t.size(); r-- > 1;) {
    StateTreeNode& n = t[r];
    // State 0 is never dropped, even if it is not the first node; index 0 is not visited at all.
    if (!n.unused || n.dropped || n.children > 0 || n.state_id == 0) continue;
    n.dropped = true;
    if (n.parent >= 0) --t[size_t(n.parent)].children;
  }
  for (size_t r = t.size(); r-- > 1;) {
    const StateTreeNode& n = t[r];
    if (n.dropped || !n.unused || n.children < 2) continue;
    int32_t top = int32_t(r);
    // Climbs while the parent is unused, still present and has one child. With 0 > 1 > 2, versions
    // at 3 and 4 under 2, and base_in_runs false, the climb from 2 stops at 1: state 2 is reported
    // and 1 is dropped.
    while (t[size_t(top)].parent >= 0 && t[size_t(top)].state_id != 0) {
      const StateTreeNode& up = t[size_t(t[size_t(top)].parent)];
      if (up.dropped || !up.unused || up.children != 1 || (!base_in_runs && up.state_id == 0)) break;
      top = t[size_t(top)].parent;
    }
    // No run above, so this branch point is not reported.
    if (top == int32_t(r)) continue;
    points.push_back(n.state_id);
    for (int32_t k = n.parent; k >= 0; k = t[size_t(k)].parent) {
      t[size_t(k)].dropped = true;
      if (k == top) break;
    }
  }
  return points;
}

int db_state_tree_extra_states(const std::vector<StateParent>& tree, const std::vector<int64_t>& version_states,
                               const StateTreeWalkRules& rules,
                               const std::function<int(int64_t, std::vector<int64_t>*)>& ancestors,
                               std::vector<int64_t>* extra, StateParent* invalid) {
  using Unmet = StateTreeWalkRules::UnmetParent;
  extra->clear();
  // A branch between versions needs at least two of them.
  if (version_states.size() < 2 || tree.size() < 2) return 0;
  std::vector<StateTreeNode> nodes;
  nodes.reserve(tree.size());
  // The nearest earlier node of a state: a parent comes before its children.
  auto find = [&](int64_t state) {
    for (int32_t k = int32_t(nodes.size()) - 1; k >= 0; --k)
      if (nodes[size_t(k)].state_id == state) return k;
    return int32_t(-1);
  };
  size_t at = 0;
  bool others = false;
  for (const StateParent& p : tree) {
    // Both lists ascend: one pass merges them.
    while (at + 1 < version_states.size() && version_states[at] < p.state_id) ++at;
    // The index stops at the last version state, so it stays valid for higher states. State 0 can
    // take its answer from the rules instead of the list.
    const bool used = p.state_id == 0 && rules.base_use_known ? rules.base_is_version : version_states[at] == p.state_id;
    StateTreeNode n{p.state_id, !used};
    if (p.state_id != 0) n.parent = find(p.parent_id);
    if (n.parent < 0 && p.state_id != 0) {
      if (rules.unmet_parent == Unmet::kInvalid) {
        *invalid = p;
        return QO_STATE_NOEXIST;
      }
      std::vector<int64_t> line;
      // The parent is not among the earlier nodes, so the nearest known ancestor replaces it. For
      // a line of 0, 5, 8 with only 0 and 5 known, 8 misses and 5 is adopted.
      if (int rc = ancestors(p.state_id, &line)) return rc;
      bool missed = false;
      for (auto it = line.rbegin(); it != line.rend() && n.parent < 0; ++it)
        if ((n.parent = find(*it)) < 0) missed = true;
      // Under kKeptWhileFirstFound a single miss on the way marks the state as used; otherwise
      // only finding no ancestor does.
      if (rules.unmet_parent == Unmet::kKeptWhileFirstFound ? missed : n.parent < 0) n.unused = false;
    }
    others = others || n.unused;
    if (n.parent >= 0) ++nodes[size_t(n.parent)].children;
    nodes.push_back(n);
  }
  if (others) *extra = db_state_tree_branch_points(&nodes, rules.base_in_runs);
  return 0;
}

}  // namespace vyr::common
