// The binary shape form exchanged with the SDO_GEOMETRY converter: the published shape
// record layout (type word, box, part table, points, height and measure sections).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "internal.h"
#include "vyr/shape/shape.h"
#include "codec.h"

using namespace vyr::kx;

namespace {

// Converts shapes to and from a binary record: a type word, then either a bare point or a box,
// counts, part starts and coordinate sections. On the way in, install_binary has read_binary fill
// a geometry tree, turns that into a plane form and then into the shape; area rings travel beside
// the tree because they still have to be grouped into polygons. On the way out, write_binary runs
// twice over the same shape, first with a null output that only counts bytes and then into the
// caller's buffer, so both passes must emit the same fields.
constexpr uint32_t kFlagZ = 0x80000000u, kFlagM = 0x40000000u, kFlagCurves = 0x20000000u,
                   kFlagIds = 0x10000000u;

enum class Family { Nil, Point, MultiPoint, Line, Area, Patch, Unknown };

struct TypeInfo {
  Family family = Family::Unknown;
  bool z = false, m = false, ids = false, curves = false;
};

// Bases below 50 carry z and m in the number itself, while 50 to 54 take them from the high bits:
// 0x80000032 is base 50 with kFlagZ, so a line with z. On other bases a bit above the low byte
// makes the type Unknown, so 0x80000003 is refused.
TypeInfo decode_type(uint32_t word) {
  TypeInfo t;
  const uint32_t base = word & 0xffu;
  switch (base) {
    case 0: t.family = Family::Nil; break;
    case 1: t.family = Family::Point; break;
    case 9: t.family = Family::Point; t.z = true; break;
    case 11: t.family = Family::Point; t.z = t.m = true; break;
    case 21: t.family = Family::Point; t.m = true; break;
    case 8: t.family = Family::MultiPoint; break;
    case 20: t.family = Family::MultiPoint; t.z = true; break;
    case 18: t.family = Family::MultiPoint; t.z = t.m = true; break;
    case 28: t.family = Family::MultiPoint; t.m = true; break;
    case 3: t.family = Family::Line; break;
    case 10: t.family = Family::Line; t.z = true; break;
    case 13: t.family = Family::Line; t.z = t.m = true; break;
    case 23: t.family = Family::Line; t.m = true; break;
    case 5: t.family = Family::Area; break;
    case 19: t.family = Family::Area; t.z = true; break;
    case 15: t.family = Family::Area; t.z = t.m = true; break;
    case 25: t.family = Family::Area; t.m = true; break;
    case 31: case 32: case 54: t.family = Family::Patch; break;
    case 50: t.family = Family::Line; break;
    case 51: t.family = Family::Area; break;
    case 52: t.family = Family::Point; break;
    case 53: t.family = Family::MultiPoint; break;
    default: break;
  }
  if (base >= 50 && base <= 54) {
    t.z = (word & kFlagZ) != 0;
    t.m = (word & kFlagM) != 0;
    t.curves = (word & kFlagCurves) != 0;
    t.ids = (word & kFlagIds) != 0;
  } else if (word & ~0xffu) {
    t.family = Family::Unknown;
  }
  return t;
}

// Cursor over the input. The getters receive the address of p, so reads follow one another and
// must be made in record order.
struct In {
  const uint8_t* p;
  const uint8_t* end;
  int32_t order;
  int32_t i32(int32_t* v) { return KxGetInteger(&p, end, order, 1, v); }
  int32_t f64(double* v) { return KxGetDouble(&p, end, order, 1, v); }
  int32_t skip(size_t n) {
    // Compares with the bytes left instead of forming p + n, which for a large n would point
    // outside the buffer.
    if (static_cast<size_t>(end - p) < n) return KX_TRUNCATED;
    p += n;
    return KX_SUCCESS;
  }
  size_t left() const { return static_cast<size_t>(end - p); }
};

// Signed area by the shoelace formula with the form's sign: clockwise is positive.
double ring_area(const std::vector<Coord>& r) {
  double a = 0;
  // The closing edge is not added, so the ring must repeat its first point at the end. For (0,0)
  // (0,1) (1,1) (1,0) (0,0) the terms sum to -2 and the result is 1, a clockwise ring.
  for (size_t i = 0; i + 1 < r.size(); ++i) a += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
  return -a / 2;
}

// Areas leave t->parts empty and hand their rings to rings_out; the other families fill t->parts.
// Success with both empty stands for a nil shape. A failure can leave t half set, so use it only
// after KX_SUCCESS.
int32_t read_binary(const uint8_t* bytes, int32_t length, int32_t order, GeomTree* t,
                    std::vector<std::vector<Coord>>* rings_out) {
  if (!bytes || length < 4) return KX_TRUNCATED;
  In in{bytes, bytes + length, order};
  int32_t word = 0, rc;
  if ((rc = in.i32(&word))) return rc;
  TypeInfo ti = decode_type(static_cast<uint32_t>(word));
  if (ti.family == Family::Unknown || ti.family == Family::Patch) return KX_INVALID_SHAPE_TYPE;
  if (ti.curves) return KX_UNSUPPORTED;
  t->z = ti.z;
  t->m = ti.m;
  if (ti.family == Family::Nil) return KX_SUCCESS;
  if (ti.family == Family::Point) {
    // Ordinates the type does not carry stay 0.
    Coord c{0, 0, 0, 0};
    if ((rc = in.f64(&c.x)) || (rc = in.f64(&c.y)) || (ti.z && (rc = in.f64(&c.z))) ||
        (ti.m && (rc = in.f64(&c.m))) || (ti.ids && (rc = in.skip(4))))
      return rc;
    t->base = KX_SHAPE_POINT;
    // A point with both x and y NaN is an empty point: no part is added, and tree_to_plane turns
    // the empty tree into nil. One NaN alone does not count as empty.
    if (std::isnan(c.x) && std::isnan(c.y)) return KX_SUCCESS;
    t->parts.push_back({{c}});
    return KX_SUCCESS;
  }
  if ((rc = in.skip(32))) return rc;  // box: recomputed from the points
  int32_t nparts = 1, npts = 0;
  const bool multipoint = ti.family == Family::MultiPoint;
  if (!multipoint && (rc = in.i32(&nparts))) return rc;
  if ((rc = in.i32(&npts))) return rc;
  // Bounds the counts by the bytes left before anything is allocated from them: with 160 bytes
  // left, at most 10 points of 16 bytes pass. The bound is coarse, as part starts share those
  // bytes, so the later reads still check for themselves.
  if (nparts < 0 || npts < 0 || static_cast<size_t>(npts) > in.left() / 16 ||
      static_cast<size_t>(nparts) > in.left() / 4)
    return KX_TRUNCATED;
  if (npts == 0) {
    t->base = multipoint ? KX_SHAPE_POINT : ti.family == Family::Line ? KX_SHAPE_LINE : KX_SHAPE_AREA;
    t->multi = multipoint;
    return KX_SUCCESS;
  }
  std::vector<int32_t> starts;
  if (!multipoint) {
    if (nparts == 0) return KX_CORRUPT;
    starts.resize(nparts);
    for (int32_t i = 0; i < nparts; ++i) {
      if ((rc = in.i32(&starts[i]))) return rc;
      // Starts must begin at 0, rise strictly and stay below npts, so no part is empty. With 9
      // points {0, 5} passes, while {0, 0} and {0, 9} are corrupt.
      if (starts[i] < 0 || starts[i] >= npts || (i == 0 && starts[i] != 0) ||
          (i > 0 && starts[i] <= starts[i - 1]))
        return KX_CORRUPT;
    }
  }
  std::vector<Coord> pts(npts, Coord{0, 0, 0, 0});
  for (Coord& c : pts)
    if ((rc = in.f64(&c.x)) || (rc = in.f64(&c.y))) return rc;
  if (ti.z) {
    // Passes over the stored minimum and maximum, two doubles, which precede the z values; the m
    // section has the same form.
    if ((rc = in.skip(16))) return rc;
    for (Coord& c : pts) if ((rc = in.f64(&c.z))) return rc;
  }
  if (ti.m) {
    if ((rc = in.skip(16))) return rc;
    for (Coord& c : pts) if ((rc = in.f64(&c.m))) return rc;
  }
  if (ti.ids && (rc = in.skip(4 * static_cast<size_t>(npts)))) return rc;
  if (multipoint) {
    t->base = KX_SHAPE_POINT;
    t->multi = true;
    for (const Coord& c : pts) t->parts.push_back({{c}});
    return KX_SUCCESS;
  }
  // The total closes the table, so part i is the range from starts[i] to starts[i + 1] for the
  // last part too.
  starts.push_back(npts);
  std::vector<std::vector<Coord>> subs;
  for (int32_t i = 0; i < nparts; ++i)
    subs.emplace_back(pts.begin() + starts[i], pts.begin() + starts[i + 1]);
  if (ti.family == Family::Line) {
    t->base = KX_SHAPE_LINE;
    t->multi = nparts > 1;
    for (auto& s : subs) t->parts.push_back({std::move(s)});
    return KX_SUCCESS;
  }
  t->base = KX_SHAPE_AREA;
  *rings_out = std::move(subs);  // grouped into polygons by the caller
  return KX_SUCCESS;
}

// Each step runs only while rc is 0, so the first error is the one returned.
int32_t install_binary(const uint8_t* bytes, int32_t length, bool verify, bool area_only,
                       KxShape shape) {
  if (!shape) return KX_NULL_ARGUMENT;
  GeomTree t;
  std::vector<std::vector<Coord>> rings;
  int32_t rc = read_binary(bytes, length, 1, &t, &rings);
  // An area-only caller still accepts a nil record, whose base stays KX_SHAPE_NIL.
  if (!rc && area_only && t.base != KX_SHAPE_AREA && t.base != KX_SHAPE_NIL)
    rc = KX_INVALID_SHAPE_TYPE;
  PlaneShape p;
  if (!rc && !rings.empty()) {
    // Rings in, each its own part; grouping into polygons follows in system units.
    t.multi = rings.size() > 1;
    for (auto& r : rings) {
      // A closed ring needs at least four points, a triangle plus the repeated first point.
      if (r.size() < 4) { rc = KX_RING_TOO_FEW_POINTS; break; }
      t.parts.push_back({std::move(r)});
    }
  }
  if (!rc) rc = tree_to_plane(t, &p);
  if (!rc) rc = from_plane(p, shape);
  if (!rc && base_kind(shape->entity) == KX_SHAPE_AREA) {
    // Outer rings first in the part order the grouping expects.
    std::vector<double> xy(p.xy), z(p.z), m(p.m);
    // The last offset is the total point count and is dropped to leave one start per ring: rings
    // of 5 and 4 points give {0, 5, 9}, and offs becomes {0, 5}.
    std::vector<int32_t> offs(p.subpart_offsets.begin(), p.subpart_offsets.end() - 1);
    rc = polygon_from_rings(p.points(), static_cast<int32_t>(offs.size()), offs.data(), xy.data(),
                            p.has_z ? z.data() : nullptr, p.has_m ? m.data() : nullptr, verify,
                            shape);
  } else if (!rc && verify) {
    rc = KxsShapeVerify(shape);
  }
  // A failure at any step, reading included, empties the shape, so its former points do not
  // survive a bad record.
  if (rc) clear_points(shape);
  else shape->flags |= KX_SF_ACTIVE;
  return rc;
}

// Sink for write_binary. With a null p it only adds up sizes; otherwise it writes at p + size. It
// does not know the buffer's capacity, so the caller must have compared that with the counted size
// first.
struct Out {
  uint8_t* p;
  size_t size = 0;
  int32_t order;
  void i32(int32_t v) {
    if (p) { uint8_t* c = p + size; KxPutInteger(&c, c + 4, order, 1, &v); }
    size += 4;
  }
  void f64(double v) {
    if (p) { uint8_t* c = p + size; KxPutDouble(&c, c + 8, order, 1, &v); }
    size += 8;
  }
};

// NaN values are left out of the range but still written in place: {NaN, 3, 1} gives the range 1,
// 3 and then all three values. Without a single number the range is 0, 0.
void write_range_and(Out& o, const std::vector<double>& v) {
  double lo = 0, hi = 0;
  bool any = false;
  for (double x : v) {
    if (std::isnan(x)) continue;
    if (!any || x < lo) lo = x;
    if (!any || x > hi) hi = x;
    any = true;
  }
  o.f64(lo);
  o.f64(hi);
  for (double x : v) o.f64(x);
}

int32_t write_binary(const COMPRESSED_FEATURE* s, Out& o) {
  PlaneShape p;
  int32_t rc = to_plane(s, &p);
  if (rc) return rc;
  const int32_t base = base_kind(p.kind);
  const bool z = p.has_z, m = p.has_m;
  // Indexes the tables below, whose order must match decode_type: z and m give 3, so a point is
  // written as type 11, and an area with m alone as 25.
  const int dim = (z ? 1 : 0) | (m ? 2 : 0);  // 0 plain, 1 z, 2 m, 3 zm
  static const int32_t point_t[] = {1, 9, 21, 11}, multi_t[] = {8, 20, 28, 18},
                       line_t[] = {3, 10, 23, 13}, area_t[] = {5, 19, 25, 15};
  if (base == KX_SHAPE_NIL) {
    o.i32(0);
    return KX_SUCCESS;
  }
  const bool multipoint = base == KX_SHAPE_POINT && (p.kind & KX_SHAPE_MULTIPART);
  if (base == KX_SHAPE_POINT && !multipoint) {
    o.i32(point_t[dim]);
    o.f64(p.xy[0]);
    o.f64(p.xy[1]);
    if (z) o.f64(p.z[0]);
    if (m) o.f64(p.m[0]);
    return KX_SUCCESS;
  }
  // Rings of areas run clockwise when exterior, anticlockwise when interior.
  std::vector<std::vector<Coord>> subs;
  for (int32_t part = 0; part < p.parts(); ++part)
    for (int32_t sp = p.part_offsets[part]; sp < p.part_offsets[part + 1]; ++sp) {
      std::vector<Coord> cs;
      for (int32_t i = p.subpart_offsets[sp]; i < p.subpart_offsets[sp + 1]; ++i)
        cs.push_back({p.xy[2 * i], p.xy[2 * i + 1], z ? p.z[i] : 0, m ? p.m[i] : 0});
      if (base == KX_SHAPE_AREA) {
        // The record has no polygon level, so the parts are flattened into one list of rings and
        // only the direction tells an exterior ring, the first of its part, from a hole.
        const bool exterior = sp == p.part_offsets[part];
        // Whole coordinates are reversed, so z and m stay with their points.
        if ((ring_area(cs) > 0) != exterior) std::reverse(cs.begin(), cs.end());
      }
      subs.push_back(std::move(cs));
    }
  std::vector<Coord> all;
  for (const auto& sc : subs) all.insert(all.end(), sc.begin(), sc.end());
  double box[4] = {all[0].x, all[0].y, all[0].x, all[0].y};
  for (const Coord& c : all) {
    box[0] = std::min(box[0], c.x); box[1] = std::min(box[1], c.y);
    box[2] = std::max(box[2], c.x); box[3] = std::max(box[3], c.y);
  }
  o.i32(multipoint ? multi_t[dim] : base == KX_SHAPE_AREA ? area_t[dim] : line_t[dim]);
  for (double b : box) o.f64(b);
  if (!multipoint) o.i32(static_cast<int32_t>(subs.size()));
  o.i32(static_cast<int32_t>(all.size()));
  if (!multipoint) {
    // Part starts are point indexes, not byte offsets: parts of 5 and 4 points write 0 and 5.
    int32_t start = 0;
    for (const auto& sc : subs) {
      o.i32(start);
      start += static_cast<int32_t>(sc.size());
    }
  }
  for (const Coord& c : all) { o.f64(c.x); o.f64(c.y); }
  std::vector<double> zs, ms;
  for (const Coord& c : all) { zs.push_back(c.z); ms.push_back(c.m); }
  if (z) write_range_and(o, zs);
  if (m) write_range_and(o, ms);
  return KX_SUCCESS;
}

}  // namespace

