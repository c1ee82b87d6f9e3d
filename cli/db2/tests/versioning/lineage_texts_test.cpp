// DB2's lineage texts: a state's lineage with and without markers and the predicate the
// versioned SELECT copies, the part of a lineage another state does not share, the
// subqueries other statements embed, and which lists of state ids go to the caller's
// formatter. Every whole SELECT written is read by the DB2 grammar.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "stream/db2_lineage_texts.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::db2::Db2Lineage;
using vyr::db2::Db2LineagePredicate;

class Db2LineageTexts : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    states_.reserve(16);
  }
  void TearDown() override {
    for (DB_STATE_INFO& s : states_) std::free(s.lineage_list);
    unsetenv("VYRPRETTYSQL");
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(selects_, &why)) << why;
    Db2OpenTest::TearDown();
  }
  const DB_STATE_INFO* state(int64_t id, int64_t lineage, std::vector<int64_t> ancestors) {
    DB_STATE_INFO s{};
    s.state_id = id;
    s.lineage_name = lineage;
    s.lineage_count = int32_t(ancestors.size());
    vyr::common::db_lineage_encode(ancestors.data(), s.lineage_count, &s.lineage_list);
    states_.push_back(s);
    return &states_.back();
  }
  // The text, freed, and kept for the grammar when it is a whole statement.
  std::string take(VYRWCHAR* t, bool whole = true) {
    std::string out = t ? vyr::core::narrow(t) : "<null>";
    std::free(t);
    if (t && whole) selects_ += out + "\n";
    return out;
  }
  std::string predicate(Db2Lineage which) {
    return vyr::core::utf16_to_utf8(vyr::db2::db_lineage_predicate(inst_, which).text);
  }
  std::vector<DB_STATE_INFO> states_;
  std::string selects_;
};

TEST_F(Db2LineageTexts, ALineageWithItsPredicate) {
  const DB_STATE_INFO* s = state(7, 5, {0, 5});
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_lineage_string(inst_, s, nullptr, 0, &t, 1, 0, 4), 0);
  EXPECT_EQ(take(t), "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?");
  EXPECT_EQ(predicate(Db2Lineage::kSource), " SL.lineage_name = ? AND SL.lineage_id <= ? ");
  EXPECT_EQ(vyr::db2::db_lineage_predicate(inst_, Db2Lineage::kSource).values[0], 5);
  EXPECT_EQ(vyr::db2::db_lineage_predicate(inst_, Db2Lineage::kSource).values[1], 7);
  // Type 5 is the difference state's; type 6 keeps no predicate.
  ASSERT_EQ(DB_state_lineage_string(inst_, state(9, 2, {0, 2}), nullptr, 0, &t, 0, 0, 5), 0);
  EXPECT_EQ(take(t), "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 2 AND l.lineage_id <= 9");
  EXPECT_EQ(predicate(Db2Lineage::kDifference), " SL.lineage_name = 2 AND SL.lineage_id <= 9 ");
  ASSERT_EQ(DB_state_lineage_string(inst_, state(11, 3, {0}), nullptr, 0, &t, 0, 0, 6), 0);
  take(t);
  EXPECT_EQ(predicate(Db2Lineage::kSource), " SL.lineage_name = ? AND SL.lineage_id <= ? ");
  EXPECT_EQ(predicate(Db2Lineage::kDifference), " SL.lineage_name = 2 AND SL.lineage_id <= 9 ");
  // Pretty-printed: a line end after each group.
  setenv("VYRPRETTYSQL", "1", 1);
  ASSERT_EQ(DB_state_lineage_string(inst_, s, nullptr, 0, &t, 0, 0, 6), 0);
  EXPECT_EQ(take(t, false),
            "SELECT  l.lineage_id \nFROM VYR.state_lineages l \nWHERE l.lineage_name = 5 AND \nl.lineage_id <= 7\n");
}

