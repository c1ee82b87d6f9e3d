// Binary value codecs of the PostgreSQL back-end: byte order, NUMERIC, timestamps
// (floating seconds, integer microseconds, text) and day numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/common/cursor.h"

namespace vyr::pg {

// Broken-down time with milliseconds: the C library's fields, then milliseconds; the
// cursor face's record, so values pass between the two as they are.
using PgTime = vyr::common::CursorTime;

constexpr int32_t kPgEpochJulian = 2451545;         // 2000-01-01
constexpr int64_t kPgEpochUnixSeconds = 946684800;  // 2000-01-01 - 1970-01-01

void db_swap_int16_array(void* values, size_t n);
void db_swap_int32_array(void* values, size_t n);
void db_swap_int64_array(void* values, size_t n);
// Reads 8 bytes in network order.
int64_t db_int64_from_network(const void* bytes);
// Swaps int32, two 64-bit values, int32 at *rec and advances the pointer by 24 bytes.
void db_swap_record24(unsigned char** rec);

// NUMERIC in binary form with its header and digits already in host order:
// ndigits, weight, sign, dscale, then the base-10000 digits.
int db_numeric_to_double(const int16_t* numeric, double* out);
// Same from the raw network-order value of a binary NUMERIC column.
int db_numeric_wire_to_double(const unsigned char* bytes, size_t len, double* out);

int32_t db_date_to_julian(int year, int month, int day);
void db_julian_to_date(int32_t jd, int* year, int* month, int* day);
inline int db_julian_weekday(int32_t j) { return int((j + 1) % 7); }

int db_timestamp_from_float8(double seconds, PgTime* out, int32_t* msec);
int db_timestamp_from_int8(int64_t usec, PgTime* out);
int db_timestamp_to_float8(const PgTime* t, int32_t msec, double* out);
int db_timestamp_to_int8(const PgTime* t, int64_t* out);

int db_parse_timestamp_text(const char* text, PgTime* out);
int db_parse_date_text(const char* text, PgTime* out);
// Seconds since 1970 of a broken-down local time, and back.
int64_t db_pgtime_to_epoch(const PgTime& t);
PgTime db_epoch_to_pgtime(int64_t seconds);
void db_format_timestamp_text(const PgTime* t, char* buf, size_t cap);
void db_format_timestamp_text_seconds(const PgTime* t, char* buf, size_t cap);
void db_copy_timestamp(const PgTime* t, PgTime* out, int32_t msec);
void db_copy_timestamp_seconds(const PgTime* t, PgTime* out);
void db_split_seconds(double seconds, int* hours, int* minutes, int* secs, int* msec);
void db_split_microseconds(int64_t usec, int* hours, int* minutes, int* secs, int* msec);

}  // namespace vyr::pg
