// Recorded parameter groups bound in the text's marker order, from the number given.
#include <vector>

#include <gtest/gtest.h>

#include "connection/ifx_param_groups.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;

// Turns recorded lists of parameter groups into numbered values through db_param_groups_values.
// The source built here gives values that name their origin: row r, slot v holds 100 * (r + 1) + v
// + 1, so 301 is the first value of C. The number is read and advanced by each call and the values
// are appended to the vector, so calls made in turn continue one numbering.
ParamGroupSource lineages() {
  ParamGroupSource s;
  for (int r = 0; r < 5; ++r)
    for (int v = 0; v < 3; ++v) s.lineage[r][v] = 100 * (r + 1) + v + 1;  // A: 101 102 103, B: 201 ...
  return s;
}

// Flattens to number, value, number, value, so one comparison covers both and their order. The
// wide flag is left out and checked separately.
std::vector<int64_t> numbers_and_values(const std::vector<BoundParam>& bound) {
  std::vector<int64_t> out;
  for (const BoundParam& b : bound) {
    out.push_back(b.number);
    out.push_back(b.value);
  }
  return out;
}

TEST(InformixParamGroups, GroupsBindInListOrderFromTheNumberGiven) {
  ParamLists lists;
  lists.reset(17);
  lists.add(17, kLineageA);
  lists.add(17, kUnbound);
  lists.add(17, kLineageC);
  int16_t number = 3;
  std::vector<BoundParam> bound;
  ASSERT_EQ(db_param_groups_values(lists.find(17), lineages(), &number, &bound), 0);
  // A binds two of its three values and C all three, while kUnbound takes no number: 3 and 4, then
  // 5 to 7, which leaves 8.
  EXPECT_EQ(numbers_and_values(bound), (std::vector<int64_t>{3, 101, 4, 102, 5, 301, 6, 302, 7, 303}));
  EXPECT_EQ(number, 8) << "the next free number, for the user's first parameter";
  for (const BoundParam& b : bound) EXPECT_TRUE(b.wide);
}

TEST(InformixParamGroups, TwoStatementsBindOneAfterTheOther) {
  ParamLists lists;
  lists.add(1, kLineageE);
  lists.add(2, kLineageB);
  lists.add(2, kKeysetId);
  ParamGroupSource source = lineages();
  const int32_t keyset = 9;
  source.keyset_id = &keyset;
  int16_t number = 0;  // below 1 starts at 1
  std::vector<BoundParam> bound;
  ASSERT_EQ(db_param_groups_values(lists.find(1), source, &number, &bound), 0);
  ASSERT_EQ(db_param_groups_values(lists.find(2), source, &number, &bound), 0);
  // E binds its first and third values and skips 502. The second list goes on at 3, where the
  // first one stopped.
  EXPECT_EQ(numbers_and_values(bound), (std::vector<int64_t>{1, 501, 2, 503, 3, 201, 4, 202, 5, 9}));
  // The keyset id is not bound wide, unlike the lineage values.
  EXPECT_FALSE(bound.back().wide);
  // A statement without a list binds nothing.
  ASSERT_EQ(db_param_groups_values(lists.find(3), source, &number, &bound), 0);
  EXPECT_EQ(number, 6);
}

TEST(InformixParamGroups, ALogFileGroupWithoutALogFileIsRefused) {
  ParamLists lists;
  lists.add(4, kLineageA);
  lists.add(4, kLogfileDataId);
  lists.add(4, kLineageB);
  int16_t number = 1;
  std::vector<BoundParam> bound;
  EXPECT_EQ(db_param_groups_values(lists.find(4), lineages(), &number, &bound), QO_INVALID_POINTER);
  // The groups are handled in order, so the two values of A are already in the vector when the
  // call fails. That is why both the vector and the number are reset before the next try.
  EXPECT_EQ(bound.size(), 2u) << "nothing after the refused group";
  ParamGroupSource source = lineages();
  const int32_t data_id = 77;
  source.logfile_data_id = &data_id;
  bound.clear();
  number = 1;
  ASSERT_EQ(db_param_groups_values(lists.find(4), source, &number, &bound), 0);
  EXPECT_EQ(numbers_and_values(bound), (std::vector<int64_t>{1, 101, 2, 102, 3, 77, 4, 201, 5, 202}));
  // A connection's list binds no keyset id.
  lists.add(5, kKeysetId);
  bound.clear();
  // No keyset id is set in this source, and its group is passed over with a return of 0, whereas a
  // missing log file id is an error.
  ASSERT_EQ(db_param_groups_values(lists.find(5), source, &number, &bound), 0);
  EXPECT_TRUE(bound.empty());
}

}  // namespace