TEST_F(Db2LineageTexts, TheSublineageAfterTheCommonAncestor) {
  // 9 descends from 0, 2, 4; 6 from 0, 2.
  const DB_STATE_INFO* nine = state(9, 4, {0, 2, 4});
  const DB_STATE_INFO* six = state(6, 2, {0, 2});
  VYRWCHAR* t = nullptr;
  int64_t ancestor = -5;
  ASSERT_EQ(DB_state_sublineage_string(inst_, nine, six, nullptr, 0, &ancestor, &t, 0, 2), 0);
  EXPECT_EQ(ancestor, 2);
  EXPECT_EQ(take(t), "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 4 AND l.lineage_id <= 9 "
                     "AND l.lineage_id > 2");
  EXPECT_EQ(predicate(Db2Lineage::kDifferenceAfter),
            "SL.lineage_name = 4 AND SL.lineage_id <= 9 AND SL.lineage_id > 2 ");
  EXPECT_EQ(vyr::db2::db_lineage_predicate(inst_, Db2Lineage::kDifferenceAfter).values[2], 2);
  // Nothing shared at all: ancestor 0.
  ASSERT_EQ(DB_state_sublineage_string(inst_, state(3, 3, {1}), six, nullptr, 0, &ancestor, &t, 0, 0), 0);
  EXPECT_EQ(ancestor, 0);
  EXPECT_EQ(take(t), "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 3 "
                     "AND l.lineage_id > 0");
  EXPECT_EQ(predicate(Db2Lineage::kSourceAfter), "SL.lineage_name = 3 AND SL.lineage_id <= 3 AND SL.lineage_id > 0 ");
  // A state on the other's lineage: no text, the ancestor untouched.
  ancestor = -5;
  ASSERT_EQ(DB_state_sublineage_string(inst_, state(2, 2, {0}), six, nullptr, 0, &ancestor, &t, 0, 0), 0);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(ancestor, -5);
  EXPECT_EQ(DB_state_sublineage_string(inst_, nine, six, nullptr, 0, nullptr, &t, 0, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(t, nullptr);
}

// The past both states share, up to their last common state, with the past segment's
// predicate; and a lineage from a start state on, the start included.
TEST_F(Db2LineageTexts, ThePastTwoStatesShareAndALineageFromAStart) {
  const DB_STATE_INFO* nine = state(9, 4, {0, 2, 4});
  const DB_STATE_INFO* six = state(6, 2, {0, 2});
  const std::string head = "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ";
  VYRWCHAR* t = nullptr;
  int64_t common = -5;
  ASSERT_EQ(DB_state_past_sublineage_string(inst_, nine, six, nullptr, 0, &common, &t), 0);
  EXPECT_EQ(common, 2);
  EXPECT_EQ(take(t), head + "4 AND l.lineage_id <= 2");
  EXPECT_EQ(predicate(Db2Lineage::kPast), "SL.lineage_name = 4 AND SL.lineage_id <= 2 ");
  const Db2LineagePredicate& past = vyr::db2::db_lineage_predicate(inst_, Db2Lineage::kPast);
  EXPECT_EQ(past.values[0], 4);
  EXPECT_EQ(past.values[2], 2) << "the segment's upper end is the third value a marker takes";
  // An ancestor of the other state past the root still has a past; a child of the root
  // on the other's lineage has none, and the predicate stays the last one written.
  ASSERT_EQ(DB_state_past_sublineage_string(inst_, state(4, 4, {0, 2}), nine, nullptr, 0, &common, &t), 0);
  EXPECT_EQ(take(t), head + "4 AND l.lineage_id <= 2");
  ASSERT_EQ(DB_state_past_sublineage_string(inst_, state(2, 2, {0}), six, nullptr, 0, &common, &t), 0);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(predicate(Db2Lineage::kPast), "SL.lineage_name = 4 AND SL.lineage_id <= 2 ");
  // Nothing shared at all: the root alone.
  ASSERT_EQ(DB_state_past_sublineage_string(inst_, state(3, 3, {1}), six, nullptr, 0, nullptr, &t), 0);
  EXPECT_EQ(take(t), head + "3 AND l.lineage_id <= 0");

  const DB_STATE_INFO* s = state(17, 5, {0, 3, 8});
  ASSERT_EQ(DB_state_partial_lineage_string(inst_, s, 3, nullptr, &t), 0);
  EXPECT_EQ(take(t), head + "5 AND l.lineage_id <= 17 AND l.lineage_id >= 3");
  for (int64_t start : {17, 4, -1}) {
    t = reinterpret_cast<VYRWCHAR*>(&common);
    EXPECT_EQ(DB_state_partial_lineage_string(inst_, s, start, nullptr, &t), QO_STATE_NOT_IN_LINEAGE) << start;
    EXPECT_EQ(t, nullptr) << start;
  }
}

TEST_F(Db2LineageTexts, SubqueriesWithAndWithoutMarkers) {
  const DB_STATE_INFO* s = state(17, 5, {0, 3, 8});
  const std::string head = "SELECT l.lineage_id FROM GISDB.VYR.STATE_LINEAGES l WHERE l.lineage_name = ";
  struct Case {
    int kind;  // 0 lineage, 1 partial, 2 partial after, 3 list
    int32_t bind;
    int64_t start;
    int rc;
    std::string text;
    int64_t low, high;
  };
  const Case cases[] = {
      {0, 1, 0, 0, head + "? AND l.lineage_id <= ? ", -1, 17},
      {0, 0, 0, 0, head + "5 AND l.lineage_id <= 17 ", -1, 17},
      {1, 1, 3, 0, head + "? AND l.lineage_id <= ? AND l.lineage_id >= ?", 3, 17},
      {1, 0, 3, 0, head + "5 AND l.lineage_id <= 17 AND l.lineage_id >= 3", 3, 17},
      {2, 1, 3, 0, head + "? AND l.lineage_id <= ? AND l.lineage_id > ?", 3, 17},
      {2, 0, 8, 0, head + "5 AND l.lineage_id <= 17 AND l.lineage_id > 8", 8, 17},
      // A start that is not on the lineage, the state itself included.
      {1, 1, 17, QO_STATE_NOT_IN_LINEAGE, "<null>", -1, -1},
      {2, 0, 17, QO_STATE_NOT_IN_LINEAGE, "<null>", -1, -1},
      {1, 0, 4, QO_STATE_NOT_IN_LINEAGE, "<null>", -1, -1},
      {3, 1, 0, 0, head + "? AND l.lineage_id <= ? AND l.lineage_id >= ?", 4, 12},
      {3, 0, 0, 0, head + "5 AND l.lineage_id <= 12 AND l.lineage_id >= 4", 4, 12},
  };
  const int64_t ids[] = {4, 7, 12};
  for (const Case& c : cases) {
    DB_LINEAGE_SUBQUERY q{};
    q.bind = c.bind;
    q.low_id = q.high_id = -1;
    int rc = 0;
    switch (c.kind) {
      case 0: rc = DB_state_lineage_subquery(inst_, s, &q); break;
      case 1: rc = DB_state_partial_lineage_subquery(inst_, s, c.start, &q); break;
      case 2: rc = DB_state_partial_sublineage_subquery(inst_, s, c.start, &q); break;
      default: rc = DB_state_list_subquery(inst_, ids, 3, 5, &q); break;
    }
    EXPECT_EQ(rc, c.rc) << c.text;
    EXPECT_EQ(take(q.text), c.text);
    EXPECT_EQ(q.low_id, c.low) << c.text;
    EXPECT_EQ(q.high_id, c.high) << c.text;
    if (rc == 0) EXPECT_EQ(q.lineage_name, 5);
  }
}

int formatted = 0;
int32_t formatter(const int64_t*, int32_t count, VYRWCHAR** text) {
  formatted = count;
  *text = static_cast<VYRWCHAR*>(std::calloc(4, sizeof(VYRWCHAR)));
  (*text)[0] = u'F';
  return 0;
}

TEST_F(Db2LineageTexts, ShortListsAndListsOfWideIdsGoToTheFormatter) {
  std::vector<int64_t> ids(1000);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i + 1);
  for (int32_t n : {1, 149}) {
    formatted = 0;
    VYRWCHAR* t = nullptr;
    ASSERT_EQ(DB_state_list_string(inst_, ids.data(), n, reinterpret_cast<void*>(formatter), &t), 0);
    EXPECT_EQ(formatted, n);
    EXPECT_EQ(take(t, false), "F");
  }
  ids[500] = 2147483648LL;
  formatted = 0;
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_list_string(inst_, ids.data(), 1000, reinterpret_cast<void*>(formatter), &t), 0);
  EXPECT_EQ(formatted, 1000) << "an id past 32 bits keeps the list in the text";
  EXPECT_EQ(DB_state_list_string_free(inst_, t), 0);
  // Without a formatter the ids are written out.
  ASSERT_EQ(DB_state_list_string(inst_, ids.data(), 3, nullptr, &t), 0);
  EXPECT_EQ(take(t, false), "1,2,3");
}

}  // namespace
