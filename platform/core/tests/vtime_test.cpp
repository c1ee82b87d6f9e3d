#include "vyr/core/vtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "vyr/errors.h"

namespace {

struct Civil {
  int year, month, day, hour, minute, second, ms;  // full year, month 1-12
};

::testing::AssertionResult same(const struct tm& t, int ms, int year_base, const Civil& c) {
  if (t.tm_year + year_base == c.year && t.tm_mon + 1 == c.month && t.tm_mday == c.day &&
      t.tm_hour == c.hour && t.tm_min == c.minute && t.tm_sec == c.second && ms == c.ms)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << t.tm_year + year_base << "-" << t.tm_mon + 1 << "-" << t.tm_mday << " "
         << t.tm_hour << ":" << t.tm_min << ":" << t.tm_sec << "." << ms;
}

struct tm to_tm(const Civil& c, int year_base) {
  struct tm t{};
  t.tm_year = c.year - year_base;
  t.tm_mon = c.month - 1;
  t.tm_mday = c.day;
  t.tm_hour = c.hour;
  t.tm_min = c.minute;
  t.tm_sec = c.second;
  return t;
}

TEST(Time, GmtimeOfKnownMoments) {
  struct Case {
    int64_t seconds;
    Civil utc;
    int wday, yday;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0}, 4, 0},
      {-1, {1969, 12, 31, 23, 59, 59, 0}, 3, 364},
      {951782400, {2000, 2, 29, 0, 0, 0, 0}, 2, 59},
      {2147483648LL, {2038, 1, 19, 3, 14, 8, 0}, 2, 18},  // one past the 32-bit limit
      {4102444800LL, {2100, 1, 1, 0, 0, 0, 0}, 5, 0},
  };
  for (const auto& c : cases) {
    struct tm t{};
    ASSERT_EQ(MUB_gmtime(c.seconds, &t), 0);
    EXPECT_TRUE(same(t, 0, 1900, c.utc)) << c.seconds;
    EXPECT_EQ(t.tm_wday, c.wday);
    EXPECT_EQ(t.tm_yday, c.yday);
  }
  EXPECT_EQ(MUB_gmtime(0, nullptr), QO_INVALID_POINTER);
}

TEST(Time, LocaltimeFollowsTheZoneAcrossDaylightSaving) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  // Central European rules as a POSIX zone text, so no zone database is needed.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  struct Case {
    int64_t seconds;
    Civil local;
    int isdst;
  };
  const Case cases[] = {
      {1711846799LL, {2024, 3, 31, 1, 59, 59, 0}, 0},  // last second of winter time
      {1711846800LL, {2024, 3, 31, 3, 0, 0, 0}, 1},    // clocks jump from 02:00 to 03:00
      {2224756800LL, {2040, 7, 1, 14, 0, 0, 0}, 1},    // after 2038, summer time
      {4102444800LL, {2100, 1, 1, 1, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    struct tm t{};
    ASSERT_EQ(MUB_localtime(c.seconds, &t), 0);
    EXPECT_TRUE(same(t, 0, 1900, c.local)) << c.seconds;
    EXPECT_EQ(t.tm_isdst, c.isdst) << c.seconds;
  }
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Time, JulianDaysOfKnownDates) {
  struct Case {
    Civil date;
    double jd;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0}, 2440587.5},
      {{2000, 1, 1, 12, 0, 0, 0}, 2451545.0},
      {{2024, 2, 29, 18, 0, 0, 0}, 2460370.25},
      {{2100, 3, 1, 0, 0, 0, 0}, 2488128.5},
      {{1858, 11, 17, 0, 0, 0, 0}, 2400000.5},
  };
  for (const auto& c : cases) {
    struct tm t = to_tm(c.date, 0);
    double jd = 0;
    ASSERT_EQ(MUB_vyr_date_to_julian_day(&t, c.date.ms, &jd), 0);
    EXPECT_DOUBLE_EQ(jd, c.jd);
    struct tm back{};
    int32_t ms = -1;
    ASSERT_EQ(MUB_julian_day_to_vyr_date(c.jd, &back, &ms), 0);
    EXPECT_TRUE(same(back, ms, 0, c.date));  // the year field holds the full year
  }
}