extern "C" {

int32_t KxShapeGetBinarySize(const COMPRESSED_FEATURE* s, int32_t* size) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!s || !size) return KX_NULL_ARGUMENT;
    Out o{nullptr, 0, 1};
    int32_t rc = write_binary(s, o);
    if (rc) return rc;
    // The sum is kept in size_t and checked before it is narrowed to the 32-bit result.
    if (o.size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return KX_TOO_MANY_POINTS;
    *size = static_cast<int32_t>(o.size);
    return KX_SUCCESS;
  });
}

int32_t KxShapeToBinaryByteOrder(const COMPRESSED_FEATURE* s, int32_t byte_order, int32_t capacity,
                                 int32_t* size, uint8_t* buffer) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!s || !size || !buffer) return KX_NULL_ARGUMENT;
    int32_t need = 0;
    int32_t rc = KxShapeGetBinarySize(s, &need);
    if (rc) return rc;
    *size = need;
    // The needed size has already been stored, so a caller with too small a buffer can allocate
    // that much and call again.
    if (capacity < need) return KX_BUFFER_TOO_SMALL;
    // Zero is passed on as order 0 and any other value becomes 1.
    Out o{buffer, 0, byte_order == 0 ? 0 : 1};
    return write_binary(s, o);
  });
}

// Mode 0 asks for verification; any other mode leaves it out.
int32_t KxShapeFromBinaryByteOrder(const uint8_t* bytes, int32_t length, int32_t mode,
                                   KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    return install_binary(bytes, length, mode == 0, false, shape);
  });
}

// Takes area or nil records only and skips verification, though the record structure and the
// four-point minimum per ring are still checked.
int32_t KxShapePolygonFromTrustedBinary(const uint8_t* bytes, int32_t length, KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    return install_binary(bytes, length, false, true, shape);
  });
}

}  // extern "C"
