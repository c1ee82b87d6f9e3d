/*
 * Checks how a list of row ids is cut into IN conditions of bounded length, and how the results of
 * one delete per condition fold into a single code.
 */
#include <vyr/common/id_in_lists.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/errors.h"

namespace {

using vyr::common::db_delete_by_id_conditions;
using vyr::common::db_id_in_conditions;

TEST(IdInLists, IdsAreSplitIntoListsOfTheGivenLengthInOrder) {
  const int64_t ids[] = {5, 6000000000LL, -7, 8, 9};
  // At length 2 the five ids give three conditions, the last with the one id left over. 6000000000
  // must come through whole, so the ids may not pass through 32 bits.
  EXPECT_EQ(db_id_in_conditions(u"fid", ids, 5, 2),
            (std::vector<std::u16string>{u"fid IN (5,6000000000)", u"fid IN (-7,8)", u"fid IN (9)"}));
  EXPECT_EQ(db_id_in_conditions(u"fid", ids, 5, 150), (std::vector<std::u16string>{u"fid IN (5,6000000000,-7,8,9)"}));
  EXPECT_TRUE(db_id_in_conditions(u"fid", ids, 0, 150).empty());
}

TEST(IdInLists, ABatchThatDeletesNothingIsNoFailureAndTheFirstFailureEndsTheRun) {
  struct Case {
    std::vector<int> answers;  // one per condition
    int result;
    size_t run;  // conditions run
  } cases[] = {
      {{0, 0}, 0, 2},
      {{0, QO_NO_ROWS_DELETED}, 0, 2},                     // the last list found its rows gone already
      {{QO_NO_ROWS_DELETED, 0}, 0, 2},
      {{QO_NO_ROWS_DELETED, QO_NO_ROWS_DELETED}, QO_NO_ROWS_DELETED, 2},  // nothing deleted at all
      {{0, QO_DB_IO_ERROR, 0}, QO_DB_IO_ERROR, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> conditions(c.answers.size(), u"x");
    size_t run = 0;
    EXPECT_EQ(db_delete_by_id_conditions(conditions, [&](const std::u16string&) { return c.answers[run++]; }),
              c.result);
    // The count shows where the loop stopped: in the last case the I/O error is the second answer,
    // so the third is not asked for.
    EXPECT_EQ(run, c.run);
  }
}

}  // namespace
