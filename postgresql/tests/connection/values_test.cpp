// Binary value codecs: NUMERIC, timestamps, day numbers, byte order.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_values.h"

using namespace vyr::pg;

namespace {

struct NumericCase {
  const char* name;
  std::vector<int16_t> words;  // ndigits, weight, sign, dscale, digits...
  double expected;
};

class NumericTest : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericTest, DecodesHostOrderForm) {
  const NumericCase& c = GetParam();
  double out = -1;
  ASSERT_EQ(db_numeric_to_double(c.words.data(), &out), 0);
  EXPECT_DOUBLE_EQ(out, c.expected);
}

TEST_P(NumericTest, DecodesNetworkOrderBytes) {
  const NumericCase& c = GetParam();
  std::vector<unsigned char> wire;
  for (int16_t w : c.words) {
    wire.push_back((unsigned char)((uint16_t(w) >> 8) & 0xFF));
    wire.push_back((unsigned char)(uint16_t(w) & 0xFF));
  }
  double out = -1;
  ASSERT_EQ(db_numeric_wire_to_double(wire.data(), wire.size(), &out), 0);
  EXPECT_DOUBLE_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, NumericTest,
    ::testing::Values(NumericCase{"fraction_groups", {3, 1, 0, 3, 1, 2345, 6780}, 12345.678},
                      NumericCase{"negative_weight", {2, -1, 0, 5, 1, 2000}, 0.00012},
                      NumericCase{"negative", {2, 0, 0x4000, 1, 1234, 5000}, -1234.5},
                      NumericCase{"zero", {0, 0, 0, 0}, 0.0},
                      NumericCase{"trailing_zero_groups", {1, 2, 0, 0, 1}, 100000000.0},
                      NumericCase{"scale_cuts_group", {2, 0, 0, 2, 7, 1250}, 7.12}),
    [](const auto& info) { return info.param.name; });

TEST(Numeric, NotANumberSign) {
  const int16_t nan_form[] = {0, 0, int16_t(0xC000), 0};
  double out = 0;
  ASSERT_EQ(db_numeric_to_double(nan_form, &out), 0);
  EXPECT_TRUE(std::isnan(out));
}

TEST(Numeric, WireValueShorterThanItsDigitCountIsNotOverread) {
  // Header claims 5 digits but only one follows.
  const unsigned char wire[] = {0, 5, 0, 0, 0, 0, 0, 0, 0, 42};
  double out = 0;
  ASSERT_EQ(db_numeric_wire_to_double(wire, sizeof wire, &out), 0);
  EXPECT_DOUBLE_EQ(out, 42.0);
}

// Time tests run in a zone with daylight saving.
class TimestampTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  static PgTime make(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    PgTime t;
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d;
    t.tm_hour = h, t.tm_min = mi, t.tm_sec = s, t.msec = ms;
    return t;
  }
};

TEST_F(TimestampTest, KnownVectors) {
  PgTime t;
  int32_t ms = -1;
  ASSERT_EQ(db_timestamp_from_float8(-0.5, &t, &ms), 0);
  EXPECT_EQ(t.tm_year, 99);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_mday, 31);
  EXPECT_EQ(t.tm_hour, 23);
  EXPECT_EQ(t.tm_min, 59);
  EXPECT_EQ(t.tm_sec, 59);
  EXPECT_EQ(ms, 500);

  ASSERT_EQ(db_timestamp_from_int8(0, &t), 0);
  EXPECT_EQ(t.tm_year, 100);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(t.tm_hour + t.tm_min + t.tm_sec + t.msec, 0);
  EXPECT_EQ(t.tm_wday, 6);
  EXPECT_EQ(t.tm_yday, 0);

  ASSERT_EQ(db_timestamp_from_int8(500000, &t), 0);
  EXPECT_EQ(t.msec, 500);

  PgTime last = make(1999, 12, 31, 23, 59, 59, 250);
  double secs = 0;
  int64_t us = 0;
  ASSERT_EQ(db_timestamp_to_float8(&last, 250, &secs), 0);
  EXPECT_DOUBLE_EQ(secs, -0.75);
  ASSERT_EQ(db_timestamp_to_int8(&last, &us), 0);
  EXPECT_EQ(us, -750000);
}

TEST_F(TimestampTest, RoundTripsAndCalendarFields) {
  struct Case {
    PgTime t;
    int wday, yday, isdst;
  } cases[] = {
      {make(2026, 7, 1, 12, 0, 0, 123), 3, 181, 1},   // summer time
      {make(2026, 1, 15, 8, 30, 5, 0), 4, 14, 0},     // winter time
      // The instant is read as UTC; the spring change is at 01:00 UTC.
      {make(2026, 3, 29, 0, 59, 59, 999), 0, 87, 0},
      {make(2026, 3, 29, 1, 0, 0, 0), 0, 87, 1},
      {make(2040, 7, 1, 0, 0, 0, 1), 0, 182, 1},      // after 2038
      {make(1960, 2, 29, 23, 0, 0, 0), 1, 59, -1},    // before 1970: flag unknown
  };
  for (const Case& c : cases) {
    int64_t us = 0;
    ASSERT_EQ(db_timestamp_to_int8(&c.t, &us), 0);
    PgTime back;
    ASSERT_EQ(db_timestamp_from_int8(us, &back), 0);
    EXPECT_EQ(back.tm_year, c.t.tm_year);
    EXPECT_EQ(back.tm_mon, c.t.tm_mon);
    EXPECT_EQ(back.tm_mday, c.t.tm_mday);
    EXPECT_EQ(back.tm_hour, c.t.tm_hour);
    EXPECT_EQ(back.tm_min, c.t.tm_min);
    EXPECT_EQ(back.tm_sec, c.t.tm_sec);
    EXPECT_EQ(back.msec, c.t.msec);
    EXPECT_EQ(back.tm_wday, c.wday) << c.t.tm_year + 1900;
    EXPECT_EQ(back.tm_yday, c.yday) << c.t.tm_year + 1900;
    EXPECT_EQ(back.tm_isdst, c.isdst) << c.t.tm_year + 1900;

    double secs = 0;
    ASSERT_EQ(db_timestamp_to_float8(&c.t, c.t.msec, &secs), 0);
    int32_t ms = 0;
    ASSERT_EQ(db_timestamp_from_float8(secs, &back, &ms), 0);
    EXPECT_EQ(back.tm_mday, c.t.tm_mday);
    EXPECT_EQ(back.tm_sec, c.t.tm_sec);
    EXPECT_NEAR(ms, c.t.msec, 1);
  }
}

