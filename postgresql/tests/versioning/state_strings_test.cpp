// Id-list texts of lineage parts: comma lists made from the records' ancestor lists, the
// only state lists the delta-row statements accept.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_text.h"
#include "versioning/pg_versioning_util.h"
#include "vyr/backend/state_tree.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// Checks the comma lists of state ids made from a state's ancestor list: the part from a given
// ancestor on, the part after the split from another state, and the shared part before it. The
// fixture encodes ancestor lists into state records and keeps their buffers until the test ends.
// Texts are compared in narrow form, where a missing text shows as <null> and so differs from an
// empty one.
std::string N(const VYRWCHAR* t) { return t ? vyr::core::narrow(t) : std::string("<null>"); }

class StateStrings : public ::testing::Test {
 protected:
  void SetUp() override { inst_ = std::make_unique<DB_INSTANCE>(); }
  void TearDown() override {
    for (uint8_t* l : lists_) std::free(l);
  }
  // The lineage lists the ancestors from state 0 upward and leaves out the state itself. The
  // record only points to the encoded list, so copies share it, and TearDown frees it once. An
  // empty lineage leaves a null pointer, which free accepts.
  DB_STATE_INFO state(int64_t id, std::vector<int64_t> lineage) {
    DB_STATE_INFO s{};
    s.state_id = id;
    s.lineage_count = int32_t(lineage.size());
    if (!lineage.empty()) db_lineage_encode(lineage.data(), s.lineage_count, &s.lineage_list);
    lists_.push_back(s.lineage_list);
    return s;
  }
  std::unique_ptr<DB_INSTANCE> inst_;
  std::vector<uint8_t*> lists_;
};

TEST_F(StateStrings, PartialSubAndPastLineages) {
  // 7 on 0-1-3, 5 on 0-1-2, 3 on 0-1, 1 on 0.
  const DB_STATE_INFO s7 = state(7, {0, 1, 3}), s5 = state(5, {0, 1, 2}), s3 = state(3, {0, 1}), s1 = state(1, {0});
  struct Case {
    const char* what;
    // The calls under test differ in their parameters, so each case wraps its own; those that
    // report no common state ignore the second pointer.
    std::function<int(VYRWCHAR**, int64_t*)> run;
    int rc;
    std::string text;
    int64_t common;  // -1: not written
  } cases[] = {
      {"partial from an ancestor, the state included",
       [&](VYRWCHAR** t, int64_t*) { return DB_state_partial_lineage_string(inst_.get(), &s7, 1, nullptr, t); }, 0,
       "1,3,7", -1},
      {"partial from state 0",
       [&](VYRWCHAR** t, int64_t*) { return DB_state_partial_lineage_string(inst_.get(), &s7, 0, nullptr, t); }, 0,
       "0,1,3,7", -1},
      {"partial from the state itself",
       [&](VYRWCHAR** t, int64_t*) { return DB_state_partial_lineage_string(inst_.get(), &s7, 7, nullptr, t); },
       QO_STATE_NOT_IN_LINEAGE, "<null>", -1},
      {"partial from a state off the lineage",
       [&](VYRWCHAR** t, int64_t*) { return DB_state_partial_lineage_string(inst_.get(), &s7, 2, nullptr, t); },
       QO_STATE_NOT_IN_LINEAGE, "<null>", -1},
      {"sub-lineage after the cut",
       [&](VYRWCHAR** t, int64_t* c) {
         // With themselves added, 7 has 0,1,3,7 and 5 has 0,1,2,5. They part after 1, so the
         // common state is 1 and the text holds what 7 has beyond it: 3,7.
         return DB_state_sublineage_string(inst_.get(), &s7, &s5, nullptr, 0, c, t, 0, 1);
       },
       0, "3,7", 1},
      {"sub-lineage of a state on the other's lineage",
       [&](VYRWCHAR** t, int64_t* c) {
         // State 3 lies on the lineage of 7, so nothing follows the split. The call still
         // succeeds, but gives no text and leaves the common state unwritten.
         return DB_state_sublineage_string(inst_.get(), &s3, &s7, nullptr, 0, c, t, 0, 1);
       },
       0, "<null>", -1},
      {"common past",
       [&](VYRWCHAR** t, int64_t* c) { return DB_state_past_sublineage_string(inst_.get(), &s7, &s5, nullptr, 0, c, t); },
       0, "0,1", 1},
      {"common past on the other's lineage",
       [&](VYRWCHAR** t, int64_t* c) { return DB_state_past_sublineage_string(inst_.get(), &s3, &s7, nullptr, 0, c, t); },
       0, "0,1", 1},
      {"common past of state 0 alone",
       [&](VYRWCHAR** t, int64_t* c) { return DB_state_past_sublineage_string(inst_.get(), &s1, &s7, nullptr, 0, c, t); },
       0, "<null>", -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    VYRWCHAR* text = nullptr;
    int64_t common = -1;
    EXPECT_EQ(k.rc, k.run(&text, &common));
    EXPECT_EQ(k.text, N(text));
    EXPECT_EQ(k.common, common);
    // Some cases end without a text, so freeing null must succeed too.
    EXPECT_EQ(0, DB_state_list_string_free(inst_.get(), text));
  }
}

// Stands in for a caller's own formatter. It looks at the first id, so the result also shows that
// the ids reached it.
int32_t bracketed(const int64_t* ids, int32_t count, VYRWCHAR** out) {
  std::u16string s = u"[" + std::u16string(count > 0 && ids[0] == 4 ? u"four" : u"other") + u"]";
  *out = static_cast<VYRWCHAR*>(std::malloc(sizeof(VYRWCHAR) * (s.size() + 1)));
  // The copy adds no terminator, hence the extra element in the allocation and the zero set after
  // it.
  s.copy(*out, s.size());
  (*out)[s.size()] = 0;
  return 0;
}

TEST_F(StateStrings, ListsOfIds) {
  const int64_t ids[] = {4, 5, 9}, negative[] = {4, -2};
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(0, DB_state_list_string(inst_.get(), ids, 3, nullptr, &text));
  EXPECT_EQ("4,5,9", N(text));
  DB_state_list_string_free(inst_.get(), text);
  // The formatter travels as an untyped pointer, so the compiler cannot check that its parameters
  // fit the call.
  ASSERT_EQ(0, DB_state_list_string(inst_.get(), ids, 3, reinterpret_cast<void*>(&bracketed), &text));
  EXPECT_EQ("[four]", N(text)) << "the caller's formatter makes the text";
  DB_state_list_string_free(inst_.get(), text);
  EXPECT_EQ(QO_INVALID_STATE_ID, DB_state_list_string(inst_.get(), negative, 2, nullptr, &text));
  // The pointer still held the freed text from before, so null here shows that a failing call
  // clears it.
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(QO_INVALID_POINTER, DB_state_list_string(inst_.get(), nullptr, 2, nullptr, &text));
}

}  // namespace
