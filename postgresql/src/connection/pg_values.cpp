#include "connection/pg_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include "vyr/errors.h"

namespace vyr::pg {

void db_swap_int16_array(void* values, size_t n) {
  auto* p = static_cast<uint16_t*>(values);
  for (size_t i = 0; i < n; ++i) p[i] = __builtin_bswap16(p[i]);
}

void db_swap_int32_array(void* values, size_t n) {
  auto* p = static_cast<uint32_t*>(values);
  for (size_t i = 0; i < n; ++i) p[i] = __builtin_bswap32(p[i]);
}

void db_swap_int64_array(void* values, size_t n) {
  auto* p = static_cast<uint64_t*>(values);
  for (size_t i = 0; i < n; ++i) p[i] = __builtin_bswap64(p[i]);
}

int64_t db_int64_from_network(const void* bytes) {
  uint64_t v;
  std::memcpy(&v, bytes, 8);
  return int64_t(__builtin_bswap64(v));
}

void db_swap_record24(unsigned char** rec) {
  unsigned char* p = *rec;
  uint32_t a;
  uint64_t b;
  std::memcpy(&a, p, 4), a = __builtin_bswap32(a), std::memcpy(p, &a, 4);
  std::memcpy(&b, p + 4, 8), b = __builtin_bswap64(b), std::memcpy(p + 4, &b, 8);
  std::memcpy(&b, p + 12, 8), b = __builtin_bswap64(b), std::memcpy(p + 12, &b, 8);
  std::memcpy(&a, p + 20, 4), a = __builtin_bswap32(a), std::memcpy(p + 20, &a, 4);
  *rec = p + 24;
}

int db_numeric_to_double(const int16_t* numeric, double* out) {
  if (!numeric || !out) return QO_INVALID_POINTER;
  int ndigits = numeric[0], weight = numeric[1];
  uint16_t sign = uint16_t(numeric[2]);
  int dscale = numeric[3] & 0x3FFF;
  const int16_t* digits = numeric + 4;
  if (sign != 0x0000 && sign != 0x4000) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return 0;
  }
  auto group = [&](int i) { return (i >= 0 && i < ndigits) ? int(digits[i]) : 0; };
  std::string text;
  if (sign == 0x4000) text += '-';
  if (weight < 0) {
    text += '0';
  } else {
    for (int i = 0; i <= weight; ++i) {
      char buf[8];
      std::snprintf(buf, sizeof buf, i == 0 ? "%d" : "%04d", group(i));
      text += buf;
    }
  }
  if (dscale > 0) {
    text += '.';  // the C locale's decimal point; strtod below uses the C locale form
    std::string frac;
    int groups = (dscale - 1) / 4 + 1;
    for (int g = 0; g < groups; ++g) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%04d", group(weight + 1 + g));
      frac += buf;
    }
    frac.resize(size_t(dscale));
    text += frac;
  }
  // strtod follows LC_NUMERIC; the engine never changes it from "C" after start-up.
  *out = std::strtod(text.c_str(), nullptr);
  return 0;
}

int db_numeric_wire_to_double(const unsigned char* bytes, size_t len, double* out) {
  if (!bytes || len < 8 || !out) return QO_INVALID_POINTER;
  size_t words = len / 2;
  int16_t* tmp = static_cast<int16_t*>(std::malloc(words * sizeof(int16_t)));
  if (!tmp) return QO_OUT_OF_MEMORY;
  std::memcpy(tmp, bytes, words * 2);
  db_swap_int16_array(tmp, words);
  if (size_t(tmp[0]) + 4 > words) tmp[0] = int16_t(words - 4);  // never read past the value
  int rc = db_numeric_to_double(tmp, out);
  std::free(tmp);
  return rc;
}

// PostgreSQL's date2j / j2date.
int32_t db_date_to_julian(int y, int m, int d) {
  if (m > 2) {
    m += 1;
    y += 4800;
  } else {
    m += 13;
    y += 4799;
  }
  int century = y / 100;
  int julian = y * 365 - 32167;
  julian += y / 4 - century + century / 4;
  julian += 7834 * m / 256 + d;
  return julian;
}

