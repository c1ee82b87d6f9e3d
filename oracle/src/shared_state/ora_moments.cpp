#include "shared_state/ora_moments.h"

#include <cmath>
#include <ctime>

#include "vyr/core/vtime.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back: exact for every year,
// 2038 and beyond included, without the C library's time_t.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A broken-down UTC time with the full year.
struct Civil {
  int64_t year, month, day, hour, minute, second, ms;
};

Civil civil_utc(int64_t moment) {
  const int64_t s = floor_div(moment, 1000);
  Civil c{};
  c.ms = moment - s * 1000;
  const int64_t days = floor_div(s, 86400);
  int64_t rest = s - days * 86400;
  civil_from_days(days, &c.year, &c.month, &c.day);
  c.hour = rest / 3600;
  rest %= 3600;
  c.minute = rest / 60;
  c.second = rest % 60;
  return c;
}

int64_t moment_utc(const Civil& c) {
  return ((days_from_civil(c.year, c.month, c.day) * 24 + c.hour) * 60 + c.minute) * 60000 + c.second * 1000 + c.ms;
}

// The wall time of a moment in the base.
int32_t civil_in(int64_t moment, OraTimeBase base, Civil* out) {
  if (base == OraTimeBase::kUtc) {
    *out = civil_utc(moment);
  } else {
    std::tm tm{};
    const int64_t s = floor_div(moment, 1000);
    if (MUB_localtime(s, &tm) != 0) return QO_INVALID_PARAM_VALUE;
    *out = Civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, moment - s * 1000};
  }
  return out->year >= 1 && out->year <= 9999 ? 0 : QO_INVALID_PARAM_VALUE;
}

int32_t moment_in(const Civil& c, OraTimeBase base, int64_t* moment) {
  if (base == OraTimeBase::kUtc) {
    *moment = moment_utc(c);
    return 0;
  }
  // Local wall time: the C library knows the zone's rules. In the repeated hour of a
  // fall-back night it chooses one of the two moments; both read back as this wall time.
  std::tm tm{};
  tm.tm_year = int(c.year - 1900);
  tm.tm_mon = int(c.month - 1);
  tm.tm_mday = int(c.day);
  tm.tm_hour = int(c.hour);
  tm.tm_min = int(c.minute);
  tm.tm_sec = int(c.second);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == std::time_t(-1) && !(c.year == 1969 && c.month == 12 && c.day == 31)) return QO_INVALID_PARAM_VALUE;
  *moment = int64_t(t) * 1000 + c.ms;
  return 0;
}

bool valid(const Civil& c) {
  // A day the month has: the day number maps back to the same date.
  int64_t y = 0, m = 0, d = 0;
  if (c.month >= 1 && c.month <= 12) civil_from_days(days_from_civil(c.year, c.month, c.day), &y, &m, &d);
  if (y != c.year || m != c.month || d != c.day) return false;
  return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && c.hour >= 0 && c.hour <= 23 && c.minute >= 0 &&
         c.minute <= 59 && c.second >= 0 && c.second <= 59;
}

Civil civil_of_ora_date(const uint8_t in[7]) {
  return Civil{(int64_t(in[0]) - 100) * 100 + (int64_t(in[1]) - 100), in[2], in[3], int64_t(in[4]) - 1,
               int64_t(in[5]) - 1, int64_t(in[6]) - 1, 0};
}

}  // namespace

int32_t db_moment_from_julian_day(double julian_day, int64_t* moment) {
  if (!moment) return QO_INVALID_POINTER;
  std::tm tm{};
  int32_t ms = 0;
  if (int32_t rc = MUB_julian_day_to_vyr_date(julian_day, &tm, &ms)) return rc;
  *moment = moment_utc(Civil{tm.tm_year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms});
  return 0;
}

int32_t db_moment_to_julian_day(int64_t moment, double* julian_day) {
  if (!julian_day) return QO_INVALID_POINTER;
  const Civil c = civil_utc(moment);
  std::tm tm{};
  tm.tm_year = int(c.year);  // the vyr date holds the full year
  tm.tm_mon = int(c.month - 1);
  tm.tm_mday = int(c.day);
  tm.tm_hour = int(c.hour);
  tm.tm_min = int(c.minute);
  tm.tm_sec = int(c.second);
  return MUB_vyr_date_to_julian_day(&tm, int32_t(c.ms), julian_day);
}

int32_t db_moment_from_ole_date(double ole_date, int64_t* moment) {
  if (!moment) return QO_INVALID_POINTER;
  std::tm tm{};
  int32_t ms = 0;
  if (int32_t rc = MUB_TmFromOleDate(ole_date, &tm, &ms)) return rc;
  *moment = moment_utc(Civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms});
  return 0;
}

int32_t db_moment_to_ole_date(int64_t moment, double* ole_date) {
  if (!ole_date) return QO_INVALID_POINTER;
  const Civil c = civil_utc(moment);
  std::tm tm{};
  tm.tm_year = int(c.year - 1900);
  tm.tm_mon = int(c.month - 1);
  tm.tm_mday = int(c.day);
  tm.tm_hour = int(c.hour);
  tm.tm_min = int(c.minute);
  tm.tm_sec = int(c.second);
  return MUB_OleDateFromTm(&tm, int32_t(c.ms), ole_date);
}

int32_t db_moment_to_ora_date(int64_t moment, OraTimeBase base, uint8_t out[7]) {
  if (!out) return QO_INVALID_POINTER;
  Civil c{};
  if (int32_t rc = civil_in(moment, base, &c)) return rc;
  out[0] = uint8_t(c.year / 100 + 100);
  out[1] = uint8_t(c.year % 100 + 100);
  out[2] = uint8_t(c.month);
  out[3] = uint8_t(c.day);
  out[4] = uint8_t(c.hour + 1);
  out[5] = uint8_t(c.minute + 1);
  out[6] = uint8_t(c.second + 1);
  return 0;
}

int32_t db_moment_to_ora_timestamp(int64_t moment, OraTimeBase base, uint8_t out[11]) {
  if (!out) return QO_INVALID_POINTER;
  if (int32_t rc = db_moment_to_ora_date(moment, base, out)) return rc;
  const uint32_t ns = uint32_t(moment - floor_div(moment, 1000) * 1000) * 1000000u;
  out[7] = uint8_t(ns >> 24);
  out[8] = uint8_t(ns >> 16);
  out[9] = uint8_t(ns >> 8);
  out[10] = uint8_t(ns);
  return 0;
}

int32_t db_moment_from_ora_date(const uint8_t in[7], OraTimeBase base, int64_t* moment) {
  if (!in || !moment) return QO_INVALID_POINTER;
  const Civil c = civil_of_ora_date(in);
  if (!valid(c) || c.year < 1) return QO_INVALID_PARAM_VALUE;
  return moment_in(c, base, moment);
}

int32_t db_moment_from_ora_timestamp(const uint8_t in[11], OraTimeBase base, int64_t* moment) {
  if (!in || !moment) return QO_INVALID_POINTER;
  Civil c = civil_of_ora_date(in);
  const uint32_t ns = uint32_t(in[7]) << 24 | uint32_t(in[8]) << 16 | uint32_t(in[9]) << 8 | uint32_t(in[10]);
  if (!valid(c) || c.year < 1 || ns >= 1000000000u) return QO_INVALID_PARAM_VALUE;
  c.ms = ns / 1000000u;
  return moment_in(c, base, moment);
}

}  // namespace vyr::ora
