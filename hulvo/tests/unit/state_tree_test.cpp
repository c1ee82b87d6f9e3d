// The compress tree's lineages: what a state's ancestors are while a compress reshapes
// the tree, and the states it does not know.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include "version/svr_version.h"

namespace {

std::vector<int64_t> ancestors(const DB_STATE_INFO& s) {
  std::vector<int64_t> v;
  EXPECT_EQ(0, state_lineage_ids(&s, &v));
  return v;
}

TEST(CompressTree, LineagesFollowTheParentsAndSkipTrimmedNodes) {
  // 0 - 4 - 5 - 6 and 4 - 8; node 2 (state 5) was trimmed away.
  SVR_COMPRESS_NODE tree[] = {
      {0, 1, 1, 1, 0, 1}, {4, 1, 1, 1, 0, 2}, {-1, 0, 0, 0, 1, 1}, {6, 1, 1, 1, 2, 0}, {8, 1, 1, 1, 1, 0},
  };
  struct Case {
    int64_t state;
    int32_t rc;
    std::vector<int64_t> lineage;
  } cases[] = {
      {0, 0, {}},
      {8, 0, {0, 4}},
      {6, 0, {0, 4}},
      {5, QO_STATE_NOEXIST, {}},
      {7, QO_STATE_NOEXIST, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.state);
    DB_STATE_INFO s{};
    s.state_id = k.state;
    EXPECT_EQ(k.rc, compress_tree_lineage(tree, 5, &s));
    EXPECT_EQ(k.lineage, ancestors(s));
    EXPECT_EQ(static_cast<int32_t>(k.lineage.size()), s.lineage_count);
    std::free(s.lineage_list);
  }
}

}  // namespace
