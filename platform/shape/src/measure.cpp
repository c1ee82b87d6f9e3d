// Area and length of a shape. The sums are GEOS's own, term by term and in its order
// (the shoelace sum of each ring taken from its first x, rings and parts added as they
// come), on the same exact doubles of the system values, so the figures are the ones
// its geometries gave, without building them.
#include <cmath>
#include <cstdint>
#include <vector>

#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"
#include "internal.h"

using namespace vyr::kx;

namespace {

double x_of(const COMPRESSED_FEATURE* s, int32_t i) { return static_cast<double>(s->pts[2 * i]); }
double y_of(const COMPRESSED_FEATURE* s, int32_t i) { return static_cast<double>(s->pts[2 * i + 1]); }

// The signed shoelace sum of points [from, to), halved.
double ring_signed_area(const COMPRESSED_FEATURE* s, int32_t from, int32_t to) {
  const int32_t n = to - from;
  if (n < 3) return 0.0;
  const double x0 = x_of(s, from);
  double p0y = 0, p1x = x_of(s, from), p1y = y_of(s, from);
  double p2x = x_of(s, from + 1) - x0, p2y = y_of(s, from + 1);
  double sum = 0.0;
  for (int32_t i = 1; i < n - 1; ++i) {
    p0y = p1y;
    p1x = p2x;
    p1y = p2y;
    p2x = x_of(s, from + i + 1) - x0;
    p2y = y_of(s, from + i + 1);
    sum += p1x * (p0y - p2y);
  }
  return sum / 2.0;
}

double path_length(const COMPRESSED_FEATURE* s, int32_t from, int32_t to) {
  if (to - from <= 1) return 0.0;
  double len = 0.0, x0 = x_of(s, from), y0 = y_of(s, from);
  for (int32_t i = from + 1; i < to; ++i) {
    const double x1 = x_of(s, i), y1 = y_of(s, i);
    const double dx = x1 - x0, dy = y1 - y0;
    len += std::sqrt(dx * dx + dy * dy);
    x0 = x1;
    y0 = y1;
  }
  return len;
}

// The shape's structure as a geometry would take it: ranges in order, every ring of an
// area closed. False where no geometry could be made of it.
bool well_formed(const COMPRESSED_FEATURE* s) {
  if (!s->pts || !s->part_offsets || !s->subpart_offsets) return false;
  std::vector<int32_t> parts(s->part_offsets, s->part_offsets + s->numparts + 1);
  std::vector<int32_t> subs(s->subpart_offsets, s->subpart_offsets + s->numsubparts + 1);
  if (check_structure(s->entity, s->numofpts, parts, subs)) return false;
  if (base_kind(s->entity) != KX_SHAPE_AREA) return true;
  for (int32_t r = 0; r < s->numsubparts; ++r) {
    const int32_t a = subs[size_t(r)], b = subs[size_t(r) + 1] - 1;
    if (s->pts[2 * a] != s->pts[2 * b] || s->pts[2 * a + 1] != s->pts[2 * b + 1]) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int32_t KxShapeGetArea(const COMPRESSED_FEATURE* shape, int32_t, double* area) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape || !area) return KX_NULL_ARGUMENT;
    *area = 0;
    if (base_kind(shape->entity) != KX_SHAPE_AREA || shape->numofpts == 0) return KX_SUCCESS;
    if (!KxsCoordRefIsActive(shape->coordref)) return KX_COORDREF_INACTIVE;
    ActiveView view(shape);
    if (view.rc()) return KX_CORRUPT;
    const COMPRESSED_FEATURE* s = view.shape();
    double a = 0.0;
    if (base_kind(s->entity) == KX_SHAPE_AREA && s->numofpts > 0) {
      if (!well_formed(s)) return KX_CORRUPT;
      for (int32_t p = 0; p < s->numparts; ++p) {
        double part = 0.0;
        for (int32_t r = s->part_offsets[p]; r < s->part_offsets[p + 1]; ++r) {
          const double ring = std::fabs(ring_signed_area(s, s->subpart_offsets[r], s->subpart_offsets[r + 1]));
          part = r == s->part_offsets[p] ? part + ring : part - ring;
        }
        a += part;
      }
    }
    const double u = shape->coordref->xyunits;
    *area = a / (u * u);
    return KX_SUCCESS;
  });
}

int32_t KxShapeGetLength(const COMPRESSED_FEATURE* shape, int32_t, double* len) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape || !len) return KX_NULL_ARGUMENT;
    *len = 0;
    const int32_t base = base_kind(shape->entity);
    if (base == KX_SHAPE_NIL || base == KX_SHAPE_POINT || shape->numofpts == 0) return KX_SUCCESS;
    if (!KxsCoordRefIsActive(shape->coordref)) return KX_COORDREF_INACTIVE;
    ActiveView view(shape);
    if (view.rc()) return KX_CORRUPT;
    const COMPRESSED_FEATURE* s = view.shape();
    const int32_t kind = base_kind(s->entity);
    double l = 0.0;
    if (kind != KX_SHAPE_NIL && s->numofpts > 0) {
      if (!well_formed(s)) return KX_CORRUPT;
      if (kind == KX_SHAPE_AREA) {
        for (int32_t p = 0; p < s->numparts; ++p) {
          double part = 0.0;
          for (int32_t r = s->part_offsets[p]; r < s->part_offsets[p + 1]; ++r)
            part += path_length(s, s->subpart_offsets[r], s->subpart_offsets[r + 1]);
          l += part;
        }
      } else if (kind != KX_SHAPE_POINT) {
        for (int32_t p = 0; p < s->numparts; ++p)
          l += path_length(s, s->subpart_offsets[p], s->subpart_offsets[p + 1]);
      }
    }
    *len = l / shape->coordref->xyunits;
    return KX_SUCCESS;
  });
}

}  // extern "C"
