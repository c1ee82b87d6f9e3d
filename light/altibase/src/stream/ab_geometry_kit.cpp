// The geometry kit: values checked against their size before any field is read, so a
// fetched value cannot send a reader outside it.
#include "stream/ab_geometry_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace vyr::altibase::kit {

// Builds, checks and walks geometry values held as flat byte blocks. A fetched value goes first
// through normalise, which hands it to check; the readers then follow its counts and sizes without
// testing them against the value's end, so they need a value that passed or one built here.
// Builders work out the full size and compare it with the capacity before they write. Points and
// rings are built first and then copied into polygons and multi kinds. The handle keeps only the
// last failure, and a later success does not clear it.
struct Handle {
  int32_t code = 0;
  char message[160] = "";
};

namespace {

// Byte offsets in the 40-byte header; the rectangle's four doubles end at 8 + 32 = 40. kCount is a
// width, not an offset: a count takes 8 bytes, of which the first 4 are read.
constexpr size_t kTypeAt = 0, kOrderAt = 2, kFlagAt = 3, kSizeAt = 4, kMbrAt = 8, kCount = 8;
// The outermost value is depth 0, so members may sit at depths 1 to 4. The limit bounds the
// recursion of check on nested collections.
constexpr int kMaxDepth = 4;

// Returns the code it was given, so a caller can record and return in one statement. A null handle
// just loses the message; a long message is cut at 159 characters.
int fail(Handle* kit, int32_t code, const char* what) {
  if (kit) {
    kit->code = code;
    std::snprintf(kit->message, sizeof kit->message, "%s", what);
  }
  return code;
}

// memcpy, because a member or ring starts wherever the one before it ended and need not be
// aligned. The bytes are taken in the host's order, so they must have been swapped already.
uint32_t u32_at(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t u16_at(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void reverse(uint8_t* p, size_t n) { std::reverse(p, p + n); }
void reverse_doubles(uint8_t* p, size_t count) {
  for (size_t i = 0; i < count; ++i) reverse(p + 8 * i, 8);
}

bool is_multi(uint16_t type) {
  return type == kMultiPoint || type == kMultiLineString || type == kMultiPolygon || type == kCollection;
}
// 0 means no fixed kind: check then accepts any member in a kCollection, while create_multi
// refuses to build one.
uint16_t member_kind(uint16_t multi) {
  return multi == kMultiPoint ? kPoint : multi == kMultiLineString ? kLineString : multi == kMultiPolygon ? kPolygon : 0;
}

// A count and its points inside [p, end): the bytes they take, 0 when they do not fit.
size_t points_block(uint8_t* p, const uint8_t* end, bool swap) {
  if (end - p < ptrdiff_t(kCount)) return 0;
  if (swap) reverse(p, 4);
  const uint64_t n = u32_at(p);
  // With 40 bytes left, 32 follow the count, so n = 2 fits and the result is 40, while n = 3 gives
  // 0. An empty block returns 8, so 0 can only mean failure. The test must precede the swap below,
  // which touches n * 16 bytes.
  if (uint64_t(end - p - kCount) / 16 < n) return 0;
  if (swap) reverse_doubles(p + kCount, size_t(n) * 2);
  return kCount + size_t(n) * 16;
}

// Walks a value recursively, swapping each field before it is read and testing each count or size
// before it is followed. `avail` is the room left in the enclosing value, so a member cannot reach
// past its parent. Kinds without a branch here, the empty ones included, pass on their header
// alone.
int check(Handle* kit, uint8_t* v, size_t avail, int depth) {
  if (avail < kHeader) return fail(kit, kTruncated, "value shorter than its header");
  const uint8_t order = v[kOrderAt];
  if (order != 0 && order != 1) return fail(kit, kBadByteOrder, "byte order not valid");
  // Order 1 is used as it stands, which presumes a little-endian host. Each member carries its own
  // order byte, so this is decided anew at every level.
  const bool swap = order == 0;
  if (swap) {
    reverse(v + kTypeAt, 2);
    reverse(v + kSizeAt, 4);
    reverse_doubles(v + kMbrAt, 4);
  }
  // Marks the value as native, so that a second pass over a converted value swaps nothing.
  v[kOrderAt] = 1;
  const uint32_t size = u32_at(v + kSizeAt);
  // From here the value's own size, not avail, bounds the body. The lower limit also makes every
  // member at least 40 bytes long, so the loop below moves forward.
  if (size < kHeader || size > avail) return fail(kit, kTruncated, "value size outside the value");
  const uint16_t type = u16_at(v + kTypeAt);
  uint8_t* body = v + kHeader;
  const uint8_t* end = v + size;
  if (type == kPoint) {
    if (size < kPointSize) return fail(kit, kTruncated, "point shorter than 56 bytes");
    if (swap) reverse_doubles(body, 2);
  } else if (type == kLineString) {
    if (!points_block(body, end, swap)) return fail(kit, kTruncated, "line string outside its value");
  } else if (type == kPolygon || is_multi(type)) {
    if (end - body < ptrdiff_t(kCount)) return fail(kit, kTruncated, "count outside the value");
    if (swap) reverse(body, 4);
    const uint32_t n = u32_at(body);
    uint8_t* at = body + kCount;
    for (uint32_t i = 0; i < n; ++i) {
      if (type == kPolygon) {
        const size_t bytes = points_block(at, end, swap);
        if (!bytes) return fail(kit, kTruncated, "ring outside its polygon");
        at += bytes;
        continue;
      }
      if (depth >= kMaxDepth) return fail(kit, kBadType, "members nested too deep");
      if (int rc = check(kit, at, size_t(end - at), depth + 1)) return rc;
      const uint16_t kind = member_kind(type);
      // The member's type and size are read only after check has brought them into native order;
      // an unswapped size would send `at` astray.
      if (kind && u16_at(at) != kind) return fail(kit, kBadType, "member of another kind");
      at += u32_at(at + kSizeAt);
    }
  }
  return 0;
}

void write_header(uint8_t* out, uint16_t type, size_t size, const double mbr[4]) {
  std::memcpy(out + kTypeAt, &type, 2);
  out[kOrderAt] = 1;
  out[kFlagAt] = 1;
  const uint32_t s = uint32_t(size);
  std::memcpy(out + kSizeAt, &s, 4);
  std::memcpy(out + kMbrAt, mbr, 32);
}

void widen(double mbr[4], double x, double y) {
  mbr[0] = std::min(mbr[0], x), mbr[1] = std::min(mbr[1], y);
  mbr[2] = std::max(mbr[2], x), mbr[3] = std::max(mbr[3], y);
}

// An inverted rectangle, so the first point replaces all four bounds: after (3, 7) it is 3, 7, 3,
// 7.
void empty_mbr(double mbr[4]) {
  mbr[0] = mbr[1] = 9.999e35;
  mbr[2] = mbr[3] = -9.999e35;
}

// Clears all 8 bytes first, so the unused 4 carry nothing left over in the buffer.
void put_count(uint8_t* at, uint32_t n) {
  std::memset(at, 0, kCount);
  std::memcpy(at, &n, 4);
}

void widen_by_points(double mbr[4], const uint8_t* block) {
  const uint32_t n = u32_at(block);
  for (uint32_t i = 0; i < n; ++i) {
    double xy[2];
    std::memcpy(xy, block + kCount + 16 * size_t(i), 16);
    widen(mbr, xy[0], xy[1]);
  }
}

size_t block_size(const uint8_t* block) { return kCount + size_t(u32_at(block)) * 16; }
size_t value_size(const uint8_t* value) { return u32_at(value + kSizeAt); }

// Two opposite corners of the member's stored rectangle are enough; its points need not be
// visited.
void widen_by_value(double mbr[4], const uint8_t* value) {
  double m[4];
  std::memcpy(m, value + kMbrAt, 32);
  widen(mbr, m[0], m[1]);
  widen(mbr, m[2], m[3]);
}

// A value of `type` whose body is `count` objects one after the other (rings of a
// polygon, whole values of a multi kind).
int assemble(Handle* kit, uint8_t* out, int64_t capacity, uint16_t type, int32_t count, const uint8_t* const* objects,
             size_t (*size_of)(const uint8_t*), void (*widen_by)(double[4], const uint8_t*), int64_t* size) {
  // A polygon of one 5-point ring takes 40 + 8 + (8 + 80) = 136 bytes.
  size_t bytes = kHeader + kCount;
  for (int32_t i = 0; i < count; ++i) bytes += size_of(objects[i]);
  if (capacity < 0 || size_t(capacity) < bytes) return fail(kit, kBufferTooSmall, "output buffer too small");
  double mbr[4];
  empty_mbr(mbr);
  put_count(out + kHeader, uint32_t(count));
  uint8_t* at = out + kHeader + kCount;
  for (int32_t i = 0; i < count; ++i) {
    // The size is taken before the move and the rectangle from the copy, because memmove allows an
    // object to overlap its own destination and the source may then be overwritten.
    const size_t b = size_of(objects[i]);
    std::memmove(at, objects[i], b);
    widen_by(mbr, at);
    at += b;
  }
  write_header(out, type, bytes, mbr);
  *size = int64_t(bytes);
  return 0;
}

int points_into(Handle* kit, uint8_t* out, int64_t capacity, uint16_t type, int32_t count, const double* xy,
                int32_t min_count, int64_t* size) {
  if (!out || !size || (count && !xy)) return fail(kit, kBadArgument, "missing argument");
  // Both callers pass a minimum of 2, so this also stops negative counts before they are cast to
  // size_t.
  if (count < min_count) return fail(kit, kTooFewPoints, "too few points");
  // Type 0 asks for a bare ring, with no header or rectangle. Three points take 40 + 8 + 48 = 96
  // bytes as a line string and 56 as a ring.
  const size_t header = type ? kHeader : 0;
  const size_t bytes = header + kCount + size_t(count) * 16;
  if (capacity < 0 || size_t(capacity) < bytes) return fail(kit, kBufferTooSmall, "output buffer too small");
  put_count(out + header, uint32_t(count));
  std::memcpy(out + header + kCount, xy, size_t(count) * 16);
  if (type) {
    double mbr[4];
    empty_mbr(mbr);
    widen_by_points(mbr, out + header);
    write_header(out, type, bytes, mbr);
  }
  *size = int64_t(bytes);
  return 0;
}

}  // namespace

int create_handle(Handle** out) {
  if (!out) return kBadArgument;
  *out = new (std::nothrow) Handle;
  return *out ? 0 : kBadArgument;
}

void free_handle(Handle* kit) { delete kit; }

int last_error(const Handle* kit, int32_t* code, const char** message) {
  if (!kit || !code || !message) return kBadArgument;
  *code = kit->code;
  *message = kit->message;
  return 0;
}

// The buffer must be writable. Bytes after the value's own size are allowed and left alone.
int normalise(Handle* kit, uint8_t* value, int64_t length) {
  if (!value || length < 0) return fail(kit, kBadArgument, "missing value");
  return check(kit, value, size_t(length), 0);
}

int geometry_type(Handle* kit, const uint8_t* value, uint16_t* type) {
  if (!value || !type) return fail(kit, kBadArgument, "missing argument");
  *type = u16_at(value + kTypeAt);
  return 0;
}

int member_count(Handle* kit, const uint8_t* value, int32_t* count) {
  if (!value || !count) return fail(kit, kBadArgument, "missing argument");
  const uint16_t type = u16_at(value);
  *count = is_multi(type) ? int32_t(u32_at(value + kHeader)) : (type == kEmpty || type == kEmptyGeometry) ? 0 : 1;
  return 0;
}

int member(Handle* kit, const uint8_t* value, int32_t i, const uint8_t** out) {
  if (!value || !out) return fail(kit, kBadArgument, "missing argument");
  int32_t n = 0;
  member_count(kit, value, &n);
  if (i < 1 || i > n) return fail(kit, kBadIndex, "member index out of range");
  // A single kind is its own member 1, so callers can loop over single and multi kinds alike.
  if (!is_multi(u16_at(value))) {
    *out = value;
    return 0;
  }
  // Members have no index, so reaching member i means hopping over the sizes of the i - 1 before
  // it.
  const uint8_t* at = value + kHeader + kCount;
  for (int32_t k = 1; k < i; ++k) at += u32_at(at + kSizeAt);
  *out = at;
  return 0;
}

int interior_ring_count(Handle* kit, const uint8_t* polygon, int32_t* count) {
  if (!polygon || !count) return fail(kit, kBadArgument, "missing argument");
  if (u16_at(polygon) != kPolygon) return fail(kit, kBadType, "not a polygon");
  const uint32_t rings = u32_at(polygon + kHeader);
  *count = rings ? int32_t(rings - 1) : 0;
  return 0;
}

// Ring 0 is the exterior one and the interior rings run from 1 to interior_ring_count. The result
// points into the polygon, so it lives no longer than the polygon's buffer.
int interior_ring(Handle* kit, const uint8_t* polygon, int32_t i, const uint8_t** ring) {
  if (!polygon || !ring) return fail(kit, kBadArgument, "missing argument");
  if (u16_at(polygon) != kPolygon) return fail(kit, kBadType, "not a polygon");
  if (i < 0 || uint32_t(i) >= u32_at(polygon + kHeader)) return fail(kit, kBadIndex, "ring index out of range");
  const uint8_t* at = polygon + kHeader + kCount;
  for (int32_t k = 0; k < i; ++k) at += block_size(at);
  *ring = at;
  return 0;
}

// A polygon with no rings gives kBadIndex.
int exterior_ring(Handle* kit, const uint8_t* polygon, const uint8_t** ring) {
  return interior_ring(kit, polygon, 0, ring);
}

// A line string's body is laid out like a ring, so skipping the header is all that is needed.
int line_points(Handle* kit, const uint8_t* line, int32_t* count, const uint8_t** xy) {
  if (!line || u16_at(line) != kLineString) return fail(kit, kBadType, "not a line string");
  return ring_points(kit, line + kHeader, count, xy);
}

int ring_points(Handle* kit, const uint8_t* ring, int32_t* count, const uint8_t** xy) {
  if (!ring || !count || !xy) return fail(kit, kBadArgument, "missing argument");
  *count = int32_t(u32_at(ring));
  *xy = ring + kCount;
  return 0;
}

int create_point(Handle* kit, uint8_t* out, int64_t capacity, const double xy[2], int32_t /*srid*/, int64_t* size) {
  if (!out || !xy || !size) return fail(kit, kBadArgument, "missing argument");
  if (capacity < int64_t(kPointSize)) return fail(kit, kBufferTooSmall, "output buffer too small");
  const double mbr[4] = {xy[0], xy[1], xy[0], xy[1]};
  write_header(out, kPoint, kPointSize, mbr);
  std::memcpy(out + kHeader, xy, 16);
  *size = int64_t(kPointSize);
  return 0;
}

int create_line_string(Handle* kit, uint8_t* out, int64_t capacity, int32_t count, const double* xy,
                       int32_t /*srid*/, int64_t* size) {
  return points_into(kit, out, capacity, kLineString, count, xy, 2, size);
}

int create_linear_ring(Handle* kit, uint8_t* out, int64_t capacity, int32_t count, const double* xy, int64_t* size) {
  return points_into(kit, out, capacity, 0, count, xy, 2, size);
}

int create_polygon(Handle* kit, uint8_t* out, int64_t capacity, int32_t ring_count, const uint8_t* const* rings,
                   int32_t /*srid*/, int64_t* size) {
  if (!out || !size || ring_count < 1 || !rings) return fail(kit, kBadArgument, "a polygon needs rings");
  return assemble(kit, out, capacity, kPolygon, ring_count, rings, block_size, widen_by_points, size);
}

int create_multi(Handle* kit, uint16_t type, uint8_t* out, int64_t capacity, int32_t count,
                 const uint8_t* const* members, int64_t* size) {
  const uint16_t kind = member_kind(type);
  if (!out || !size || !kind || count < 1 || !members) return fail(kit, kBadArgument, "a multi kind needs members");
  // Every member is checked before anything is written. Two points then give 40 + 8 + 2 * 56 = 160
  // bytes.
  for (int32_t i = 0; i < count; ++i)
    if (u16_at(members[i]) != kind) return fail(kit, kBadType, "member of another kind");
  return assemble(kit, out, capacity, type, count, members, value_size, widen_by_value, size);
}

}  // namespace vyr::altibase::kit
