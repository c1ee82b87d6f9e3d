/*
 * Converts between calendar fields and Oracle's DATE and TIMESTAMP bytes, with one calendar check
 * for both directions. Each converter clears its output first and fills it only after the check,
 * so a return of 0 leaves zeros. The OLE conversion goes through struct tm and the DATE encoder,
 * then appends the fraction of a second.
 */
#include "stream/ora_codecs.h"

#include <cstring>

#include "vyr/core/vtime.h"

namespace vyr::ora {

namespace {

// The day has no upper bound of its own here; a negative day of the week is what rejects it.
bool valid_date(int year, int month, int day, int hour, int minute, int second) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         MUB_get_day_of_week(month, day, year) >= 0 && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
         second >= 0 && second <= 59;
}

}  // namespace

int db_ora_date_to_tm(const uint8_t date[kOraDateBytes], struct tm* out) {
  std::memset(out, 0, sizeof *out);
  // Century and year are stored plus 100, hour, minute and second plus 1: 120, 124, 3, 15, 14, 6,
  // 10 is 2024-03-15 13:05:09.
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

void db_ora_open_end_date(uint8_t date[kOraDateBytes]) {
  const uint8_t end[kOraDateBytes] = {199, 199, 12, 31, 24, 60, 60};
  std::memcpy(date, end, kOraDateBytes);
}

int db_ole_date_to_ora_timestamp(double ole_date, uint8_t timestamp[kOraTimestampBytes]) {
  std::memset(timestamp, 0, kOraTimestampBytes);
  struct tm tm {};
  int32_t milliseconds = 0;
  if (MUB_TmFromOleDate(ole_date, &tm, &milliseconds) != 0) return 0;
  if (!db_tm_to_ora_date(&tm, timestamp)) return 0;
  const uint32_t nanoseconds = uint32_t(milliseconds) * 1000000u;
  // 250 ms is 250000000 ns, written as 14, 230, 178, 128.
  for (int k = 0; k < 4; ++k) timestamp[7 + k] = uint8_t(nanoseconds >> (24 - 8 * k));
  return 1;
}

}  // namespace vyr::ora
