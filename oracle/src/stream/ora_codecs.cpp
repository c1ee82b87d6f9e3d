#include "stream/ora_codecs.h"

#include <cstring>

#include "vyr/core/vtime.h"

namespace vyr::ora {

namespace {

constexpr uint8_t kZeroExponent = 128;
constexpr uint8_t kNegativeEnd = 102;
constexpr int kMaxPairs = 10;  // base-100 digits of the widest 64-bit magnitude

bool valid_date(int year, int month, int day, int hour, int minute, int second) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         MUB_get_day_of_week(month, day, year) >= 0 && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
         second >= 0 && second <= 59;
}

}  // namespace

int db_int64_to_oracle_number(int64_t value, uint8_t out[kOraNumberBytes]) {
  std::memset(out, 0, kOraNumberBytes);
  if (value == 0) {
    out[0] = 1;
    out[1] = kZeroExponent;
    return 1;
  }
  const bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  uint8_t pairs[kMaxPairs];
  int n = 0;
  for (; magnitude; magnitude /= 100) pairs[n++] = uint8_t(magnitude % 100);  // least significant first
  // n pairs before the point: the exponent counts them, trailing zero pairs are not kept.
  out[1] = negative ? uint8_t(63 - n) : uint8_t(192 + n);
  int first_kept = 0;
  while (pairs[first_kept] == 0) ++first_kept;
  int at = 2;
  for (int k = n - 1; k >= first_kept; --k) out[at++] = negative ? uint8_t(101 - pairs[k]) : uint8_t(pairs[k] + 1);
  if (negative) out[at++] = kNegativeEnd;
  out[0] = uint8_t(at - 1);
  return 1;
}

int db_oracle_number_to_int64(const uint8_t* bytes, int64_t* value) {
  *value = 0;
  if (!bytes || bytes[0] < 1 || bytes[0] >= kOraNumberBytes) return 0;
  const int length = bytes[0];
  const uint8_t exponent = bytes[1];
  if (exponent == kZeroExponent) return length == 1 ? 1 : 0;
  const bool negative = exponent < kZeroExponent;
  const int power = negative ? 62 - int(exponent) : int(exponent) - 193;
  int digits = length - 1;
  if (negative && digits > 0 && bytes[1 + digits] == kNegativeEnd) --digits;
  if (digits < 1) return 0;
  if (power < 0) return 1;  // below 1 in magnitude
  if (power >= kMaxPairs) return 0;
  // The magnitude of the integer part; digits after the point are left out.
  unsigned __int128 magnitude = 0;
  for (int i = 0; i <= power; ++i) {
    int digit = 0;
    if (i < digits) {
      const uint8_t b = bytes[2 + i];
      digit = negative ? 101 - int(b) : int(b) - 1;
      if (digit < 0 || digit > 99) return 0;
    }
    magnitude = magnitude * 100 + unsigned(digit);
  }
  const unsigned __int128 limit = negative ? (unsigned __int128)1 << 63 : ((unsigned __int128)1 << 63) - 1;
  if (magnitude > limit) return 0;
  *value = negative ? int64_t(uint64_t(0) - uint64_t(magnitude)) : int64_t(uint64_t(magnitude));
  return 1;
}

int db_ora_date_to_tm(const uint8_t date[kOraDateBytes], struct tm* out) {
  std::memset(out, 0, sizeof *out);
  const int year = (int(date[0]) - 100) * 100 + (int(date[1]) - 100);
  const int month = date[2], day = date[3], hour = date[4] - 1, minute = date[5] - 1, second = date[6] - 1;
  if (date[0] < 100 || date[1] < 100 || date[1] > 199 || !valid_date(year, month, day, hour, minute, second)) return 0;
  out->tm_year = year - 1900;
  out->tm_mon = month - 1;
  out->tm_mday = day;
  out->tm_hour = hour;
  out->tm_min = minute;
  out->tm_sec = second;
  out->tm_wday = MUB_get_day_of_week(month, day, year);
  out->tm_yday = MUB_get_day_of_year(month, day, year);
  out->tm_isdst = -1;
  return 1;
}

int db_tm_to_ora_date(const struct tm* in, uint8_t date[kOraDateBytes]) {
  std::memset(date, 0, kOraDateBytes);
  const int year = in->tm_year + 1900;
  if (!valid_date(year, in->tm_mon + 1, in->tm_mday, in->tm_hour, in->tm_min, in->tm_sec)) return 0;
  date[0] = uint8_t(year / 100 + 100);
  date[1] = uint8_t(year % 100 + 100);
  date[2] = uint8_t(in->tm_mon + 1);
  date[3] = uint8_t(in->tm_mday);
  date[4] = uint8_t(in->tm_hour + 1);
  date[5] = uint8_t(in->tm_min + 1);
  date[6] = uint8_t(in->tm_sec + 1);
  return 1;
}

int db_ole_date_to_ora_timestamp(double ole_date, uint8_t timestamp[kOraTimestampBytes]) {
  std::memset(timestamp, 0, kOraTimestampBytes);
  struct tm tm {};
  int32_t milliseconds = 0;
  if (MUB_TmFromOleDate(ole_date, &tm, &milliseconds) != 0) return 0;
  if (!db_tm_to_ora_date(&tm, timestamp)) return 0;
  const uint32_t nanoseconds = uint32_t(milliseconds) * 1000000u;
  for (int k = 0; k < 4; ++k) timestamp[7 + k] = uint8_t(nanoseconds >> (24 - 8 * k));
  return 1;
}

}  // namespace vyr::ora
