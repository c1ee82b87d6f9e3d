// The lineage selections: their text in both layouts, the part of a lineage another
// state does not share and the shared past, the bound subqueries with the values their
// markers take, and a start state that is no ancestor.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"

namespace {

using msstest::N;
using msstest::Scripted;

// Builds states in memory, asks the back-end for the SQL that selects a lineage, and compares each
// text letter for letter. A test opens the scripted instance first; state() then makes a state
// from its id, lineage name and ancestors, the call under test allocates a text, and take() turns
// it into a std::string and frees it. The lineage texts share this common start, so a case spells
// out just the lineage name and the bounds on lineage_id.
constexpr const char* kHead = "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ";

class MssLineageTexts : public Scripted {
 protected:
  void TearDown() override {
    for (DB_STATE_INFO& s : states_) std::free(s.lineage_list);
    unsetenv("VYRPRETTYSQL");
    Scripted::TearDown();
  }
  // ancestors leaves out the state itself: state 17 under 0 and 3 is passed {0, 3}. The returned
  // pointer looks into states_ and lasts as long as the test.
  const DB_STATE_INFO* state(int64_t id, int64_t lineage, std::vector<int64_t> ancestors) {
    DB_STATE_INFO s{};
    s.state_id = id;
    s.lineage_name = lineage;
    s.lineage_count = int32_t(ancestors.size());
    vyr::common::db_lineage_encode(ancestors.data(), s.lineage_count, &s.lineage_list);
    states_.push_back(s);
    return &states_.back();
  }
  std::string take(VYRWCHAR* t) {
    std::string out = t ? N(t) : "<null>";
    std::free(t);
    return out;
  }
  std::vector<DB_STATE_INFO> states_ = std::vector<DB_STATE_INFO>();
  void SetUp() override {
    Scripted::SetUp();
    // state() hands out addresses of elements, which a growing vector would move. A test that
    // needs a 17th state must raise this number first.
    states_.reserve(16);
  }
};

TEST_F(MssLineageTexts, LineageOfAStateInBothLayouts) {
  open_ready();
  const DB_STATE_INFO* s = state(17, 5, {0, 3});
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_lineage_string(inst_, s, nullptr, 0, &t, 0, 0, 0), 0);
  EXPECT_EQ(take(t), std::string(kHead) + "5 AND  l.lineage_id <= 17");
  ASSERT_EQ(DB_state_lineage_string(inst_, s, nullptr, 0, &t, 1, 0, 0), 0);
  EXPECT_EQ(take(t), std::string(kHead) + "? AND  l.lineage_id <= ?");
  // Set after the first two calls, since those expect the one-line layout.
  setenv("VYRPRETTYSQL", "", 1);
  ASSERT_EQ(DB_state_lineage_string(inst_, s, nullptr, 0, &t, 0, 0, 0), 0);
  EXPECT_EQ(take(t),
            "SELECT l.lineage_id \nFROM gisdb.vyr.VYR_state_lineages l \nWHERE l.lineage_name = 5 AND \n "
            "l.lineage_id <= 17\n");
}

// Tree: 0 - 1 - 2 (lineage 1), 1 - 4 (lineage 4), 0 - 6 (lineage 6).
TEST_F(MssLineageTexts, TheUnsharedPartAndTheSharedPast) {
  open_ready();
  const DB_STATE_INFO* s1 = state(1, 1, {0});
  const DB_STATE_INFO* s2 = state(2, 1, {0, 1});
  const DB_STATE_INFO* s4 = state(4, 4, {0, 1});
  const DB_STATE_INFO* s6 = state(6, 6, {0});
  struct Case {
    const char* what;
    const DB_STATE_INFO *s, *d;
    const char* sub;   // after kHead, or <null>
    const char* past;
    int64_t common;
  } cases[] = {
      {"siblings", s2, s4, "1 AND l.lineage_id <= 2 AND l.lineage_id > 1", "1 AND l.lineage_id <= 1", 1},
      {"the other sibling", s4, s2, "4 AND l.lineage_id <= 4 AND l.lineage_id > 1", "4 AND l.lineage_id <= 1", 1},
      {"the same state", s2, s2, "<null>", "1 AND l.lineage_id <= 1", 1},
      {"an ancestor", s1, s2, "<null>", "<null>", 0},
      {"a descendant", s2, s1, "1 AND l.lineage_id <= 2 AND l.lineage_id > 1", "1 AND l.lineage_id <= 1", 1},
      {"another branch of 0", s6, s4, "6 AND l.lineage_id <= 6 AND l.lineage_id > 0", "6 AND l.lineage_id <= 0", 0},
  };
  auto with_head = [](const char* tail) { return std::string(tail) == "<null>" ? tail : kHead + std::string(tail); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VYRWCHAR* t = nullptr;
    int64_t common = -1;
    // In all six cases the common id is the newest of s's own ancestors that is d or an ancestor
    // of d. For s1 against s2 that gives 0, although s1 itself lies on the path of s2.
    ASSERT_EQ(DB_state_sublineage_string(inst_, c.s, c.d, nullptr, 0, &common, &t, 0, 0), 0);
    EXPECT_EQ(take(t), with_head(c.sub));
    EXPECT_EQ(common, c.common);
    ASSERT_EQ(DB_state_past_sublineage_string(inst_, c.s, c.d, nullptr, 0, &common, &t), 0);
    EXPECT_EQ(take(t), with_head(c.past));
  }
}