void db_julian_to_date(int32_t jd, int* year, int* month, int* day) {
  unsigned int julian = unsigned(jd) + 32044;
  unsigned int quad = julian / 146097;
  unsigned int extra = (julian - quad * 146097) * 4 + 3;
  julian += 60 + quad * 3 + extra / 146097;
  quad = julian / 1461;
  julian -= quad * 1461;
  int y = int(julian * 4 / 1461);
  julian = ((y != 0) ? ((julian + 305) % 365) : ((julian + 306) % 366)) + 123;
  y += int(quad * 4);
  *year = y - 4800;
  quad = julian * 2141 / 65536;
  *day = int(julian - 7834 * quad / 256);
  *month = int((quad + 10) % 12 + 1);
}

static void fill_date(int32_t jd, PgTime* t) {
  int y, m, d;
  db_julian_to_date(jd, &y, &m, &d);
  t->tm_year = y - 1900;
  t->tm_mon = m - 1;
  t->tm_mday = d;
  t->tm_wday = db_julian_weekday(jd);
  t->tm_yday = jd - db_date_to_julian(y, 1, 1);
  t->tm_isdst = -1;
}

// Daylight-saving flag of the local time at a Unix instant (years from 1970 only).
static int fill_dst(PgTime* t, int64_t unix_seconds) {
  if (t->tm_year + 1900 < 1970) return 0;
  time_t tt = time_t(unix_seconds);
  struct tm lt;
  if (!localtime_r(&tt, &lt)) return -1;
  t->tm_isdst = lt.tm_isdst;
  return 0;
}

int db_timestamp_from_float8(double x, PgTime* out, int32_t* msec) {
  if (!out) return QO_INVALID_POINTER;
  double days_d = std::trunc(x / 86400.0);
  if (days_d < -double(kPgEpochJulian) || days_d > 2147483647.0 - kPgEpochJulian) return -1;
  int64_t days = int64_t(days_d);
  double tod = x - double(days) * 86400.0;
  if (tod < 0) {
    tod += 86400.0;
    --days;
  }
  if (days < -int64_t(kPgEpochJulian)) return -1;
  *out = PgTime{};
  fill_date(int32_t(days + kPgEpochJulian), out);
  int64_t whole = int64_t(std::floor(tod));
  out->tm_hour = int32_t(whole / 3600);
  out->tm_min = int32_t((whole / 60) % 60);
  out->tm_sec = int32_t(whole % 60);
  out->msec = int32_t((tod - double(whole)) * 1000.0);
  if (msec) *msec = out->msec;
  if (fill_dst(out, int64_t(std::floor(x)) + kPgEpochUnixSeconds) != 0) return -1;
  return 0;
}

int db_timestamp_from_int8(int64_t us, PgTime* out) {
  if (!out) return QO_INVALID_POINTER;
  const int64_t per_day = 86400000000LL;
  int64_t days = us / per_day;
  int64_t tod = us - days * per_day;
  if (tod < 0) {
    tod += per_day;
    --days;
  }
  int64_t jd = days + kPgEpochJulian;
  if (jd < 0 || jd > 2147483647LL) return -1;
  *out = PgTime{};
  fill_date(int32_t(jd), out);
  out->tm_hour = int32_t(tod / 3600000000LL);
  tod -= int64_t(out->tm_hour) * 3600000000LL;
  out->tm_min = int32_t(tod / 60000000LL);
  tod -= int64_t(out->tm_min) * 60000000LL;
  out->tm_sec = int32_t(tod / 1000000LL);
  tod -= int64_t(out->tm_sec) * 1000000LL;
  out->msec = int32_t(tod / 1000);
  int64_t secs = us / 1000000 - ((us % 1000000) < 0 ? 1 : 0);
  if (fill_dst(out, secs + kPgEpochUnixSeconds) != 0) return -1;
  return 0;
}

static bool in_julian_range(const PgTime* t) {
  int y = t->tm_year + 1900, m = t->tm_mon + 1;
  if (y > 5874897) return false;
  if (y > -4713) return true;
  if (y < -4713) return false;
  return m > 11 || (m == 11 && t->tm_mday >= 24);
}

