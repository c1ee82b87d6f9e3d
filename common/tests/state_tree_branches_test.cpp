#include "vyr/common/state_tree_branches.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "vyr/errors.h"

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

// The walk that builds the nodes, under each back-end's rules for the base state and for a
// state whose parent has no node.
TEST(StateTreeBranchPoints, TheWalkPlacesStatesByTheBackEndsRules) {
  using Rules = vyr::common::StateTreeWalkRules;
  using Unmet = Rules::UnmetParent;
  Rules read_base;  // the base state's use read from the list, the base in runs
  Rules known_base;
  known_base.unmet_parent = Unmet::kInvalid;
  known_base.base_use_known = true;
  known_base.base_in_runs = false;
  Rules used_base = read_base;
  used_base.base_use_known = true;
  used_base.base_is_version = true;
  Rules first_found = read_base;
  first_found.unmet_parent = Unmet::kKeptWhileFirstFound;
  // 3's parent 9 is gone; its lineage holds 0, 1 and a state 7 that is gone too.
  const std::vector<vyr::common::StateParent> orphan{{0, 0}, {1, 0}, {2, 1}, {3, 9}, {4, 3}, {5, 3}};
  const struct {
    const char* what;
    std::vector<vyr::common::StateParent> tree;
    std::vector<int64_t> versions;
    Rules rules;
    std::vector<int64_t> lineage;  // of every state asked for
    int rc;
    std::vector<int64_t> expected;
  } cases[] = {
      {"a branch under a chain", {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 3}}, {5, 6}, read_base, {}, 0, {3}},
      {"under the base, the base in runs", {{0, 0}, {3, 0}, {4, 3}, {6, 3}}, {4, 6}, read_base, {}, 0, {3}},
      {"under the base, runs stop below it", {{0, 0}, {3, 0}, {4, 3}, {6, 3}}, {4, 6}, known_base, {}, 0, {}},
      {"under a base that a version uses", {{0, 0}, {3, 0}, {4, 3}, {6, 3}}, {4, 6}, used_base, {}, 0, {}},
      {"one version state: nothing", {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {6, 3}}, {4}, read_base, {}, 0, {}},
      {"an unmet parent is a fault", orphan, {4, 5}, known_base, {}, QO_STATE_NOEXIST, {}},
      {"an unmet parent under its nearest ancestor", orphan, {4, 5}, read_base, {0, 1, 2}, 0, {3}},
      {"a missed ancestor before the one found", orphan, {4, 5}, read_base, {0, 1, 7}, 0, {3}},
      {"a missed ancestor keeps the state out", orphan, {4, 5}, first_found, {0, 1, 7}, 0, {}},
      {"the first ancestor found", orphan, {4, 5}, first_found, {0, 1, 2}, 0, {3}},
      {"no ancestor found keeps the state out", orphan, {4, 5}, read_base, {7, 8}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int64_t> out{99}, asked;
    vyr::common::StateParent invalid{};
    const int rc = vyr::common::db_state_tree_extra_states(
        c.tree, c.versions, c.rules,
        [&](int64_t state, std::vector<int64_t>* line) {
          asked.push_back(state);
          *line = c.lineage;
          return 0;
        },
        &out, &invalid);
    EXPECT_EQ(rc, c.rc);
    if (rc != 0) {
      EXPECT_EQ(invalid.state_id, 3);
      EXPECT_EQ(invalid.parent_id, 9);
      continue;
    }
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(asked, c.lineage.empty() ? std::vector<int64_t>{} : std::vector<int64_t>{3});
  }
}

}  // namespace
