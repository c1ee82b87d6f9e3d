// The branch states the table check adds to the version states: where two versions'
// lineages part below states no version uses, the state where they part; branches
// without a version are left out first.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "maintenance/mss_state_tree_tools.h"

namespace {

using vyr::sqlserver::MssStateParent;

TEST(MssStateTreeBranches, TheStateWhereVersionsPart) {
  struct Case {
    const char* what;
    std::vector<int64_t> versions;
    std::vector<MssStateParent> tree;
    std::vector<int64_t> extra;
  } cases[] = {
      {"two versions on two branches of state 1", {2, 3}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, {1}},
      {"one version: nothing to compare", {3}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, {}},
      {"the branch state is a version's own", {1, 2, 3}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, {}},
      {"a branch without versions goes first", {3, 4}, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 0}}, {2}},
      {"versions on one lineage: no branch", {2, 3}, {{0, 0}, {1, 0}, {2, 1}, {3, 2}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> extra{99};
    int asked = 0;
    const int rc = vyr::sqlserver::db_state_tree_branch_states(
        c.versions, c.tree,
        [&](int64_t, std::vector<int64_t>*) {
          ++asked;
          return 0;
        },
        &extra);
    EXPECT_EQ(rc, 0) << c.what;
    EXPECT_EQ(extra, c.extra) << c.what;
    EXPECT_EQ(asked, 0) << c.what;
  }
}

// A state whose parent comes later in the scan hangs below its nearest ancestor met so
// far; a read failure there is the answer.
TEST(MssStateTreeBranches, AParentMetLaterAndAFailedRead) {
  const std::vector<MssStateParent> tree = {{0, 0}, {1, 0}, {2, 7}, {3, 1}, {7, 1}};
  std::vector<int64_t> extra;
  EXPECT_EQ(vyr::sqlserver::db_state_tree_branch_states({2, 3}, tree,
                                                        [](int64_t state, std::vector<int64_t>* out) {
                                                          EXPECT_EQ(state, 2);
                                                          *out = {0, 1, 7};
                                                          return 0;
                                                        },
                                                        &extra),
            0);
  EXPECT_EQ(extra, (std::vector<int64_t>{1}));
  EXPECT_EQ(vyr::sqlserver::db_state_tree_branch_states(
                {2, 3}, tree, [](int64_t, std::vector<int64_t>*) { return -172; }, &extra),
            -172);
}

}  // namespace
