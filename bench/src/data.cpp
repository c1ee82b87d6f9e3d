// Deterministic rows and the checksum both sides compute over them.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "bench.h"

namespace vyrbench {
namespace {

// SplitMix64: the state moves on by a fixed odd step and the result is a bit mix of it, so rows
// depend on the seed alone and not on a library's generator.
uint64_t next(uint64_t* s) {
  uint64_t z = (*s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A plane value on the 1/100 grid, so that system units hold it exactly.
double grid(uint64_t* s, double lo, double hi) {
  // The draw has a million steps from lo up to just under hi, but the rounding can land on hi
  // itself: between 5 and 995 the highest draw is 994.99901, which becomes 995.
  double v = lo + double(next(s) % 1000000) / 1000000.0 * (hi - lo);
  return std::round(v * kUnitsPerPlane) / kUnitsPerPlane;
}

uint64_t mix(uint64_t h) {
  uint64_t s = h;
  return next(&s);
}

void put_u32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
void put_f64(std::vector<uint8_t>* b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) b->push_back(uint8_t(u >> (8 * i)));
}

}  // namespace

void progress(const char* what, int64_t done, int64_t total) {
  // Ten steps; on a terminal each overwrites the last, in a log only the end shows.
  static const bool tty = isatty(2);
  // With 1,000,000 rows a line comes every 100,000; below ten rows the step is 1, since 0 would
  // divide by zero in the test that follows.
  const int64_t step = total >= 10 ? total / 10 : 1;
  if (done != total && (!tty || done % step != 0)) return;
  std::fprintf(stderr, "%s  %s: %lld / %lld%s", tty ? "\r" : "", what, (long long)done, (long long)total,
               done == total ? "\n" : "");
}

std::vector<Row> generate(int64_t count, bool polygons) {
  std::vector<Row> rows(size_t(count > 0 ? count : 0));
  uint64_t seed = polygons ? 0x706F6C79ull : 0x706F696Eull;
  for (int64_t i = 0; i < count; ++i) {
    Row& r = rows[size_t(i)];
    r.id = i + 1;
    // The margin of 5 keeps a ring inside the plane: its corner is at most 995 and its side at
    // most 3. Separate declarators fix the order of the draws, x before y.
    double x = grid(&seed, kPlaneMin + 5, kPlaneMax - 5), y = grid(&seed, kPlaneMin + 5, kPlaneMax - 5);
    if (!polygons) {
      r.xy = {x, y};
    } else {
      double w = grid(&seed, 0.5, 3), h = grid(&seed, 0.5, 3);
      // Five points, the first repeated to close the ring, as a polygon's EWKB needs.
      r.xy = {x, y, x, y + h, x + w, y + h, x + w, y, x, y};
    }
    progress(polygons ? "generating polygons" : "generating points", i + 1, count);
  }
  return rows;
}

// Needs at least one point. Boxes that only touch count as meeting, so a ring from x 316 to 318 is
// in although most of it lies beyond 316.2.
bool in_box(const Row& r) {
  // The bounding boxes meet (what a box query with the && operator answers).
  double minx = r.xy[0], maxx = r.xy[0], miny = r.xy[1], maxy = r.xy[1];
  for (size_t i = 0; i + 1 < r.xy.size(); i += 2) {
    minx = std::fmin(minx, r.xy[i]), maxx = std::fmax(maxx, r.xy[i]);
    miny = std::fmin(miny, r.xy[i + 1]), maxy = std::fmax(maxy, r.xy[i + 1]);
  }
  return maxx >= kPlaneMin && minx <= kBoxMax && maxy >= kPlaneMin && miny <= kBoxMax;
}

void Checksum::add(int64_t id, const std::vector<double>& xy) {
  ++count;
  ids += uint64_t(id);
  uint64_t h = uint64_t(id) * 0x100000001B3ull;
  // Rounding to whole hundredths hides the last-bit noise of a round trip: 12.34 and
  // 12.340000000000003 both give 1234. Chaining makes the order of coordinates count, while the
  // wrapping sum over rows ignores the order of rows.
  for (double v : xy) h = mix(h ^ uint64_t(std::llround(v * kUnitsPerPlane)));
  shapes += h;
}

std::string Checksum::text() const {
  char b[96];
  std::snprintf(b, sizeof b, "%lld rows, ids %llu, shapes %016llx", (long long)count, (unsigned long long)ids,
                (unsigned long long)shapes);
  return b;
}

Checksum checksum_of(const std::vector<Row>& rows, bool box_only) {
  Checksum c;
  for (const Row& r : rows)
    if (!box_only || in_box(r)) c.add(r.id, r.xy);
  return c;
}

std::vector<uint8_t> ewkb(const Row& r, bool polygon) {
  std::vector<uint8_t> b;
  // Byte order, type, then for a polygon the ring count and the point count: a point takes 21
  // bytes, a generated ring 93.
  b.push_back(1);
  put_u32(&b, polygon ? 3 : 1);
  if (polygon) {
    put_u32(&b, 1);
    put_u32(&b, uint32_t(r.xy.size() / 2));
  }
  for (double v : r.xy) put_f64(&b, v);
  return b;
}

bool from_ewkb(const uint8_t* p, size_t n, std::vector<double>* xy) {
  xy->clear();
  if (n < 5 || p[0] != 1) return false;
  uint32_t type;
  std::memcpy(&type, p + 1, 4);
  size_t at = 5;
  if (type & 0x20000000u) at += 4;  // an SRID
  type &= 0xFFFFu;
  uint32_t points = 1;
  if (type == 3) {
    uint32_t rings;
    // Both counts must lie inside the buffer before they are read.
    if (at + 8 > n) return false;
    std::memcpy(&rings, p + at, 4);
    std::memcpy(&points, p + at + 4, 4);
    if (rings != 1) return false;
    at += 8;
  } else if (type != 1) {
    return false;
  }
  // The point count is checked against the bytes present before the vector grows to it; on failure
  // xy stays empty. Bytes after the last point are ignored.
  if (at + size_t(points) * 16 > n) return false;
  xy->resize(size_t(points) * 2);
  std::memcpy(xy->data(), p + at, size_t(points) * 16);
  return true;
}

}  // namespace vyrbench