int db_timestamp_to_float8(const PgTime* t, int32_t msec, double* out) {
  if (!t || !out) return QO_INVALID_POINTER;
  if (!in_julian_range(t)) return -1;
  int64_t jd = db_date_to_julian(t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
  double s = double(jd - kPgEpochJulian) * 86400.0 + t->tm_hour * 3600.0 + t->tm_min * 60.0 +
             t->tm_sec;
  *out = s + msec / 1000.0;
  return 0;
}

int db_timestamp_to_int8(const PgTime* t, int64_t* out) {
  if (!t || !out) return QO_INVALID_POINTER;
  if (!in_julian_range(t)) return -1;
  int64_t jd = db_date_to_julian(t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
  int64_t s = (jd - kPgEpochJulian) * 86400LL + t->tm_hour * 3600LL + t->tm_min * 60LL + t->tm_sec;
  // Dates reach further than 64-bit microsecond timestamps do: refuse what the server
  // would refuse (after 294276-12-31) and anything that would wrap.
  int64_t us;
  if (t->tm_year + 1900 > 294276 || __builtin_mul_overflow(s, int64_t(1000000), &us) ||
      __builtin_add_overflow(us, int64_t(t->msec) * 1000LL, &us))
    return -1;
  *out = us;
  return 0;
}

static void finish_parsed(PgTime* t, int y, int mo, int d) {
  t->tm_year = y - 1900;
  t->tm_mon = mo - 1;
  t->tm_mday = d;
  int32_t jd = db_date_to_julian(y, mo, d);
  t->tm_wday = db_julian_weekday(jd);
  t->tm_yday = jd - db_date_to_julian(y, 1, 1);
  t->tm_isdst = -1;
}

int db_parse_timestamp_text(const char* text, PgTime* out) {
  if (!out) return QO_INVALID_POINTER;
  *out = PgTime{};
  if (!text) return 0;
  int y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0;
  char frac[16] = {};
  std::sscanf(text, "%d-%d-%d %d:%d:%d.%15[0-9]", &y, &mo, &d, &h, &mi, &s, frac);
  finish_parsed(out, y, mo, d);
  out->tm_hour = h, out->tm_min = mi, out->tm_sec = s;
  // At most three fraction digits count, as milliseconds.
  int ms = 0, k = 0;
  for (; k < 3 && frac[k]; ++k) ms = ms * 10 + (frac[k] - '0');
  for (; k < 3 && frac[0]; ++k) ms *= 10;
  out->msec = ms;
  return 0;
}

int db_parse_date_text(const char* text, PgTime* out) {
  int rc = db_parse_timestamp_text(text, out);
  if (rc == 0) out->msec = 0;
  return rc;
}

void db_format_timestamp_text(const PgTime* t, char* buf, size_t cap) {
  std::snprintf(buf, cap, "%d-%d-%d %d:%d:%d.%03d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
                t->tm_hour, t->tm_min, t->tm_sec, t->msec);
}

void db_format_timestamp_text_seconds(const PgTime* t, char* buf, size_t cap) {
  std::snprintf(buf, cap, "%d-%d-%d %d:%d:%d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
                t->tm_hour, t->tm_min, t->tm_sec);
}

void db_copy_timestamp(const PgTime* t, PgTime* out, int32_t msec) {
  db_copy_timestamp_seconds(t, out);
  out->msec = msec;
}

void db_copy_timestamp_seconds(const PgTime* t, PgTime* out) {
  int32_t keep = out->msec;
  *out = *t;
  out->msec = keep;
}

void db_split_seconds(double seconds, int* hours, int* minutes, int* secs, int* msec) {
  int64_t whole = int64_t(std::floor(seconds));
  *hours = int(whole / 3600);
  *minutes = int((whole / 60) % 60);
  *secs = int(whole % 60);
  *msec = int((seconds - double(whole)) * 1000.0);
}

void db_split_microseconds(int64_t usec, int* hours, int* minutes, int* secs, int* msec) {
  *hours = int(usec / 3600000000LL);
  usec -= int64_t(*hours) * 3600000000LL;
  *minutes = int(usec / 60000000LL);
  usec -= int64_t(*minutes) * 60000000LL;
  *secs = int(usec / 1000000LL);
  usec -= int64_t(*secs) * 1000000LL;
  *msec = int(usec / 1000);
}

int64_t db_pgtime_to_epoch(const PgTime& t) { return vyr::common::db_cursor_time_local_seconds(t); }

PgTime db_epoch_to_pgtime(int64_t seconds) {
  std::time_t s = std::time_t(seconds);
  std::tm tm = {};
  localtime_r(&s, &tm);
  PgTime t;
  t.tm_sec = tm.tm_sec;
  t.tm_min = tm.tm_min;
  t.tm_hour = tm.tm_hour;
  t.tm_mday = tm.tm_mday;
  t.tm_mon = tm.tm_mon;
  t.tm_year = tm.tm_year;
  t.tm_wday = tm.tm_wday;
  t.tm_yday = tm.tm_yday;
  return t;
}

}  // namespace vyr::pg
