#include "vyr/common/state_tree_branches.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vyr::common::StateTreeNode;

struct Row {
  int64_t state, parent;
  bool unused;
};

// The nodes of a tree given in state-id order, base state first, as a back-end builds them.
std::vector<StateTreeNode> nodes_of(const std::vector<Row>& rows) {
  std::vector<StateTreeNode> nodes;
  for (const Row& r : rows) {
    StateTreeNode n{r.state, r.unused};
    for (int32_t k = 0; k < int32_t(nodes.size()) && r.state != 0; ++k)
      if (nodes[size_t(k)].state_id == r.parent) n.parent = k;
    if (n.parent >= 0) ++nodes[size_t(n.parent)].children;
    nodes.push_back(n);
  }
  return nodes;
}

TEST(StateTreeBranchPoints, BranchPointsBelowRunsOfUnusedStates) {
  const struct {
    const char* what;
    std::vector<Row> tree;
    bool base_in_runs;
    std::vector<int64_t> expected;
  } cases[] = {
      {"every state a version's", {{0, 0, false}, {1, 0, false}, {2, 1, false}}, true, {}},
      // 0 - 1 - 2 - 3 < (4 - 5, 6), only 5 and 6 used: 3 branches below the run 1, 2.
      {"a branch under a chain",
       {{0, 0, false}, {1, 0, true}, {2, 1, true}, {3, 2, true}, {4, 3, true}, {5, 4, false}, {6, 3, false}},
       false,
       {3}},
      // The branch right under an unused base state: named only where the base may end the run.
      {"a branch under the base, base in runs", {{0, 0, true}, {3, 0, true}, {4, 3, false}, {6, 3, false}}, true, {3}},
      {"a branch under the base, runs stop below it",
       {{0, 0, true}, {3, 0, true}, {4, 3, false}, {6, 3, false}},
       false,
       {}},
      // Unused leaves go with their chains: 7 - 8 is cut, so 3 has one child left.
      {"unused branches cut",
       {{0, 0, false}, {1, 0, true}, {3, 1, true}, {4, 3, false}, {7, 3, true}, {8, 7, true}},
       true,
       {}},
      {"a used branch point is not named", {{0, 0, false}, {1, 0, true}, {3, 1, false}, {4, 3, false}, {6, 3, false}},
       true,
       {}},
      // 0 - 1 - 2 < (3 - 4 < (5, 7), 6): 4 branches below the run 3, and 2 below the run 1.
      {"two branch points, found from the last node back",
       {{0, 0, false}, {1, 0, true}, {2, 1, true}, {3, 2, true}, {4, 3, true}, {5, 4, false}, {6, 2, false},
        {7, 4, false}},
       true,
       {4, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StateTreeNode> nodes = nodes_of(c.tree);
    EXPECT_EQ(vyr::common::db_state_tree_branch_points(&nodes, c.base_in_runs), c.expected);
  }
}

}  // namespace