TEST_F(TimestampTest, JulianRangeLimits) {
  double secs;
  int64_t us;
  PgTime first = make(-4713, 11, 24, 0, 0, 0), before = make(-4713, 11, 23, 23, 59, 59);
  PgTime last = make(5874897, 12, 31, 0, 0, 0), after = make(5874898, 1, 1, 0, 0, 0);
  EXPECT_EQ(db_timestamp_to_float8(&first, 0, &secs), 0);
  EXPECT_EQ(db_timestamp_to_float8(&before, 0, &secs), -1);
  EXPECT_EQ(db_timestamp_to_float8(&last, 0, &secs), 0);
  EXPECT_EQ(db_timestamp_to_int8(&after, &us), -1);
  // 64-bit microseconds end in the year 294276: later dates are refused, never wrapped.
  PgTime last_us = make(294276, 12, 31, 23, 59, 59), past_us = make(294277, 1, 1, 0, 0, 0);
  EXPECT_EQ(db_timestamp_to_int8(&last_us, &us), 0);
  EXPECT_GT(us, 0);
  EXPECT_EQ(db_timestamp_to_int8(&past_us, &us), -1);
  EXPECT_EQ(db_timestamp_to_int8(&last, &us), -1);
  PgTime t;
  EXPECT_EQ(db_timestamp_from_float8(-2451546.0 * 86400.0, &t, nullptr), -1);
}

TEST_F(TimestampTest, TextForms) {
  struct Case {
    const char* text;
    int ms;
  } cases[] = {{"2026-3-4 5:6:7.1234", 123}, {"2026-03-04 05:06:07", 0}, {"2026-03-04 05:06:07.5", 500}};
  for (const Case& c : cases) {
    PgTime t;
    ASSERT_EQ(db_parse_timestamp_text(c.text, &t), 0);
    EXPECT_EQ(t.tm_year, 126);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 4);
    EXPECT_EQ(t.tm_hour, 5);
    EXPECT_EQ(t.tm_min, 6);
    EXPECT_EQ(t.tm_sec, 7);
    EXPECT_EQ(t.msec, c.ms) << c.text;
    ASSERT_EQ(db_parse_date_text(c.text, &t), 0);
    EXPECT_EQ(t.msec, 0);
  }
  EXPECT_EQ(db_parse_timestamp_text("2026-01-01", nullptr), -65);

  PgTime t = make(2026, 12, 16, 20, 5, 9, 42);
  char buf[64];
  db_format_timestamp_text(&t, buf, sizeof buf);
  EXPECT_STREQ(buf, "2026-12-16 20:5:9.042");
  db_format_timestamp_text_seconds(&t, buf, sizeof buf);
  EXPECT_STREQ(buf, "2026-12-16 20:5:9");
}

TEST(DayNumbers, KnownDaysAndInverse) {
  EXPECT_EQ(db_date_to_julian(2000, 1, 1), kPgEpochJulian);
  EXPECT_EQ(db_date_to_julian(1970, 1, 1), 2440588);
  EXPECT_EQ(db_julian_weekday(kPgEpochJulian), 6);  // Saturday
  for (int32_t jd : {0, 2440588, 2451545, 2451604, 2488070, 5373484}) {
    int y, m, d;
    db_julian_to_date(jd, &y, &m, &d);
    EXPECT_EQ(db_date_to_julian(y, m, d), jd);
  }
  int y, m, d;
  db_julian_to_date(2451604, &y, &m, &d);  // leap day 2000
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
}

TEST(ByteOrder, ArraysAndRecords) {
  uint16_t a16[] = {0x0102, 0xA0B0};
  db_swap_int16_array(a16, 2);
  EXPECT_EQ(a16[0], 0x0201);
  EXPECT_EQ(a16[1], 0xB0A0);
  uint32_t a32[] = {0x01020304};
  db_swap_int32_array(a32, 1);
  EXPECT_EQ(a32[0], 0x04030201u);
  const unsigned char net[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(db_int64_from_network(net), -2);

  unsigned char rec[24];
  uint32_t i1 = 1, i2 = 2;
  uint64_t l1 = 3, l2 = 4;
  std::memcpy(rec, &i1, 4), std::memcpy(rec + 4, &l1, 8), std::memcpy(rec + 12, &l2, 8),
      std::memcpy(rec + 20, &i2, 4);
  unsigned char* p = rec;
  db_swap_record24(&p);
  EXPECT_EQ(p, rec + 24);
  EXPECT_EQ(rec[3], 1);
  EXPECT_EQ(rec[11], 3);
  EXPECT_EQ(rec[19], 4);
  EXPECT_EQ(rec[23], 2);
}

}  // namespace
