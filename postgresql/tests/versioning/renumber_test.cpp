// Parameter markers rewritten to $1..$n outside literals, identifiers, comments and
// dollar-quoted sections.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "statement/pg_renumber.h"

using namespace vyr::pg;

namespace {

// Checks three ways of rewriting the parameter markers of an SQL text, where markers inside
// literals, quoted identifiers, comments and dollar quotes must stay as they are. The first
// numbers markers onward from a counter and ignores the digits they had; the second keeps given
// numbers and reports the highest. The third numbers a caller's markers after those already placed
// and lists which value each one stands for. The first two return a text that the caller frees.
struct Case {
  const char* name;
  const char16_t* in;
  int32_t start;
  const char16_t* out;
  int32_t last;
};

class RenumberTest : public ::testing::TestWithParam<Case> {
 protected:
  // With this variable set the rewritten text gets a line break at its end, as a later test shows,
  // and the exact comparisons would fail.
  void SetUp() override { unsetenv("VYRPRETTYSQL"); }
};

TEST_P(RenumberTest, Rewrites) {
  const Case& c = GetParam();
  VYRWCHAR* out = nullptr;
  // The counter goes in as the last number already used and comes back as the last one given out:
  // from 4, a single marker becomes $5 and leaves 5.
  int32_t counter = c.start;
  ASSERT_EQ(db_sql_renumber_parameters(nullptr, c.in, &out, &counter), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::u16string(out), std::u16string(c.out));
  EXPECT_EQ(counter, c.last);
  std::free(out);
}

// Digits after a dollar sign are dropped, so $1 used twice becomes $1 and $2. In $x no second
// dollar sign closes a quote tag, so the dollar counts as a marker and gives $1x. An unterminated
// literal runs to the end of the text and hides what is in it, and block comments nest as they do
// in PostgreSQL. The case names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Texts, RenumberTest,
    ::testing::Values(
        Case{"question_marks", u"SELECT a FROM t WHERE b = ? AND c = ?", 0,
             u"SELECT a FROM t WHERE b = $1 AND c = $2", 2},
        Case{"repeated_dollar", u"x = $1 OR y = $1", 0, u"x = $1 OR y = $2", 2},
        Case{"mixed_markers", u"a = $2 AND b = ? AND c = $1", 0, u"a = $1 AND b = $2 AND c = $3", 3},
        Case{"counter_offset", u"v = ?", 4, u"v = $5", 5},
        Case{"trailing_dollar", u"v = $", 0, u"v = $1", 1},
        Case{"dollar_then_letter", u"$x", 0, u"$1x", 1},
        Case{"literal_kept", u"a = '?' AND b = ?", 0, u"a = '?' AND b = $1", 1},
        Case{"escaped_quote_literal", u"a = 'it''s ?' AND b = ?", 0, u"a = 'it''s ?' AND b = $1", 1},
        Case{"unterminated_literal", u"a = ? AND b = 'x?", 0, u"a = $1 AND b = 'x?", 1},
        Case{"quoted_identifier", u"SELECT \"col?\" FROM t WHERE x = ?", 0,
             u"SELECT \"col?\" FROM t WHERE x = $1", 1},
        Case{"line_comment", u"SELECT ? -- what?\n, ?", 0, u"SELECT $1 -- what?\n, $2", 2},
        Case{"block_comment_nested", u"/* a? /* b? */ c? */ x = ?", 0, u"/* a? /* b? */ c? */ x = $1", 1},
        Case{"dollar_quote", u"SELECT $$ a ? $1 $$, ?", 0, u"SELECT $$ a ? $1 $$, $1", 1},
        Case{"tagged_dollar_quote", u"DO $fn$ BEGIN ? END $fn$; SELECT ?", 0,
             u"DO $fn$ BEGIN ? END $fn$; SELECT $1", 1},
        Case{"no_markers", u"SELECT 1", 0, u"SELECT 1", 0},
        Case{"empty", u"", 0, u"", 0}),
    [](const auto& info) { return info.param.name; });

TEST(Renumber, ArgumentsAndPrettyPrinting) {
  int32_t counter = 0;
  // Without a place for the result the call fails and must leave the counter alone; the next call
  // relies on it still being 0.
  EXPECT_EQ(db_sql_renumber_parameters(nullptr, u"?", nullptr, &counter), -65);
  EXPECT_EQ(counter, 0);

  setenv("VYRPRETTYSQL", "1", 1);
  VYRWCHAR* out = nullptr;
  ASSERT_EQ(db_sql_renumber_parameters(nullptr, u"x = ?", &out, &counter), 0);
  EXPECT_EQ(std::u16string(out), u"x = $1\n");
  std::free(out);
  unsetenv("VYRPRETTYSQL");
}

