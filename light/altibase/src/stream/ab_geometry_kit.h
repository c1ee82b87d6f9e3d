// Altibase's geometry values, built and taken apart. A value: type (16 bits), byte order
// (1 little-endian, 0 the other), a flag byte, its total size (32 bits) and its bounding
// rectangle (four doubles), then the body. A point's body is its x and y; a line
// string's a point count and its points; a polygon's a ring count and its rings (each a
// point count and its points); a multi kind's a member count and its members, each a
// whole value. Counts take 8 bytes. Every operation returns 0 or a negative code, after
// which the handle holds the last error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr::altibase::kit {

constexpr uint16_t kPoint = 2001, kLineString = 2003, kPolygon = 2005, kMultiPoint = 2011,
                   kMultiLineString = 2013, kMultiPolygon = 2015, kCollection = 2020, kEmpty = 9990,
                   kEmptyGeometry = 9991;
constexpr size_t kHeader = 40;
constexpr size_t kPointSize = 56;

// The kit's own error codes.
constexpr int32_t kBadByteOrder = -1, kTruncated = -2, kBufferTooSmall = -3, kBadType = -4, kTooFewPoints = -5,
                  kBadIndex = -6, kBadArgument = -7;

struct Handle;

int create_handle(Handle** out);
void free_handle(Handle* kit);
// The last failure's code and message (0 and "" before any).
int last_error(const Handle* kit, int32_t* code, const char** message);

// Checks a fetched value of `length` bytes and brings it into native order in place.
int normalise(Handle* kit, uint8_t* value, int64_t length);
int geometry_type(Handle* kit, const uint8_t* value, uint16_t* type);
// Members of a multi kind (1 for single kinds, 0 for the empty kinds); member i is 1-based.
int member_count(Handle* kit, const uint8_t* value, int32_t* count);
int member(Handle* kit, const uint8_t* value, int32_t i, const uint8_t** out);
int exterior_ring(Handle* kit, const uint8_t* polygon, const uint8_t** ring);
int interior_ring_count(Handle* kit, const uint8_t* polygon, int32_t* count);
int interior_ring(Handle* kit, const uint8_t* polygon, int32_t i, const uint8_t** ring);
// The count and where the x, y doubles lie (read them with memcpy: they need not be
// aligned).
int line_points(Handle* kit, const uint8_t* line, int32_t* count, const uint8_t** xy);
int ring_points(Handle* kit, const uint8_t* ring, int32_t* count, const uint8_t** xy);

// Builders into out (capacity bytes); *size the bytes written. The SRID is accepted and
// not kept: a value carries none.
int create_point(Handle* kit, uint8_t* out, int64_t capacity, const double xy[2], int32_t srid, int64_t* size);
int create_line_string(Handle* kit, uint8_t* out, int64_t capacity, int32_t count, const double* xy, int32_t srid,
                       int64_t* size);
int create_linear_ring(Handle* kit, uint8_t* out, int64_t capacity, int32_t count, const double* xy, int64_t* size);
int create_polygon(Handle* kit, uint8_t* out, int64_t capacity, int32_t ring_count, const uint8_t* const* rings,
                   int32_t srid, int64_t* size);
// A multi kind (kMultiPoint, kMultiLineString, kMultiPolygon) of whole member values.
int create_multi(Handle* kit, uint16_t type, uint8_t* out, int64_t capacity, int32_t count,
                 const uint8_t* const* members, int64_t* size);

}  // namespace vyr::altibase::kit
