/*
 * Checks both directions of an id list: text parsed into an array the caller frees, and a vector
 * copied out to one.
 */
#include <vyr/common/id_lists.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vyr::common::db_hand_out_list;
using vyr::common::db_parse_id_list;

TEST(IdLists, ACommaSeparatedTextGivesOneNumberPerItem) {
  struct Case {
    const char* text;
    std::vector<int64_t> ids;
  } cases[] = {
      {"7", {7}},
      {"1,22, 333", {1, 22, 333}},
      {"-4,5000000000", {-4, 5000000000LL}},  // wider than 32 bits
      {"", {0}},
      {"3,,4", {3, 0, 4}},
  };
  // An empty item counts as 0 and is not skipped: "3,,4" gives three numbers and "" gives one.
  for (const Case& c : cases) {
    int32_t count = -1;
    int64_t* values = nullptr;
    ASSERT_EQ(db_parse_id_list(c.text, &count, &values), 0) << c.text;
    EXPECT_EQ(std::vector<int64_t>(values, values + count), c.ids) << c.text;
    std::free(values);
  }
  int32_t count = 5;
  int64_t* values = nullptr;
  // Null text is a failure, unlike empty text.
  EXPECT_EQ(db_parse_id_list(nullptr, &count, &values), QO_FAILURE);
}

TEST(IdLists, AListIsHandedOutAsACopyAndAnEmptyOneLeavesTheOutputs) {
  int32_t* out = nullptr;
  int32_t count = 0;
  ASSERT_EQ(db_hand_out_list(std::vector<int32_t>{4, 8, 15}, &out, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::vector<int32_t>(out, out + count), (std::vector<int32_t>{4, 8, 15}));
  std::free(out);

  // An empty list returns 0 yet writes neither output, so a caller has to set both beforehand; the
  // pointer to kept and the count of 2 would show a write.
  int64_t kept = 9;
  int64_t* none = &kept;
  count = 2;
  EXPECT_EQ(db_hand_out_list(std::vector<int64_t>{}, &none, &count), 0);
  EXPECT_EQ(none, &kept);
  EXPECT_EQ(count, 2);
}

}  // namespace
