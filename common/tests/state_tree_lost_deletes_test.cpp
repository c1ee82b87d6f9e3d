#include "vyr/common/state_tree_lost_deletes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using vyr::common::StateTreeLostDelete;

// Each case the copies of every state in turn (row id, state; by row id, newest first).
TEST(StateTreeLostDeletes, NeighbouringCopiesOfARowGiveTheOlderOnesEntryOnce) {
  using Copies = std::vector<std::pair<int64_t, int64_t>>;
  const struct {
    const char* what;
    std::vector<Copies> states;
    std::vector<StateTreeLostDelete> expected;
  } cases[] = {
      // Seen three times, from states 9, 6 and the base: 6's copy deleted at 9, the base's at 6.
      {"three copies of a row", {{{17, 9}, {17, 6}, {17, 0}}}, {{17, 6, 9}, {17, 0, 6}}},
      {"copies of two rows apart", {{{17, 9}, {17, 0}, {21, 8}, {21, 5}}}, {{17, 0, 9}, {21, 5, 8}}},
      {"a row seen once gives nothing", {{{17, 9}, {21, 8}}}, {}},
      // The same pair met at a later state is written once; a new state starts afresh.
      {"an entry found at two states", {{{17, 9}, {17, 6}}, {{17, 9}, {17, 6}}}, {{17, 6, 9}}},
      {"no pair across states", {{{17, 9}}, {{17, 6}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::common::StateTreeLostDeletes lost;
    for (const Copies& state : c.states) {
      lost.begin_state();
      for (const auto& [row, at] : state) lost.copy(row, at);
    }
    EXPECT_EQ(lost.entries(), c.expected);
  }
}

}  // namespace
