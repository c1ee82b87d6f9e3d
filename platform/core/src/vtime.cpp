// Time conversions on the proleptic Gregorian calendar, in 64-bit arithmetic.
#include "vyr/core/vtime.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "vyr/errors.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Day numbers (days since 1970-01-01) of the two epochs.
constexpr int64_t kOleEpochDay = -25569;  // 1899-12-30

// Days since 1970-01-01 of a civil date (month 1-12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int64_t y, int64_t m) {
  static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : dm[m - 1];
}

bool valid_date(int64_t y, int64_t m, int64_t d) {
  return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

// Weekday 0 = Sunday of a day number (1970-01-01 was a Thursday).
int weekday(int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }

bool valid_time_fields(const struct tm* t, int32_t ms) {
  return t->tm_hour >= 0 && t->tm_hour <= 23 && t->tm_min >= 0 && t->tm_min <= 59 &&
         t->tm_sec >= 0 && t->tm_sec <= 59 && ms >= 0 && ms <= 999;
}

// Milliseconds since 1970 of a broken-down time whose tm_year is `year_base` + years.
bool tm_to_ms(const struct tm* t, int64_t year_base, int32_t ms, int64_t* out) {
  int64_t y = year_base + t->tm_year, m = t->tm_mon + 1, d = t->tm_mday;
  if (!valid_date(y, m, d) || !valid_time_fields(t, ms)) return false;
  int64_t day_ms = ((t->tm_hour * 60LL + t->tm_min) * 60 + t->tm_sec) * 1000 + ms;
  *out = days_from_civil(y, m, d) * kMsPerDay + day_ms;
  return true;
}

// Whole days since 1970 of a millisecond count (rounded down), and the milliseconds of
// that day in *rest.
int64_t split_days(int64_t ms, int64_t* rest) {
  int64_t days = ms / kMsPerDay;
  *rest = ms % kMsPerDay;
  if (*rest < 0) {
    *rest += kMsPerDay;
    --days;
  }
  return days;
}

bool ms_to_tm(int64_t total_ms, int64_t year_base, struct tm* out, int32_t* ms) {
  int64_t rest;
  int64_t days = split_days(total_ms, &rest);
  int64_t y, m, d;
  civil_from_days(days, &y, &m, &d);
  if (y - year_base < INT_MIN || y - year_base > INT_MAX) return false;
  std::memset(out, 0, sizeof *out);
  out->tm_year = static_cast<int>(y - year_base);
  out->tm_mon = static_cast<int>(m - 1);
  out->tm_mday = static_cast<int>(d);
  out->tm_hour = static_cast<int>(rest / 3600000);
  out->tm_min = static_cast<int>(rest / 60000 % 60);
  out->tm_sec = static_cast<int>(rest / 1000 % 60);
  out->tm_wday = weekday(days);
  out->tm_yday = static_cast<int>(days - days_from_civil(y, 1, 1));
  if (ms) *ms = static_cast<int32_t>(rest % 1000);
  return true;
}

// Days are kept within +-100 million (about 270,000 years) so that every product stays
// exact in a double and in 64-bit milliseconds.
bool day_count_in_range(double days) { return std::isfinite(days) && std::fabs(days) < 1e8; }

}  // namespace

extern "C" {

int32_t MUB_localtime(int64_t seconds, struct tm* out) {
  if (!out) return QO_INVALID_POINTER;
  time_t t = static_cast<time_t>(seconds);
  if (!localtime_r(&t, out)) return QO_INVALID_PARAM_VALUE;
  return QO_SUCCESS;
}

int32_t MUB_gmtime(int64_t seconds, struct tm* out) {
  if (!out) return QO_INVALID_POINTER;
  time_t t = static_cast<time_t>(seconds);
  if (!gmtime_r(&t, out)) return QO_INVALID_PARAM_VALUE;
  return QO_SUCCESS;
}

int32_t MUB_vyr_date_to_julian_day(const struct tm* date, int32_t milliseconds, double* julian_day) {
  if (!date || !julian_day) return QO_INVALID_POINTER;
  int64_t ms;
  if (!tm_to_ms(date, 0, milliseconds, &ms)) return QO_INVALID_PARAM_VALUE;
  int64_t rest;
  int64_t days = split_days(ms, &rest);
  *julian_day = static_cast<double>(days) + MUB_JULIAN_DAY_1970 +
                static_cast<double>(rest) / static_cast<double>(kMsPerDay);
  return QO_SUCCESS;
}

int32_t MUB_julian_day_to_vyr_date(double julian_day, struct tm* date, int32_t* milliseconds) {
  if (!date || !milliseconds) return QO_INVALID_POINTER;
  double since = julian_day - MUB_JULIAN_DAY_1970;
  if (!day_count_in_range(since)) return QO_INVALID_PARAM_VALUE;
  double whole = std::floor(since);
  auto ms = static_cast<int64_t>(whole) * kMsPerDay +
            std::llround((since - whole) * static_cast<double>(kMsPerDay));
  return ms_to_tm(ms, 0, date, milliseconds) ? QO_SUCCESS : QO_INVALID_PARAM_VALUE;
}

int32_t MUB_OleDateFromTm(const struct tm* tm, int32_t milliseconds, double* ole_date) {
  if (!tm || !ole_date) return QO_INVALID_POINTER;
  int64_t ms;
  if (!tm_to_ms(tm, 1900, milliseconds, &ms)) return QO_INVALID_PARAM_VALUE;
  int64_t rest;
  int64_t days = split_days(ms, &rest);
  days -= kOleEpochDay;
  double frac = static_cast<double>(rest) / static_cast<double>(kMsPerDay);
  // Before the epoch the time of day counts away from zero.
  *ole_date = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
  return QO_SUCCESS;
}

int32_t MUB_TmFromOleDate(double ole_date, struct tm* tm, int32_t* milliseconds) {
  if (!tm || !milliseconds) return QO_INVALID_POINTER;
  if (!day_count_in_range(ole_date)) return QO_INVALID_PARAM_VALUE;
  double whole = std::trunc(ole_date);
  double frac = std::fabs(ole_date - whole);
  int64_t day_ms = std::llround(frac * static_cast<double>(kMsPerDay));
  // The fraction always counts forward from the day's midnight, also before the epoch;
  // one that rounds to a whole day is the next midnight.
  int64_t days = static_cast<int64_t>(whole);
  if (day_ms >= kMsPerDay) {
    day_ms -= kMsPerDay;
    ++days;
  }
  int64_t ms = (days + kOleEpochDay) * kMsPerDay + day_ms;
  return ms_to_tm(ms, 1900, tm, milliseconds) ? QO_SUCCESS : QO_INVALID_PARAM_VALUE;
}

int32_t MUB_get_day_of_week(int32_t month, int32_t day, int32_t year) {
  if (!valid_date(year, month, day)) return -1;
  return weekday(days_from_civil(year, month, day));
}

int32_t MUB_get_day_of_year(int32_t month, int32_t day, int32_t year) {
  if (!valid_date(year, month, day)) return -1;
  return static_cast<int32_t>(days_from_civil(year, month, day) - days_from_civil(year, 1, 1));
}

}  // extern "C"
