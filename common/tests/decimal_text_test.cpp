/*
 * Checks db_decimal's text for signed 64-bit integers from zero to both limits; the minimum
 * matters because its magnitude does not fit a positive int64_t, so simple negation would
 * overflow.
 */
#include <vyr/common/decimal_text.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(DecimalText, EveryIntegerIsItsDigitsAndSignAlone) {
  const struct {
    int64_t value;
    std::u16string text;
  } cases[] = {
      {0, u"0"},
      {7, u"7"},
      {-7, u"-7"},
      {6000000000LL, u"6000000000"},  // past 32 bits
      {std::numeric_limits<int64_t>::max(), u"9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), u"-9223372036854775808"},  // the longest text
  };
  for (const auto& c : cases) EXPECT_EQ(vyr::common::db_decimal(c.value), c.text) << c.value;
}

}  // namespace