// Markers read as the server reads them: numbered ones keep their number.
struct NumberCase {
  const char* name;
  const char16_t* in;
  int rc;
  const char16_t* out;
  // Highest parameter number in the text, not the number of markers: $3 alone gives 3, and $1 used
  // twice gives 1.
  int32_t highest;
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {
 protected:
  void SetUp() override { unsetenv("VYRPRETTYSQL"); }
};

TEST_P(NumberTest, KeepsNumbersAndCountsPlainMarkers) {
  const NumberCase& c = GetParam();
  VYRWCHAR* out = nullptr;
  // Starts at -1 so that the 0 expected after a refusal, or for a text without markers, shows that
  // the call wrote it.
  int32_t highest = -1;
  ASSERT_EQ(db_sql_number_parameters(c.in, &out, &highest), c.rc);
  // A refused text hands back no buffer, so there is nothing to compare or free.
  if (c.rc != 0) {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(highest, 0);
    return;
  }
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::u16string(out), std::u16string(c.out));
  EXPECT_EQ(highest, c.highest);
  std::free(out);
}

// Plain markers count up from 1, but mixing them with numbered ones is refused. Numbers run from 1
// to 65535, the most a 16-bit parameter count can hold, so $0 and $65536 are refused. The
// eleven-digit number does not fit into 32 bits and must be refused too, not wrap round to a valid
// one.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberTest,
    ::testing::Values(
        NumberCase{"in_order", u"a = $1 AND b = $2", 0, u"a = $1 AND b = $2", 2},
        NumberCase{"reversed", u"b = $2 AND a = $1", 0, u"b = $2 AND a = $1", 2},
        NumberCase{"repeated", u"x = $1 OR y = $1", 0, u"x = $1 OR y = $1", 1},
        NumberCase{"gap", u"x = $3", 0, u"x = $3", 3},
        NumberCase{"question_marks", u"b = ? AND c = ?", 0, u"b = $1 AND c = $2", 2},
        NumberCase{"bare_dollars", u"b = $ AND c = $", 0, u"b = $1 AND c = $2", 2},
        NumberCase{"quoted_markers_ignored", u"a = '$1 ?' AND \"$2\" = $2 -- $9\n", 0,
                   u"a = '$1 ?' AND \"$2\" = $2 -- $9\n", 2},
        NumberCase{"dollar_quote_ignored", u"SELECT $$ $7 $$, $1", 0, u"SELECT $$ $7 $$, $1", 1},
        NumberCase{"mixed_refused", u"a = $2 AND b = ?", -66, nullptr, 0},
        NumberCase{"zero_refused", u"a = $0", -66, nullptr, 0},
        NumberCase{"too_high_refused", u"a = $65536", -66, nullptr, 0},
        NumberCase{"long_number_refused", u"a = $99999999999", -66, nullptr, 0},
        NumberCase{"no_markers", u"SELECT 1", 0, u"SELECT 1", 0}),
    [](const auto& info) { return info.param.name; });

// A caller's markers after the engine's own: numbered in text order, each naming the
// value it was written for.
TEST(PlaceCallerMarkers, EachMarkerNamesItsOwnValue) {
  struct Case {
    const char* name;
    const char16_t* in;
    // Count of markers already in use; the caller's first marker gets the next number.
    int32_t placed;
    int rc;
    const char16_t* out;
    // Zero-based value index for each marker in text order. In the reversed case, with 3 placed,
    // $2 becomes $4 and stands for value 1, and $1 becomes $5 and stands for value 0, which gives
    // {1, 0}. A value used twice is listed twice.
    std::vector<int32_t> values;
    int32_t highest;
  } cases[] = {
      {"reversed", u"b = $2 AND a = $1", 3, 0, u"b = $4 AND a = $5", {1, 0}, 2},
      {"repeated", u"x = $1 OR y = $1", 0, 0, u"x = $1 OR y = $2", {0, 0}, 1},
      {"question_marks", u"b = ? AND c = ?", 2, 0, u"b = $3 AND c = $4", {0, 1}, 2},
      {"quoted_kept", u"a = '$1' AND b = $1", 1, 0, u"a = '$1' AND b = $2", {0}, 1},
      {"no_markers", u"a = 1", 4, 0, u"a = 1", {}, 0},
      {"mixed_refused", u"a = $2 AND b = ?", 0, -66, u"", {}, 0},
  };
  // This test has no fixture to clear the variable for it.
  unsetenv("VYRPRETTYSQL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string out;
    std::vector<int32_t> values;
    int32_t highest = -1;
    ASSERT_EQ(db_sql_place_caller_markers(c.in, c.placed, &out, &values, &highest), c.rc);
    // After a refusal all three results are empty or 0, so these checks hold for the failing case
    // as well.
    EXPECT_EQ(out, std::u16string(c.out));
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(highest, c.highest);
  }
}

// Both results are required: leaving out either the text or the highest number is an error.
TEST(Number, NullArguments) {
  int32_t highest = 0;
  VYRWCHAR* out = nullptr;
  EXPECT_EQ(db_sql_number_parameters(u"?", nullptr, &highest), -65);
  EXPECT_EQ(db_sql_number_parameters(u"?", &out, nullptr), -65);
}

}  // namespace
