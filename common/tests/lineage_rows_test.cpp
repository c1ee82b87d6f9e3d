// The lineage table's rows from the state tree, as a table of trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "vyr/common/lineage_rows.h"
#include "vyr/testing/version_tree_model.h"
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

// The states' own lineage names, as the state routines keep them (a first child keeps
// its parent's name): naming each lineage after its leaf instead would leave state 2 of
// 0-1-{2,3} (named 0) reading (0, 0) alone and lose its edits.
TEST(LineageRowsTest, StatesOwnLineageNamesKeepWhatEachStateReads) {
  const std::vector<StateParent> tree = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  const std::vector<int64_t> names = {0, 0, 0, 3};
  const std::vector<int64_t> base_name = {0};
  std::vector<LineageRow> rows;
  int64_t orphan = -1;
  ASSERT_EQ(db_lineage_rows(tree, &rows, &orphan, &names), 0);
  EXPECT_EQ(rows, (std::vector<LineageRow>{{0, 0}, {0, 1}, {0, 2}, {3, 0}, {3, 1}, {3, 3}}));
  ASSERT_EQ(db_lineage_rows({{0, 0}}, &rows, &orphan, &base_name), 0);
  EXPECT_EQ(rows, (std::vector<LineageRow>{{0, 0}}));
  const std::vector<int64_t> short_names = {0};
  EXPECT_EQ(db_lineage_rows(tree, &rows, &orphan, &short_names), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_lineage_rows({{0, 0}, {2, 5}}, &rows, &orphan, &short_names), QO_INVALID_PARAM_VALUE);
  const std::vector<int64_t> two = {0, 0};
  EXPECT_EQ(db_lineage_rows({{0, 0}, {2, 5}}, &rows, &orphan, &two), QO_FAILURE);
  EXPECT_EQ(orphan, 2);
}

// A versioned read of state s takes the lineage ids of its lineage name up to s: for
// every state of the model's trees that set is the same from the model's own lineage
// rows and from a rebuild of the same tree.
TEST(LineageRowsTest, ARebuildKeepsTheStatesEveryModelStateReads) {
  struct State {
    int64_t id, name;
    std::vector<int64_t> ancestors;
  };
  std::vector<State> read_tree;
  for (const auto& v : vyr::testing::read_tree_views()) read_tree.push_back({v.state, v.lineage_name, v.ancestors});
  std::vector<State> difference_tree;
  for (const auto& d : vyr::testing::difference_tree_states()) difference_tree.push_back({d.id, d.lineage_name, d.ancestors});
  // The difference tree's other states, as its lineages 1 (0, 1, 2, 3) and 4 (0, 1, 4, 5) give them.
  difference_tree.push_back({2, 1, {0, 1}});
  difference_tree.push_back({4, 4, {0, 1}});
  for (const std::vector<State>* model : {&read_tree, &difference_tree}) {
    std::vector<State> states = *model;
    std::sort(states.begin(), states.end(), [](const State& a, const State& b) { return a.id < b.id; });
    std::vector<StateParent> tree;
    std::vector<int64_t> names;
    for (const State& s : states) {
      tree.push_back({s.id, s.ancestors.empty() ? 0 : s.ancestors.back()});
      names.push_back(s.name);
    }
    std::vector<LineageRow> rows;
    int64_t orphan = 0;
    ASSERT_EQ(db_lineage_rows(tree, &rows, &orphan, &names), 0);
    for (const State& s : states) {
      SCOPED_TRACE(s.id);
      std::set<int64_t> reads;
      for (const auto& [name, id] : rows)
        if (name == s.name && id <= s.id) reads.insert(id);
      std::set<int64_t> expected(s.ancestors.begin(), s.ancestors.end());
      expected.insert(s.id);
      EXPECT_EQ(reads, expected);
    }
  }
}

}  // namespace
}  // namespace vyr::common
