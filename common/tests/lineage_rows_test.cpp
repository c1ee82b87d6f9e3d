// The lineage table's rows from the state tree, as a table of trees.
#include <gtest/gtest.h>

#include <vector>

#include "vyr/common/lineage_rows.h"
#include "vyr/errors.h"

namespace vyr::common {
namespace {

TEST(LineageRowsTest, EveryLeafGetsItsPathToTheBaseState) {
  struct Case {
    const char* tree;
    std::vector<StateParent> states;
    std::vector<LineageRow> rows;
  } cases[] = {
      {"no states", {}, {}},
      {"the base state alone", {{0, 0}}, {{0, 0}}},
      // 1 is no leaf: nothing of its own.
      {"0-1-2 and 0-3", {{0, 0}, {1, 0}, {2, 1}, {3, 0}}, {{0, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 3}}},
      {"a chain", {{0, 0}, {5, 0}, {9, 5}, {12, 9}}, {{0, 0}, {12, 0}, {12, 5}, {12, 9}, {12, 12}}},
      // Children of an older state after a newer sibling's subtree; ids with gaps.
      {"siblings and gaps", {{0, 0}, {4, 0}, {7, 4}, {8, 4}, {20, 0}},
       {{0, 0}, {7, 0}, {7, 4}, {7, 7}, {8, 0}, {8, 4}, {8, 8}, {20, 0}, {20, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    std::vector<LineageRow> rows = {{-1, -1}};
    int64_t orphan = -1;
    EXPECT_EQ(db_lineage_rows(c.states, &rows, &orphan), 0);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(orphan, -1);
  }
}

TEST(LineageRowsTest, AStateWithoutAnEarlierParentIsNamed) {
  struct Case {
    std::vector<StateParent> states;
    int64_t orphan;
  } cases[] = {
      {{{0, 0}, {1, 0}, {3, 2}, {4, 9}}, 3},
      // A parent listed only after its child is not found either.
      {{{0, 0}, {2, 3}, {3, 0}}, 2},
      // No base state.
      {{{1, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orphan);
    std::vector<LineageRow> rows;
    int64_t orphan = 0;
    EXPECT_EQ(db_lineage_rows(c.states, &rows, &orphan), QO_FAILURE);
    EXPECT_EQ(orphan, c.orphan);
    EXPECT_TRUE(rows.empty());
  }
  EXPECT_EQ(db_lineage_rows({}, nullptr, nullptr), QO_INVALID_POINTER);
}

}  // namespace
}  // namespace vyr::common
