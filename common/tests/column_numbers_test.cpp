/*
 * Reads a column value through an untyped pointer, as a whole number and as a real, with the
 * column type deciding how many bytes are read and how.
 */
#include <vyr/common/column_numbers.h>

#include <gtest/gtest.h>

#include "vyr/column_def.h"

namespace {

using vyr::common::db_column_int_value;
using vyr::common::db_column_real_value;

TEST(ColumnNumbers, EachNumberKindIsReadAtItsOwnWidth) {
  const int16_t s = -7;
  const int32_t i = 70000;
  const int64_t l = int64_t(1) << 40;
  const float f = 2.75f;
  const double d = -3.5;
  struct Case {
    int32_t type;
    const void* value;
    int64_t whole;
    double real;
  } cases[] = {
      {DB_CT_SMALLINT, &s, -7, -7.0},       {DB_CT_INTEGER, &i, 70000, 70000.0},
      {DB_CT_INT64, &l, int64_t(1) << 40, double(int64_t(1) << 40)},
      {DB_CT_FLOAT, &f, 2, 2.75},           {DB_CT_DOUBLE, &d, -3, -3.5},
  };
  // Reals lose their fraction toward zero when read whole: 2.75 gives 2 and -3.5 gives -3, not -4.
  // The 64-bit value lies beyond 32 bits, so a narrower read would show.
  for (const Case& c : cases) {
    EXPECT_EQ(db_column_int_value(c.type, c.value), c.whole) << c.type;
    EXPECT_EQ(db_column_real_value(c.type, c.value), c.real) << c.type;
  }
}

TEST(ColumnNumbers, NoValueAndKindsWithoutANumberAreZero) {
  // Nonzero on purpose: a 0 for the string and blob types then comes from the type, not from the
  // bytes.
  const int64_t l = 42;
  EXPECT_EQ(db_column_int_value(DB_CT_INT64, nullptr), 0);
  EXPECT_EQ(db_column_real_value(DB_CT_DOUBLE, nullptr), 0.0);
  EXPECT_EQ(db_column_int_value(DB_CT_STRING, &l), 0);
  EXPECT_EQ(db_column_real_value(DB_CT_BLOB, &l), 0.0);
}

}  // namespace
