// The lineage selections as texts: a few goldens whole, the cut of two lineages by the
// states it keeps, a partial lineage refused from a start off the lineage, and the
// threshold from which a list of states goes into a log file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "versioning/ora_states.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_lineage_texts_test {

using testing::OraInstanceTest;

// A state with its ancestors as the record carries them.
struct State {
  DB_STATE_INFO info{};
  State(int64_t id, int64_t lineage, std::vector<int64_t> ancestors) {
    info.state_id = id;
    info.lineage_name = lineage;
    info.lineage_count = int32_t(ancestors.size());
    EXPECT_EQ(vyr::common::db_lineage_encode(ancestors.data(), info.lineage_count, &info.lineage_list), 0);
  }
  ~State() { std::free(info.lineage_list); }
};

// The texts a case made, checked with the grammar when the case ends.
std::vector<std::string>& made() { return vyr::ora::testing::case_texts(); }

std::string taken(VYRWCHAR* t) {
  if (!t) return "<null>";
  std::string s = vyr::core::narrow(t);
  std::free(t);
  // Blanks and line ends as VYRPRETTYSQL leaves them read as one blank.
  std::string out;
  for (char c : s) {
    if (c == '\n') c = ' ';
    out += c;
  }
  // A selection a statement embeds: the grammar reads it as the query it is, with its
  // binds as the bed's markers.
  made().push_back(out);
  return out;
}

class OraLineageTextsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
  }
  void TearDown() override {
    db_versioning_free(&inst);
    OraInstanceTest::TearDown();
  }
};

TEST_F(OraLineageTextsTest, WholeLineageInlineOrBound) {
  State s(42, 7, {0, 5});
  struct Case {
    int32_t bind, difference, kind;
    const char* text;
  } cases[] = {
      {0, 0, 4, "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 7 AND l.lineage_id <= 42"},
      {1, 0, 6,
       "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND l.lineage_id <= "
       ":source_state_id"},
      {1, 1, 6,
       "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :diff_lineage_name AND l.lineage_id <= "
       ":diff_state_id"},
      {1, 0, 5,
       "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :diff_lineage_name AND l.lineage_id <= "
       ":diff_state_id"},
  };
  for (const Case& c : cases) {
    VYRWCHAR* t = nullptr;
    ASSERT_EQ(DB_state_lineage_string(&inst, &s.info, nullptr, 0, &t, c.bind, c.difference, c.kind), 0);
    EXPECT_EQ(taken(t), c.text);
  }
}

TEST_F(OraLineageTextsTest, TheCutOfTwoLineagesKeepsWhatTheOtherDoesNotShare) {
  // 0 - 1 - 2 - 3 on lineage 1; 2 - 4 on lineage 4; 0 - 5 on lineage 5.
  State s0(0, 0, {}), s1(1, 1, {0}), s2(2, 1, {0, 1}), s3(3, 1, {0, 1, 2}), s4(4, 4, {0, 1, 2}), s5(5, 5, {0});
  struct Case {
    const State& a;
    const State& b;
    const char* text;  // "<null>": a lies on b's lineage
    int64_t common;
  } cases[] = {
      {s2, s3, "<null>", -1},  // against a descendant
      {s2, s2, "<null>", -1},  // against itself
      {s3, s1, "l.lineage_name = 1 AND l.lineage_id <= 3 AND l.lineage_id > 1", 1},  // against an ancestor
      {s4, s3, "l.lineage_name = 4 AND l.lineage_id <= 4 AND l.lineage_id > 2", 2},  // siblings
      {s5, s3, "l.lineage_name = 5 AND l.lineage_id <= 5 AND l.lineage_id > 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.info.state_id) + " against " + std::to_string(c.b.info.state_id));
    VYRWCHAR* t = nullptr;
    int64_t common = -1;
    ASSERT_EQ(DB_state_sublineage_string(&inst, &c.a.info, &c.b.info, nullptr, 0, &common, &t, 0, 1), 0);
    const std::string text = taken(t);
    if (std::string(c.text) == "<null>") {
      EXPECT_EQ(text, "<null>");
      continue;
    }
    EXPECT_EQ(text, "SELECT  /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE " + std::string(c.text));
    EXPECT_EQ(common, c.common);
  }
  // The bound kinds name the source's or the difference's values.
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_sublineage_string(&inst, &s4.info, &s3.info, nullptr, 0, nullptr, &t, 0, 2), 0);
  EXPECT_EQ(taken(t),
            "SELECT  /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :diff_lineage_name AND "
            "l.lineage_id <= :diff_state_id AND l.lineage_id > :diff_common_ancestor");
  // The common past: up to the last shared state; none beyond the base state.
  ASSERT_EQ(DB_state_past_sublineage_string(&inst, &s4.info, &s3.info, nullptr, 0, nullptr, &t), 0);
  EXPECT_EQ(taken(t),
            "SELECT  /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 4 AND l.lineage_id <= 2");
  ASSERT_EQ(DB_state_past_sublineage_string(&inst, &s1.info, &s3.info, nullptr, 0, nullptr, &t), 0);
  EXPECT_EQ(taken(t), "<null>");
}

TEST_F(OraLineageTextsTest, APartialLineageStartsOnTheLineage) {
  State s(9, 3, {0, 5, 7});
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_partial_lineage_string(&inst, &s.info, 5, nullptr, &t), 0);
  EXPECT_EQ(taken(t),
            "SELECT /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9 AND "
            "l.lineage_id >= 5");
  for (int64_t start : {int64_t(9), int64_t(6)}) {
    t = nullptr;
    EXPECT_EQ(DB_state_partial_lineage_string(&inst, &s.info, start, nullptr, &t), QO_STATE_NOT_IN_LINEAGE) << start;
    EXPECT_EQ(t, nullptr);
  }
}