TEST(Time, MillisecondsSurviveJulianAndOleRoundTrips) {
  const Civil moments[] = {
      {2024, 3, 5, 12, 34, 56, 789},   {2024, 2, 29, 23, 59, 59, 999}, {1999, 12, 31, 0, 0, 0, 1},
      {2040, 7, 1, 14, 0, 0, 500},     {1899, 12, 29, 6, 0, 0, 0},     {1800, 1, 1, 23, 59, 59, 999},
      {9999, 12, 31, 23, 59, 59, 999},
  };
  for (const auto& c : moments) {
    struct tm t = to_tm(c, 0), back{};
    double jd = 0;
    int32_t ms = -1;
    ASSERT_EQ(MUB_vyr_date_to_julian_day(&t, c.ms, &jd), 0);
    ASSERT_EQ(MUB_julian_day_to_vyr_date(jd, &back, &ms), 0);
    EXPECT_TRUE(same(back, ms, 0, c)) << "julian";

    struct tm u = to_tm(c, 1900);
    double ole = 0;
    ASSERT_EQ(MUB_OleDateFromTm(&u, c.ms, &ole), 0);
    ASSERT_EQ(MUB_TmFromOleDate(ole, &back, &ms), 0);
    EXPECT_TRUE(same(back, ms, 1900, c)) << "ole " << ole;
  }
}

TEST(Time, OleDatesOfKnownDates) {
  struct Case {
    Civil date;
    double ole;
  };
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 30, 12, 0, 0, 0}, 0.5},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before the epoch the time counts away from 0
      {{1900, 2, 28, 0, 0, 0, 0}, 60.0},
      {{1900, 3, 1, 0, 0, 0, 0}, 61.0},  // 1900 had no 29 February
      {{2000, 1, 1, 18, 0, 0, 0}, 36526.75},
      {{2039, 1, 1, 0, 0, 0, 0}, 50771.0},
  };
  for (const auto& c : cases) {
    struct tm t = to_tm(c.date, 1900);
    double ole = 99;
    ASSERT_EQ(MUB_OleDateFromTm(&t, 0, &ole), 0);
    EXPECT_DOUBLE_EQ(ole, c.ole);
    struct tm back{};
    int32_t ms = -1;
    ASSERT_EQ(MUB_TmFromOleDate(c.ole, &back, &ms), 0);
    EXPECT_TRUE(same(back, ms, 1900, c.date)) << c.ole;
  }
  // A time a hair before midnight rounds to the next day, not to 24:00.
  struct tm t{};
  int32_t ms = -1;
  ASSERT_EQ(MUB_TmFromOleDate(45356.0 - 1e-10, &t, &ms), 0);
  EXPECT_TRUE(same(t, ms, 1900, {2024, 3, 5, 0, 0, 0, 0}));
  ASSERT_EQ(MUB_TmFromOleDate(-1.9999999999, &t, &ms), 0);
  EXPECT_TRUE(same(t, ms, 1900, {1899, 12, 30, 0, 0, 0, 0}));
}

TEST(Time, InvalidInputIsRefused) {
  struct tm t = to_tm({2023, 2, 29, 0, 0, 0, 0}, 1900);
  double out = 0;
  EXPECT_EQ(MUB_OleDateFromTm(&t, 0, &out), QO_INVALID_PARAM_VALUE);
  t = to_tm({2024, 2, 29, 24, 0, 0, 0}, 1900);
  EXPECT_EQ(MUB_OleDateFromTm(&t, 0, &out), QO_INVALID_PARAM_VALUE);
  t = to_tm({2024, 2, 29, 0, 0, 0, 0}, 0);
  EXPECT_EQ(MUB_vyr_date_to_julian_day(&t, 1000, &out), QO_INVALID_PARAM_VALUE);
  int32_t ms;
  EXPECT_EQ(MUB_TmFromOleDate(NAN, &t, &ms), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_julian_day_to_vyr_date(INFINITY, &t, &ms), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_TmFromOleDate(1.0, nullptr, &ms), QO_INVALID_POINTER);
}

TEST(Time, DayOfWeekAndDayOfYear) {
  struct Case {
    int month, day, year, wday, yday;
  };
  const Case cases[] = {
      {1, 1, 1970, 4, 0},  {2, 29, 2024, 4, 59},  {12, 31, 2024, 2, 365}, {12, 31, 2023, 0, 364},
      {3, 1, 1900, 4, 59}, {2, 29, 2000, 2, 59},  {1, 1, 2100, 5, 0},     {2, 29, 2023, -1, -1},
      {2, 29, 1900, -1, -1}, {13, 1, 2024, -1, -1}, {4, 31, 2024, -1, -1}, {1, 0, 2024, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MUB_get_day_of_week(c.month, c.day, c.year), c.wday) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(MUB_get_day_of_year(c.month, c.day, c.year), c.yday) << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
