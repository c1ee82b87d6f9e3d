// Moments: 64-bit milliseconds since 1970 UTC in memory, converted here, and only here,
// to the five forms the tables and callers use: the Julian day and the OLE date
// (doubles, no time zone: read as UTC), seconds since 1970, Oracle's 7-byte DATE and its
// 11-byte TIMESTAMP (the DATE bytes, then the nanoseconds big-endian). A DATE or
// TIMESTAMP is written in the base its table's readers expect: UTC, or local time.
#pragma once

#include <cstdint>

namespace vyr::ora {

enum class OraTimeBase { kUtc, kLocal };

int32_t db_moment_from_julian_day(double julian_day, int64_t* moment);
int32_t db_moment_to_julian_day(int64_t moment, double* julian_day);
int32_t db_moment_from_ole_date(double ole_date, int64_t* moment);
int32_t db_moment_to_ole_date(int64_t moment, double* ole_date);
// 0, or -66 for a moment outside the years 1 to 9999.
int32_t db_moment_to_ora_date(int64_t moment, OraTimeBase base, uint8_t out[7]);
int32_t db_moment_to_ora_timestamp(int64_t moment, OraTimeBase base, uint8_t out[11]);
// -66 for bytes that are no date.
int32_t db_moment_from_ora_date(const uint8_t in[7], OraTimeBase base, int64_t* moment);
int32_t db_moment_from_ora_timestamp(const uint8_t in[11], OraTimeBase base, int64_t* moment);

}  // namespace vyr::ora
