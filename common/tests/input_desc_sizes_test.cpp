// The sizes a stream gives the caller's parameter descriptions.
#include <gtest/gtest.h>

#include "vyr/common/input_desc_sizes.h"

namespace {

// The pair {16, 36} holds the sizes for types without a fixed one here: the blob takes 16 and the
// date 36. A DB_CT_STRING changes its type to DB_CT_NSTRING but keeps its size of 30.
TEST(InputDescSizes, FixedTypesTakeTheirSizeTextsBindWideAndTheRestAsGiven) {
  DB_INPUT_DESC defs[] = {{DB_CT_SMALLINT, 0}, {DB_CT_INTEGER, 0}, {DB_CT_FLOAT, 0}, {DB_CT_DOUBLE, 0},
                          {DB_CT_INT64, 0},    {DB_CT_STRING, 30}, {DB_CT_BLOB, 0},  {DB_CT_DATE, 0},
                          {DB_CT_NSTRING, 20}, {DB_CT_INTEGER, 0}};
  // The count is 9 for ten entries, so the last integer must keep size 0 and not become 4.
  vyr::common::db_input_desc_set_sizes(defs, 9, {16, 36});
  const DB_INPUT_DESC want[] = {{DB_CT_SMALLINT, 2}, {DB_CT_INTEGER, 4}, {DB_CT_FLOAT, 4},   {DB_CT_DOUBLE, 8},
                                {DB_CT_INT64, 8},    {DB_CT_NSTRING, 30}, {DB_CT_BLOB, 16},  {DB_CT_DATE, 36},
                                {DB_CT_NSTRING, 20}, {DB_CT_INTEGER, 0}};  // past the count: untouched
  for (size_t i = 0; i < std::size(defs); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(defs[i].type, want[i].type);
    EXPECT_EQ(defs[i].size, want[i].size);
  }
  vyr::common::db_input_desc_set_sizes(nullptr, 3, {16, 36});  // no descriptions: nothing to do
}

}  // namespace
