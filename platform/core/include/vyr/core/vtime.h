// Time conversions: 64-bit seconds since 1970-01-01 00:00 UTC, broken-down times
// (struct tm), Julian days and OLE automation dates. All are thread-safe.
//
// Two broken-down forms are used:
// - the usual one (tm_year = years since 1900), for MUB_localtime, MUB_gmtime and the
//   OLE conversions;
// - the "vyr date" of the Julian-day conversions, whose tm_year holds the full year
//   (2024, not 124).
// In both tm_mon counts from 0 and milliseconds travel separately (0..999).
// Conversions fill tm_wday and tm_yday; tm_isdst is 0 except from MUB_localtime.
#pragma once

#include <cstdint>
#include <ctime>

#include "vyr/types.h"

// Julian day of 1970-01-01 00:00 UTC (Julian days start at noon).
#define MUB_JULIAN_DAY_1970 2440587.5

extern "C" {

// Broken-down local / UTC time of a moment. 0, QO_INVALID_POINTER, or
// QO_INVALID_PARAM_VALUE when the moment lies outside the calendar's range.
VYR_EXPORT int32_t MUB_localtime(int64_t seconds, struct tm* out);
VYR_EXPORT int32_t MUB_gmtime(int64_t seconds, struct tm* out);

// Astronomical Julian day (whole days and fraction, proleptic Gregorian calendar, no
// time zone) <-> vyr date plus milliseconds. Milliseconds are rounded to the nearest.
VYR_EXPORT int32_t MUB_julian_day_to_vyr_date(double julian_day, struct tm* date,
                                              int32_t* milliseconds);
VYR_EXPORT int32_t MUB_vyr_date_to_julian_day(const struct tm* date, int32_t milliseconds,
                                              double* julian_day);

// OLE automation date: days since 1899-12-30 00:00; the fraction is the time of day
// and keeps its sign away from zero before the epoch (-1.25 = 1899-12-29 06:00).
VYR_EXPORT int32_t MUB_OleDateFromTm(const struct tm* tm, int32_t milliseconds,
                                     double* ole_date);
VYR_EXPORT int32_t MUB_TmFromOleDate(double ole_date, struct tm* tm, int32_t* milliseconds);

// Weekday 0 (Sunday) to 6 and day of the year from 0 (tm_wday / tm_yday meaning) of a
// date given with month 1-12, day 1-31 and the full year; -1 for an invalid date.
VYR_EXPORT int32_t MUB_get_day_of_week(int32_t month, int32_t day, int32_t year);
VYR_EXPORT int32_t MUB_get_day_of_year(int32_t month, int32_t day, int32_t year);

}  // extern "C"