TEST_F(MssLineageTexts, BoundSubqueriesAndTheirValues) {
  open_ready();
  const DB_STATE_INFO* s = state(9, 5, {0, 3, 7});
  DB_LINEAGE_SUBQUERY q{};
  ASSERT_EQ(DB_state_lineage_subquery(inst_, s, &q), 0);
  EXPECT_EQ(take(q.text), std::string(kHead) + "? AND l.lineage_id <= ?");
  EXPECT_EQ(q.lineage_name, 5);
  EXPECT_EQ(q.high_id, 9);
  ASSERT_EQ(DB_state_partial_lineage_subquery(inst_, s, 3, &q), 0);
  EXPECT_EQ(take(q.text), std::string(kHead) + "? AND l.lineage_id <= ? AND l.lineage_id >= ?");
  EXPECT_EQ(q.low_id, 3);
  // The refusal has to overwrite this made-up pointer with null. It must not reach take(), which
  // would free it.
  q.text = reinterpret_cast<VYRWCHAR*>(1);
  EXPECT_EQ(DB_state_partial_lineage_subquery(inst_, s, 9, &q), QO_STATE_NOT_IN_LINEAGE) << "the state itself";
  EXPECT_EQ(q.text, nullptr);
  // 4 lies between the ancestors 3 and 7 but is not one of them, so being in range is not enough.
  EXPECT_EQ(DB_state_partial_lineage_subquery(inst_, s, 4, &q), QO_STATE_NOT_IN_LINEAGE);
  // Here the caller's bind chooses: 0 writes the values into the text, 1 leaves markers. The lower
  // bound is exclusive, > 3, where the partial lineage above has >= 3.
  q.bind = 0;
  ASSERT_EQ(DB_state_partial_sublineage_subquery(inst_, s, 3, &q), 0);
  EXPECT_EQ(take(q.text), std::string(kHead) + "5 AND l.lineage_id <= 9 AND l.lineage_id > 3");
  q.bind = 1;
  ASSERT_EQ(DB_state_partial_sublineage_subquery(inst_, s, 3, &q), 0);
  EXPECT_EQ(take(q.text), std::string(kHead) + "? AND l.lineage_id <= ? AND l.lineage_id > ?");
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_partial_lineage_string(inst_, s, 3, nullptr, &t), 0);
  EXPECT_EQ(take(t), std::string(kHead) + "5 AND l.lineage_id <= 9 AND l.lineage_id >= 3");
  const int64_t ids[] = {3, 5, 8};
  ASSERT_EQ(DB_state_list_subquery(inst_, ids, 3, 5, &q), 0);
  EXPECT_EQ(take(q.text), std::string(kHead) + "? AND l.lineage_id <= ? AND l.lineage_id >= ?");
  EXPECT_EQ(q.low_id, 3);
  EXPECT_EQ(q.high_id, 8);
}

// Shows which arguments the formatter got: 150 ids from 1 give [150:1]. It reads ids[0], so count
// must be at least 1, and it uses malloc because take() frees the text.
int32_t brackets(const int64_t* ids, int32_t count, VYRWCHAR** out) {
  std::u16string s = u"[" + msstest::W(std::to_string(count)) + u":" + msstest::W(std::to_string(ids[0])) + u"]";
  *out = static_cast<VYRWCHAR*>(std::malloc((s.size() + 1) * 2));
  std::copy(s.c_str(), s.c_str() + s.size() + 1, *out);
  return 0;
}

// Short and long lists alike go to the caller's formatter (this back-end keeps no log
// files); without one the ids are written out.
TEST_F(MssLineageTexts, IdListsOfEveryLength) {
  open_ready();
  std::vector<int64_t> ids(150);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i) + 1;
  VYRWCHAR* t = nullptr;
  for (int32_t count : {3, 149, 150}) {
    ASSERT_EQ(DB_state_list_string(inst_, ids.data(), count, reinterpret_cast<void*>(&brackets), &t), 0);
    EXPECT_EQ(take(t), "[" + std::to_string(count) + ":1]");
  }
  ASSERT_EQ(DB_state_list_string(inst_, ids.data(), 3, nullptr, &t), 0);
  EXPECT_EQ(take(t), "1,2,3");
}

}  // namespace
