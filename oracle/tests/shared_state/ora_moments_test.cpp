// Moments in the five forms: the byte layout of DATE and TIMESTAMP, round trips past
// 2038 and before 1970, and local time across a fall-back night.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "vyr/testing/time_zone.h"
#include "shared_state/ora_moments.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// Milliseconds since 1970 of a UTC wall time, by the C library for the test's years.
int64_t utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return int64_t(timegm(&tm)) * 1000 + ms;
}

std::vector<int> bytes(const uint8_t* b, int n) { return std::vector<int>(b, b + n); }

TEST(OraMomentsTest, ATimestampIsTheDateBytesThenNanosecondsBigEndian) {
  int64_t m = utc(2024, 3, 5, 12, 34, 56, 789);
  double jd = 0;
  ASSERT_EQ(db_moment_to_julian_day(m, &jd), 0);
  int64_t back = 0;
  ASSERT_EQ(db_moment_from_julian_day(jd, &back), 0);
  EXPECT_EQ(back, m);
  uint8_t ts[11] = {};
  ASSERT_EQ(db_moment_to_ora_timestamp(back, OraTimeBase::kUtc, ts), 0);
  const uint32_t ns = 789000000u;
  EXPECT_EQ(bytes(ts, 11), (std::vector<int>{120, 124, 3, 5, 13, 35, 57, int(ns >> 24), int((ns >> 16) & 255),
                                             int((ns >> 8) & 255), int(ns & 255)}));
  uint8_t date[7] = {};
  ASSERT_EQ(db_moment_to_ora_date(m, OraTimeBase::kUtc, date), 0);
  EXPECT_EQ(bytes(date, 7), (std::vector<int>{120, 124, 3, 5, 13, 35, 57}));
}

TEST(OraMomentsTest, EveryFormRoundTrips) {
  const int64_t moments[] = {utc(2024, 3, 5, 12, 34, 56, 789), utc(2039, 7, 1, 0, 0, 1, 5),   // past 2038
                             utc(2100, 2, 28, 23, 59, 59, 999), utc(1899, 12, 29, 6, 0, 0, 0),  // before the OLE epoch
                             utc(1969, 12, 31, 23, 59, 59, 500), utc(9999, 12, 31, 23, 59, 59, 0)};
  for (int64_t m : moments) {
    SCOPED_TRACE(m);
    double jd = 0, ole = 0;
    int64_t back = 0;
    ASSERT_EQ(db_moment_to_julian_day(m, &jd), 0);
    ASSERT_EQ(db_moment_from_julian_day(jd, &back), 0);
    EXPECT_EQ(back, m);
    ASSERT_EQ(db_moment_to_ole_date(m, &ole), 0);
    ASSERT_EQ(db_moment_from_ole_date(ole, &back), 0);
    EXPECT_EQ(back, m);
    uint8_t ts[11] = {}, date[7] = {};
    ASSERT_EQ(db_moment_to_ora_timestamp(m, OraTimeBase::kUtc, ts), 0);
    ASSERT_EQ(db_moment_from_ora_timestamp(ts, OraTimeBase::kUtc, &back), 0);
    EXPECT_EQ(back, m);
    ASSERT_EQ(db_moment_to_ora_date(m, OraTimeBase::kUtc, date), 0);
    ASSERT_EQ(db_moment_from_ora_date(date, OraTimeBase::kUtc, &back), 0);
    EXPECT_EQ(back, m - ((m % 1000) + 1000) % 1000);  // a DATE keeps whole seconds
  }
  // Bytes that are no date.
  int64_t back = 0;
  const uint8_t month13[7] = {120, 124, 13, 5, 13, 35, 57};
  const uint8_t hour0[7] = {120, 124, 3, 5, 0, 35, 57};
  const uint8_t february30[7] = {120, 124, 2, 30, 1, 1, 1};
  const uint8_t leap_day[7] = {120, 124, 2, 29, 1, 1, 1};  // 2024 has one
  EXPECT_EQ(db_moment_from_ora_date(february30, OraTimeBase::kUtc, &back), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_moment_from_ora_date(leap_day, OraTimeBase::kUtc, &back), 0);
  EXPECT_EQ(back, utc(2024, 2, 29, 0, 0, 0));
  EXPECT_EQ(db_moment_from_ora_date(month13, OraTimeBase::kUtc, &back), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_moment_from_ora_date(hour0, OraTimeBase::kUtc, &back), QO_INVALID_PARAM_VALUE);
  const uint8_t ns_too_big[11] = {120, 124, 3, 5, 13, 35, 57, 0x3B, 0x9A, 0xCA, 0x00};  // 1,000,000,000
  EXPECT_EQ(db_moment_from_ora_timestamp(ns_too_big, OraTimeBase::kUtc, &back), QO_INVALID_PARAM_VALUE);
}

class OraLocalMomentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_.set("CET-1CEST,M3.5.0,M10.5.0/3");  // clocks go back from 03:00 to 02:00
  }
  void TearDown() override {
    zone_.restore();
  }
  vyr::testing::ZoneOfTheCase zone_;
};

// The repeated hour of 2024-10-27: two moments an hour apart are the same wall time; a
// DATE read back is a moment of that wall time, which writes the same DATE again.
TEST_F(OraLocalMomentsTest, AFallBackNightKeepsItsWallTimes) {
  uint8_t first[7] = {}, second[7] = {};
  const int64_t summer = utc(2024, 10, 27, 0, 30, 0), winter = utc(2024, 10, 27, 1, 30, 0);
  ASSERT_EQ(db_moment_to_ora_date(summer, OraTimeBase::kLocal, first), 0);
  ASSERT_EQ(db_moment_to_ora_date(winter, OraTimeBase::kLocal, second), 0);
  EXPECT_EQ(bytes(first, 7), (std::vector<int>{120, 124, 10, 27, 3, 31, 1}));  // 02:30
  EXPECT_EQ(bytes(second, 7), bytes(first, 7));
  for (int64_t m = utc(2024, 10, 26, 22, 0, 0); m <= utc(2024, 10, 27, 4, 0, 0); m += 15 * 60 * 1000) {
    SCOPED_TRACE(m);
    uint8_t date[7] = {}, again[7] = {};
    int64_t back = 0;
    ASSERT_EQ(db_moment_to_ora_date(m, OraTimeBase::kLocal, date), 0);
    ASSERT_EQ(db_moment_from_ora_date(date, OraTimeBase::kLocal, &back), 0);
    ASSERT_EQ(db_moment_to_ora_date(back, OraTimeBase::kLocal, again), 0);
    EXPECT_EQ(bytes(again, 7), bytes(date, 7));
    // Outside the repeated hour the moment itself comes back.
    if (m < summer - 30 * 60 * 1000 || m >= winter + 30 * 60 * 1000) EXPECT_EQ(back, m);
  }
  // Summer time: local is UTC + 2.
  uint8_t ts[11] = {};
  ASSERT_EQ(db_moment_to_ora_timestamp(utc(2024, 7, 1, 10, 0, 0, 250), OraTimeBase::kLocal, ts), 0);
  EXPECT_EQ(bytes(ts, 7), (std::vector<int>{120, 124, 7, 1, 13, 1, 1}));
}

}  // namespace
}  // namespace vyr::ora