TEST(OraStateListThreshold, ALogFileFromMaxOf150AndTheVariable) {
  struct Case {
    const char* value;
    int32_t threshold;
  } cases[] = {{nullptr, 150}, {"999", 999}, {"-5", 150}, {"abc", 150}, {"5000", 999}, {"200", 200}, {"12", 150}};
  for (const Case& c : cases)
    EXPECT_EQ(vyr::common::db_state_list_threshold_of(c.value), c.threshold) << (c.value ? c.value : "unset");
  // This program runs without the variable: 150.
  std::vector<int64_t> ids(1000);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i);
  EXPECT_FALSE(vyr::common::db_state_list_uses_log_file(ids.data(), 149));
  EXPECT_TRUE(vyr::common::db_state_list_uses_log_file(ids.data(), 150));
  EXPECT_TRUE(vyr::common::db_state_list_uses_log_file(ids.data(), 1000));
  ids[500] = 2147483648;
  EXPECT_FALSE(vyr::common::db_state_list_uses_log_file(ids.data(), 1000)) << "an id past 32 bits";
}

}  // namespace ora_lineage_texts_test
}  // namespace vyr::ora

namespace vyr::ora {
namespace ora_lineage_texts_test {

TEST_F(OraLineageTextsTest, SubqueriesNameTheirBindsWithTheCallersSuffix) {
  State s(9, 3, {0, 5, 7});
  DB_LINEAGE_SUBQUERY q{};
  q.identifier = '1';
  ASSERT_EQ(DB_state_lineage_subquery(&inst, &s.info, &q), 0);
  EXPECT_EQ(taken(q.text),
            "SELECT  /*+  INDEX(l LINEAGES_PK) */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = "
            ":lineage_name1 AND l.lineage_id <= :state_id1");
  EXPECT_EQ(q.high_id, 9);
  EXPECT_EQ(q.lineage_name, 3);
  q.identifier = '2';
  ASSERT_EQ(DB_state_partial_lineage_subquery(&inst, &s.info, 5, &q), 0);
  EXPECT_EQ(taken(q.text),
            "SELECT /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name2 AND "
            "l.lineage_id <= :state_id2 AND l.lineage_id >= :start_id2");
  EXPECT_EQ(q.low_id, 5);
  ASSERT_EQ(DB_state_partial_sublineage_subquery(&inst, &s.info, 7, &q), 0);
  EXPECT_EQ(taken(q.text),
            "SELECT /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name2 AND "
            "l.lineage_id <= :state_id2 AND l.lineage_id > :start_id2");
  q.text = nullptr;
  EXPECT_EQ(DB_state_partial_sublineage_subquery(&inst, &s.info, 9, &q), QO_STATE_NOT_IN_LINEAGE) << "the state itself";
  EXPECT_EQ(q.text, nullptr);
  const int64_t ids[] = {4, 6, 8};
  q.identifier = '4';
  ASSERT_EQ(DB_state_list_subquery(&inst, ids, 3, 12, &q), 0);
  EXPECT_EQ(taken(q.text),
            "SELECT /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name4 AND "
            "l.lineage_id <= :high_id4 AND l.lineage_id >= :low_id4");
  EXPECT_EQ(q.low_id, 4);
  EXPECT_EQ(q.high_id, 8);
  EXPECT_EQ(q.lineage_name, 12);
  EXPECT_EQ(q.identifier, '4') << "the caller's";
}

}  // namespace ora_lineage_texts_test
}  // namespace vyr::ora

namespace vyr::ora {
namespace ora_lineage_texts_test {

int32_t plain_list(const int64_t* ids, int32_t count, VYRWCHAR** out) {
  std::string s;
  for (int32_t i = 0; i < count; ++i) s += (i ? "," : "") + std::to_string(ids[i]);
  const std::u16string w = vyr::core::widen(s.c_str());
  *out = static_cast<VYRWCHAR*>(std::malloc((w.size() + 1) * sizeof(VYRWCHAR)));
  w.copy(*out, w.size());
  (*out)[w.size()] = 0;
  return 0;
}

TEST_F(OraLineageTextsTest, AShortListIsTheFormattersAndALongOneNeedsLogFiles) {
  std::vector<int64_t> ids(200);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i + 1);
  auto formatter = reinterpret_cast<void*>(&plain_list);
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_list_string(&inst, ids.data(), 3, formatter, &t), 0);
  EXPECT_EQ(vyr::core::narrow(t), "1,2,3");
  EXPECT_EQ(DB_state_list_string_free(&inst, t), 0);
  ASSERT_EQ(DB_state_list_string(&inst, ids.data(), 149, formatter, &t), 0);
  EXPECT_EQ(vyr::core::narrow(t).substr(0, 6), "1,2,3,");
  EXPECT_EQ(DB_state_list_string_free(&inst, t), 0);
  // An id past 32 bits keeps a long list a text.
  ids[199] = 2147483648;
  ASSERT_EQ(DB_state_list_string(&inst, ids.data(), 200, formatter, &t), 0);
  EXPECT_NE(vyr::core::narrow(t).find(",2147483648"), std::string::npos);
  EXPECT_EQ(DB_state_list_string_free(&inst, t), 0);
  // 150 ids go to a log file, which a connection without log files cannot make.
  t = nullptr;
  EXPECT_EQ(DB_state_list_string(&inst, ids.data(), 150, formatter, &t), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace ora_lineage_texts_test
}  // namespace vyr::ora
