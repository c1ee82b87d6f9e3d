// The shape record: storage, structure checks, plane conversion and accessors.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "internal.h"

namespace vyr::kx {

namespace {

// Resizes an array to need elements. On failure *p still holds the old block, so the shape keeps
// ownership and nothing leaks. At least one element is requested, because realloc with size 0 may
// free the block and return null. Added elements are not initialised.
template <typename T>
int32_t grow(T** p, int32_t* cap_unused, int64_t need) {
  (void)cap_unused;
  void* q = std::realloc(*p, static_cast<size_t>(need > 0 ? need : 1) * sizeof(T));
  if (!q) return KX_OUT_OF_MEMORY;
  *p = static_cast<T*>(q);
  return KX_SUCCESS;
}

// Turns one stored integer into a plane value. Axis 0 is x, 1 is y, 2 is z and any other number is
// m; x and y share units and rounding but have their own origins.
int32_t plane_axis(const KxCoordRef* r, int axis, int64_t v, double* out) {
  switch (axis) {
    case 0: return KxsValueToPlane(r->falsex, r->xyunits, r->xy_round, r->xy_half, v, out);
    case 1: return KxsValueToPlane(r->falsey, r->xyunits, r->xy_round, r->xy_half, v, out);
    case 2: return KxsValueToPlane(r->falsez, r->zunits, r->z_round, r->z_half, v, out);
    default:
      // kMNan marks a missing measure. It has to be caught before the conversion, which would
      // treat it as an ordinary number.
      if (v == kMNan) { *out = std::nan(""); return KX_SUCCESS; }
      return KxsValueToPlane(r->falsem, r->munits, r->m_round, r->m_half, v, out);
  }
}

// The inverse of plane_axis: a NaN measure is stored as kMNan, so a missing measure survives the
// trip in both directions.
int32_t system_axis(const KxCoordRef* r, int axis, double v, int64_t* out) {
  switch (axis) {
    case 0: return KxsValueToSystem(r->falsex, r->xyunits, v, out);
    case 1: return KxsValueToSystem(r->falsey, r->xyunits, v, out);
    case 2: return KxsValueToSystem(r->falsez, r->zunits, v, out);
    default:
      if (std::isnan(v)) { *out = kMNan; return KX_SUCCESS; }
      return KxsValueToSystem(r->falsem, r->munits, v, out);
  }
}

}  // namespace

int32_t base_kind(int32_t kind) { return kind & ~KX_SHAPE_MULTIPART; }

// Makes room for the given counts without changing the shape's counts, type or flags. Capacities
// never shrink and existing contents are kept, so a record can be refilled many times. New z and m
// arrays appear only on request.
int32_t reserve(COMPRESSED_FEATURE* s, int64_t points, int64_t subparts, int64_t parts, bool z,
                bool m) {
  // The limits come first, so the doubled point count and the casts to int32_t below work on
  // checked numbers.
  if (points < 0 || points > kMaxPoints || subparts < 0 || subparts > kMaxPoints || parts < 0 ||
      parts > kMaxPoints)
    return KX_TOO_MANY_POINTS;
  int32_t rc;
  if (points > s->pts_capacity || !s->pts || (z && !s->zs) || (m && !s->ms)) {
    // When only the z or m array is missing, points may be below the current capacity. Keeping the
    // larger figure stops the existing arrays from being cut down.
    int64_t cap = points > s->pts_capacity ? points : s->pts_capacity;
    // Points are x, y pairs in one array, so 10 points need 20 integers here and 10 in each of zs
    // and ms.
    if ((rc = grow(&s->pts, nullptr, cap * 2))) return rc;
    // An existing z or m array grows even if this call did not ask for it, because pts_capacity
    // speaks for all three arrays.
    if (z || s->zs) { if ((rc = grow(&s->zs, nullptr, cap))) return rc; }
    if (m || s->ms) { if ((rc = grow(&s->ms, nullptr, cap))) return rc; }
    // Recorded only after every array has grown. If one fails midway, the old capacity is still
    // true for all of them.
    s->pts_capacity = static_cast<int32_t>(cap);
  }
  // Offset arrays end with a closing entry, and both share one capacity. For 3 parts and 5
  // subparts each gets 6 entries.
  int64_t pcap = (subparts > parts ? subparts : parts) + 1;
  if (pcap > s->parts_capacity || !s->part_offsets || !s->subpart_offsets) {
    if (pcap < s->parts_capacity) pcap = s->parts_capacity;
    if ((rc = grow(&s->part_offsets, nullptr, pcap))) return rc;
    if ((rc = grow(&s->subpart_offsets, nullptr, pcap))) return rc;
    s->parts_capacity = static_cast<int32_t>(pcap);
  }
  return KX_SUCCESS;
}

// Turns the record into a nil shape but keeps its arrays, capacities and coordinate reference for
// reuse. The z and m flags are cleared, while KX_SF_ACTIVE stays as it was.
void clear_points(COMPRESSED_FEATURE* s) {
  s->numofpts = 0;
  s->numparts = 0;
  s->numsubparts = 0;
  s->entity = KX_SHAPE_NIL;
  s->flags &= ~(KX_SF_HAS_Z | KX_SF_HAS_M);
  s->minx = s->miny = s->maxx = s->maxy = 0;
  s->minz = s->maxz = s->minm = s->maxm = 0;
  s->area = s->len = 0;
  s->area_flag = s->length_flag = 0;
}

// Checks that type, point count and offsets agree. Part offsets count subparts and subpart offsets
// count points. An area of 9 points with parts {0,2} and subparts {0,5,9} is one part with rings
// of 5 and 4 points and passes. Coordinates are not looked at.
int32_t check_structure(int32_t kind, int64_t npts, const int32_t* parts, size_t parts_size, const int32_t* subparts,
                        size_t subparts_size) {
  const int32_t base = base_kind(kind);
  const bool multi = (kind & KX_SHAPE_MULTIPART) != 0;
  if (kind != base && !multi) return KX_INVALID_SHAPE_TYPE;
  if (npts < 0 || npts > kMaxPoints) return KX_TOO_MANY_POINTS;
  // A nil shape has no points and no multipart bit; its offset arrays are not examined.
  if (base == KX_SHAPE_NIL) return (npts == 0 && !multi) ? KX_SUCCESS : KX_INVALID_SHAPE_TYPE;
  if (base != KX_SHAPE_POINT && base != KX_SHAPE_LINE && base != KX_SHAPE_SIMPLE_LINE &&
      base != KX_SHAPE_AREA)
    return KX_INVALID_SHAPE_TYPE;
  if (parts_size < 2 || subparts_size < 2) return KX_TOO_FEW_POINTS;
  const size_t np = parts_size - 1, ns = subparts_size - 1;
  // Fixing the first and last entries here and demanding a strict rise below keeps every offset
  // within range and rules out empty parts and subparts.
  if (parts[0] != 0 || parts[np] != static_cast<int64_t>(ns)) return KX_CORRUPT;
  if (subparts[0] != 0 || subparts[ns] != npts) return KX_CORRUPT;
  for (size_t i = 1; i < parts_size; ++i)
    if (parts[i] <= parts[i - 1]) return KX_CORRUPT;
  for (size_t i = 1; i < subparts_size; ++i)
    if (subparts[i] <= subparts[i - 1]) return KX_CORRUPT;
  if (!multi && np != 1) return KX_INVALID_SHAPE_TYPE;
  for (size_t i = 0; i < ns; ++i) {
    int64_t n = subparts[i + 1] - subparts[i];
    if (base == KX_SHAPE_POINT && n != 1) return KX_CORRUPT;
    if ((base == KX_SHAPE_LINE || base == KX_SHAPE_SIMPLE_LINE) && n < 2) return KX_TOO_FEW_POINTS;
    // A closed triangle repeats its first point, hence four points at least. Only the number is
    // tested here, not whether the ring closes.
    if (base == KX_SHAPE_AREA && n < 4) return KX_RING_TOO_FEW_POINTS;
  }
  // Only an area may have more subparts than parts, because its further rings belong to the same
  // part.
  if (base != KX_SHAPE_AREA && np != ns) return KX_CORRUPT;
  return KX_SUCCESS;
}

int32_t check_structure(int32_t kind, int64_t npts, const std::vector<int32_t>& parts,
                        const std::vector<int32_t>& subparts) {
  return check_structure(kind, npts, parts.data(), parts.size(), subparts.data(), subparts.size());
}

// Fills a shape from plane coordinates, using the coordinate reference already set on s.
// Reference, structure and array lengths are checked before the arrays are grown or written, and
// the envelope is computed last.
int32_t from_plane(const PlaneShape& p, COMPRESSED_FEATURE* s) {
  if (!s) return KX_NULL_ARGUMENT;
  const KxCoordRef* r = s->coordref;
  if (!KxsCoordRefIsActive(r)) return KX_COORDREF_INACTIVE;
  const int64_t n = p.points();
  if (base_kind(p.kind) == KX_SHAPE_NIL) {
    clear_points(s);
    return KX_SUCCESS;
  }
  int32_t rc = check_structure(p.kind, n, p.part_offsets, p.subpart_offsets);
  if (rc) return rc;
  // The form !(units > 0) also refuses NaN. Unusable z units report KX_COORDREF_INACTIVE ahead of
  // the other failures in this test, which report KX_CORRUPT.
  if ((p.has_z && (static_cast<int64_t>(p.z.size()) != n || !(r->zunits > 0))) ||
      (p.has_m && (static_cast<int64_t>(p.m.size()) != n || !(r->munits > 0))))
    return p.has_z && !(r->zunits > 0) ? KX_COORDREF_INACTIVE : KX_CORRUPT;
  if ((rc = reserve(s, n, p.subparts(), p.parts(), p.has_z, p.has_m))) return rc;
  for (int64_t i = 0; i < n; ++i) {
    if ((rc = system_axis(r, 0, p.xy[2 * i], &s->pts[2 * i])) ||
        (rc = system_axis(r, 1, p.xy[2 * i + 1], &s->pts[2 * i + 1])))
      return rc;
    if (p.has_z && (rc = system_axis(r, 2, p.z[i], &s->zs[i]))) return rc;
    if (p.has_m && (rc = system_axis(r, 3, p.m[i], &s->ms[i]))) return rc;
  }
  // The closing entries are copied too; reserve made room for one more than the larger of the two
  // counts.
  std::memcpy(s->part_offsets, p.part_offsets.data(), p.part_offsets.size() * sizeof(int32_t));
  std::memcpy(s->subpart_offsets, p.subpart_offsets.data(),
              p.subpart_offsets.size() * sizeof(int32_t));
  s->numofpts = static_cast<int32_t>(n);
  s->numparts = p.parts();
  s->numsubparts = p.subparts();
  s->entity = static_cast<int16_t>(p.kind);
  // A reused record may have had z or m before. The flags must follow the new data, since the old
  // arrays can remain allocated.
  s->flags &= ~(KX_SF_HAS_Z | KX_SF_HAS_M);
  if (p.has_z) s->flags |= KX_SF_HAS_Z;
  if (p.has_m) s->flags |= KX_SF_HAS_M;
  s->flags |= KX_SF_ACTIVE;
  // area and len are not recomputed here, so flags left from the previous points are dropped.
  s->area_flag = s->length_flag = 0;
  // This has to follow the counts and flags, which tell it how many points to read and whether z
  // and m take part.
  compute_envelope(s);
  return KX_SUCCESS;
}

// The reverse of from_plane. A nil shape or one without points succeeds with empty arrays and
// needs no coordinate reference. On an error p may be partly filled and should not be used.
int32_t to_plane(const COMPRESSED_FEATURE* shape, PlaneShape* p) {
  if (!shape || !p) return KX_NULL_ARGUMENT;
  ActiveView view(shape);
  if (view.rc()) return view.rc();
  // s belongs to the view, so the view has to stay in scope until the last coordinate is read.
  const COMPRESSED_FEATURE* s = view.shape();
  // Emptied, not made anew: a plane shape used again keeps its arrays.
  p->has_z = p->has_m = false;
  p->part_offsets.clear();
  p->subpart_offsets.clear();
  p->xy.clear();
  p->z.clear();
  p->m.clear();
  p->kind = s->entity;
  if (base_kind(s->entity) == KX_SHAPE_NIL || s->numofpts == 0) {
    p->kind = KX_SHAPE_NIL;
    return KX_SUCCESS;
  }
  const KxCoordRef* r = s->coordref;
  if (!KxsCoordRefIsActive(r)) return KX_COORDREF_INACTIVE;
  if (!s->pts || !s->part_offsets || !s->subpart_offsets) return KX_CORRUPT;
  const int64_t n = s->numofpts;
  // Both the flag and the array are required, so a flag without data is treated as no z, and
  // likewise for m.
  p->has_z = (s->flags & KX_SF_HAS_Z) && s->zs;
  p->has_m = (s->flags & KX_SF_HAS_M) && s->ms;
  p->part_offsets.assign(s->part_offsets, s->part_offsets + s->numparts + 1);
  p->subpart_offsets.assign(s->subpart_offsets, s->subpart_offsets + s->numsubparts + 1);
  // The stored offsets are checked as strictly as new ones, so callers can index the plane arrays
  // by them after success.
  int32_t rc = check_structure(p->kind, n, p->part_offsets, p->subpart_offsets);
  if (rc) return rc;
  p->xy.resize(2 * n);
  if (p->has_z) p->z.resize(n);
  if (p->has_m) p->m.resize(n);
  for (int64_t i = 0; i < n; ++i) {
    if ((rc = plane_axis(r, 0, s->pts[2 * i], &p->xy[2 * i])) ||
        (rc = plane_axis(r, 1, s->pts[2 * i + 1], &p->xy[2 * i + 1])))
      return rc;
    if (p->has_z && (rc = plane_axis(r, 2, s->zs[i], &p->z[i]))) return rc;
    if (p->has_m && (rc = plane_axis(r, 3, s->ms[i], &p->m[i]))) return rc;
  }
  return KX_SUCCESS;
}

// Recomputes the ranges in stored integer units from numofpts, flags and the arrays, which must be
// current. Without points the ranges are zero and KX_SF_EXTENT_VALID is not set here.
void compute_envelope(COMPRESSED_FEATURE* s) {
  s->minx = s->miny = s->maxx = s->maxy = 0;
  s->minz = s->maxz = s->minm = s->maxm = 0;
  if (s->numofpts <= 0 || !s->pts) return;
  // The ranges start from the first point, not from zero; otherwise x values of 5 to 9 would get a
  // minimum of 0.
  s->minx = s->maxx = s->pts[0];
  s->miny = s->maxy = s->pts[1];
  for (int32_t i = 1; i < s->numofpts; ++i) {
    int64_t x = s->pts[2 * i], y = s->pts[2 * i + 1];
    if (x < s->minx) s->minx = x;
    if (x > s->maxx) s->maxx = x;
    if (y < s->miny) s->miny = y;
    if (y > s->maxy) s->maxy = y;
  }
  if ((s->flags & KX_SF_HAS_Z) && s->zs) {
    s->minz = s->maxz = s->zs[0];
    for (int32_t i = 1; i < s->numofpts; ++i) {
      if (s->zs[i] < s->minz) s->minz = s->zs[i];
      if (s->zs[i] > s->maxz) s->maxz = s->zs[i];
    }
  }
  if ((s->flags & KX_SF_HAS_M) && s->ms) {
    // Missing measures are skipped, so the first real one sets both ends. For {kMNan, 7, 3} the
    // range goes from 7..7 to 3..7; if all are missing it stays 0..0.
    bool any = false;
    for (int32_t i = 0; i < s->numofpts; ++i) {
      if (s->ms[i] == kMNan) continue;
      if (!any || s->ms[i] < s->minm) s->minm = s->ms[i];
      if (!any || s->ms[i] > s->maxm) s->maxm = s->ms[i];
      any = true;
    }
  }
  s->flags |= KX_SF_EXTENT_VALID;
}

// Envelope and ranges of the shape's current points (read from its transfer form when
// it holds only that) into out, a shallow copy that owns nothing.
int32_t current_ranges(const COMPRESSED_FEATURE* s, COMPRESSED_FEATURE* out) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    // The view ends with this lambda, so pointers copied into out must not be followed afterwards.
    // The callers read only its ranges, flags and point count.
    ActiveView view(s);
    if (view.rc()) return view.rc();
    *out = *view.shape();
    compute_envelope(out);
    return KX_SUCCESS;
  });
}

// z (KX_SF_HAS_Z) or m (KX_SF_HAS_M) range in plane units; 0, 0 without that axis.
int32_t axis_range(const COMPRESSED_FEATURE* s, int32_t axis, double* lo, double* hi) {
  if (!s || !lo || !hi) return KX_NULL_ARGUMENT;
  *lo = *hi = 0;
  COMPRESSED_FEATURE tmp;
  int32_t rc = current_ranges(s, &tmp);
  // A shape without the axis or without points returns success and leaves 0, 0, so a caller who
  // must tell this from a real range has to ask for the flag as well.
  if (rc || !(tmp.flags & axis) || tmp.numofpts == 0) return rc;
  const KxCoordRef* r = s->coordref;
  if (!r) return KX_COORDREF_INACTIVE;
  const bool z = axis == KX_SF_HAS_Z;
  const double origin = z ? r->falsez : r->falsem, units = z ? r->zunits : r->munits;
  const double round = z ? r->z_round : r->m_round, half = z ? r->z_half : r->m_half;
  rc = KxsValueToPlane(origin, units, round, half, z ? tmp.minz : tmp.minm, lo);
  return rc ? rc : KxsValueToPlane(origin, units, round, half, z ? tmp.maxz : tmp.maxm, hi);
}

}  // namespace vyr::kx

using namespace vyr::kx;

extern "C" {

// Zeroes the record without freeing anything, so it is for new memory or a record whose contents
// were already released. The reference is stored as a pointer and must outlive its use by the
// shape.
int32_t KxsShapeInit(KxCoordRef* ref, COMPRESSED_FEATURE* shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape) return KX_NULL_ARGUMENT;
    std::memset(shape, 0, sizeof *shape);
    shape->coordref = ref;
    return KX_SUCCESS;
  });
}

// The zeroed record is a valid start for reserve: null arrays and zero capacities. KxShapeFree
// releases it, and *out is null when memory runs out.
int32_t KxShapeCreate(KxCoordRef* ref, KxShape* out) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!out) return KX_NULL_ARGUMENT;
    *out = static_cast<KxShape>(std::calloc(1, sizeof(COMPRESSED_FEATURE)));
    if (!*out) return KX_OUT_OF_MEMORY;
    (*out)->coordref = ref;
    return KX_SUCCESS;
  });
}

// Frees the coordinate and offset arrays but not the record, and leaves the counts as they were.
// Null pointers and zero capacities make a second call harmless and let reserve start afresh.
void KxsShapeFree(COMPRESSED_FEATURE* s) {
  if (!s) return;
  std::free(s->pts);
  std::free(s->zs);
  std::free(s->ms);
  std::free(s->part_offsets);
  std::free(s->subpart_offsets);
  s->pts = s->zs = s->ms = nullptr;
  s->part_offsets = s->subpart_offsets = nullptr;
  s->pts_capacity = s->parts_capacity = 0;
  s->flags &= ~KX_SF_ACTIVE;
}

void KxsShapeSortStoreFree(COMPRESSED_FEATURE* s) {
  // No sort store is kept beside the arrays; the derived values are what it cached.
  if (s) s->derived[0] = s->derived[1] = 0;
}

// The subpart count also serves as the part count, as no shape has more parts than subparts. For
// 100 points and 3 subparts with z, an empty record gets 200 integers in pts, 100 in zs and 4
// entries in each offset array.
int32_t KxsShapeAllocate(COMPRESSED_FEATURE* s, int32_t points, int32_t subparts, int32_t flags) {
  if (!s) return KX_NULL_ARGUMENT;
  return reserve(s, points, subparts, subparts, (flags & KX_TYPE_Z_FLAG) != 0,
                 (flags & KX_TYPE_M_FLAG) != 0);
}

// Stored integers are not converted. Under a reference with another origin or other units the same
// integers stand for different plane positions.
int32_t KxShapeSetCoordRef(KxShape s, KxCoordRef* ref) {
  if (!s) return KX_NULL_ARGUMENT;
  s->coordref = ref;
  return KX_SUCCESS;
}

int32_t KxShapeMakeNil(KxShape s) {
  if (!s) return KX_NULL_ARGUMENT;
  clear_points(s);
  // An active shape is taken as it stands, so KxsNvelop will not unpack the data bytes over the
  // nil state.
  s->flags |= KX_SF_ACTIVE;
  return KX_SUCCESS;
}

int32_t KxsShapeIsActive(const COMPRESSED_FEATURE* s) {
  return (s && (s->flags & KX_SF_ACTIVE)) ? 1 : 0;
}

void KxsShapeSetAreaFlag(COMPRESSED_FEATURE* s, int32_t on) { if (s) s->area_flag = on ? 1 : 0; }
void KxsShapeSetLengthFlag(COMPRESSED_FEATURE* s, int32_t on) { if (s) s->length_flag = on ? 1 : 0; }
// Changes the flag only; the stored envelope is neither computed nor cleared.
void KxsShapeSetExtentFlag(COMPRESSED_FEATURE* s, int32_t on) {
  if (!s) return;
  if (on) s->flags |= KX_SF_EXTENT_VALID;
  else s->flags &= ~KX_SF_EXTENT_VALID;
}

// Recomputes the envelope stored in the shape itself, while KxShapeGetExtent works on a copy.
int32_t KxsNvelop(COMPRESSED_FEATURE* s) {
  if (!s) return KX_NULL_ARGUMENT;
  // A record that holds only its data bytes is made active first, because the envelope is read
  // from the point array.
  if (!(s->flags & KX_SF_ACTIVE) && !s->pts && s->data) {
    int32_t rc = KxsShapeSetActive(s);
    if (rc) return rc;
  }
  if (s->numofpts > 0 && !s->pts) return KX_CORRUPT;
  compute_envelope(s);
  return KX_SUCCESS;
}

// Makes a deep copy into an initialised record, reusing its arrays when they are large enough.
// Coordinates are copied as stored integers without conversion, and fid is left to KxsShapeMemcpy.
int32_t KxsShapeDuplicate(const COMPRESSED_FEATURE* from, COMPRESSED_FEATURE* dst) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!from || !dst) return KX_NULL_ARGUMENT;
    // Copying onto itself has to stop here, since memcpy must not get overlapping blocks.
    if (from == dst) return KX_SUCCESS;
    ActiveView view(from);
    if (view.rc()) return view.rc();
    const COMPRESSED_FEATURE* src = view.shape();
    const bool z = (src->flags & KX_SF_HAS_Z) && src->zs, m = (src->flags & KX_SF_HAS_M) && src->ms;
    const int32_t n = src->numofpts;
    int32_t rc = reserve(dst, n, src->numsubparts, src->numparts, z, m);
    if (rc) return rc;
    // A source without points may have no arrays at all, so only its counts and values are copied.
    if (n > 0) {
      if (!src->pts || !src->part_offsets || !src->subpart_offsets) return KX_CORRUPT;
      std::memcpy(dst->pts, src->pts, sizeof(int64_t) * 2 * n);
      if (z) std::memcpy(dst->zs, src->zs, sizeof(int64_t) * n);
      if (m) std::memcpy(dst->ms, src->ms, sizeof(int64_t) * n);
      std::memcpy(dst->part_offsets, src->part_offsets, sizeof(int32_t) * (src->numparts + 1));
      std::memcpy(dst->subpart_offsets, src->subpart_offsets,
                  sizeof(int32_t) * (src->numsubparts + 1));
    }
    dst->numofpts = n;
    dst->numparts = src->numparts;
    dst->numsubparts = src->numsubparts;
    dst->entity = src->entity;
    dst->minx = src->minx; dst->miny = src->miny; dst->maxx = src->maxx; dst->maxy = src->maxy;
    dst->minz = src->minz; dst->maxz = src->maxz; dst->minm = src->minm; dst->maxm = src->maxm;
    dst->area = src->area;
    dst->len = src->len;
    dst->area_flag = src->area_flag;
    dst->length_flag = src->length_flag;
    // These flags describe the geometry and are taken from the source. Other bits of dst stay, and
    // KX_SF_ACTIVE is set because its arrays now hold the shape.
    const int32_t keep = KX_SF_HAS_Z | KX_SF_HAS_M | KX_SF_EXTENT_VALID | KX_SF_INCLUSIONS_ARE_RINGS;
    dst->flags = (dst->flags & ~keep) | (src->flags & keep) | KX_SF_ACTIVE;
    // If the source has the flag but no array, the copy must not claim values that were never
    // copied.
    if (!z) dst->flags &= ~KX_SF_HAS_Z;
    if (!m) dst->flags &= ~KX_SF_HAS_M;
    // A reference already set on dst wins; the source's is only a fallback, and the pointer is
    // then shared by both shapes.
    if (!dst->coordref) dst->coordref = src->coordref;
    return KX_SUCCESS;
  });
}

int32_t KxShapeDuplicate(const COMPRESSED_FEATURE* src, KxShape dst) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    return KxsShapeDuplicate(src, dst);
  });
}

int32_t KxsShapeMemcpy(COMPRESSED_FEATURE* feature, const COMPRESSED_FEATURE* src) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!feature || !src) return KX_NULL_ARGUMENT;
    int32_t rc = KxsShapeDuplicate(src, feature);
    // The source's fid is taken only when the feature has none: 0 with source 42 becomes 42, while
    // 7 stays 7.
    if (rc == KX_SUCCESS) feature->fid = feature->fid ? feature->fid : src->fid;
    return rc;
  });
}

// For shapes made by KxShapeCreate, as the record itself is freed too. A record on the stack or
// inside another structure must not be passed.
void KxShapeFree(KxShape s) {
  if (!s) return;
  // Everything the shape owns goes with it: its compressed bytes, annotation and CAD
  // data as well as its arrays.
  MUB_comp_feature_free(s);
  std::free(s);
}

int32_t KxShapeGetType(const COMPRESSED_FEATURE* s) { return s ? s->entity : KX_SHAPE_NIL; }
// Null and a typed shape with zero points count as nil too. Only the record's own fields are read,
// without unpacking its data bytes.
int32_t KxShapeIsNil(const COMPRESSED_FEATURE* s) {
  return (!s || base_kind(s->entity) == KX_SHAPE_NIL || s->numofpts == 0) ? 1 : 0;
}
int32_t KxShapeIs3D(const COMPRESSED_FEATURE* s) { return (s && (s->flags & KX_SF_HAS_Z)) ? 1 : 0; }
int32_t KxShapeIsMeasured(const COMPRESSED_FEATURE* s) {
  return (s && (s->flags & KX_SF_HAS_M)) ? 1 : 0;
}
int32_t KxShapeGetNumPoints(const COMPRESSED_FEATURE* s) { return s ? s->numofpts : 0; }
int32_t KxShapeGetNumParts(const COMPRESSED_FEATURE* s) { return s ? s->numparts : 0; }
int32_t KxShapeGetNumSubParts(const COMPRESSED_FEATURE* s) { return s ? s->numsubparts : 0; }

// The caller provides the space: parts + 1 and subparts + 1 offsets, two doubles per point in xy
// and one each in z and m. Null outputs are skipped, a missing axis leaves its buffer untouched,
// and a nil shape succeeds without writing anything.
int32_t KxShapeGetAllPoints(const COMPRESSED_FEATURE* s, int32_t* part_offsets,
                            int32_t* subpart_offsets, double* xy, double* z, double* m) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    PlaneShape p;
    int32_t rc = to_plane(s, &p);
    if (rc) return rc;
    if (part_offsets) std::copy(p.part_offsets.begin(), p.part_offsets.end(), part_offsets);
    if (subpart_offsets) std::copy(p.subpart_offsets.begin(), p.subpart_offsets.end(), subpart_offsets);
    if (xy) std::copy(p.xy.begin(), p.xy.end(), xy);
    if (z && p.has_z) std::copy(p.z.begin(), p.z.end(), z);
    if (m && p.has_m) std::copy(p.m.begin(), p.m.end(), m);
    return KX_SUCCESS;
  });
}

int32_t KxShapeGetExtent(const COMPRESSED_FEATURE* s, double env[4]) {
  if (!s || !env) return KX_NULL_ARGUMENT;
  env[0] = env[1] = env[2] = env[3] = 0;
  COMPRESSED_FEATURE tmp;
  // The extent comes from the current points, so a stale envelope in the record does no harm.
  // Without points, env stays at the zeros set above.
  int32_t rc = current_ranges(s, &tmp);
  if (rc || tmp.numofpts == 0) return rc;
  const int64_t e[4] = {tmp.minx, tmp.miny, tmp.maxx, tmp.maxy};
  return KxsEnvelopeToPlane(s->coordref, e, env);
}

int32_t KxShapeGetZRange(const COMPRESSED_FEATURE* s, double* minz, double* maxz) {
  return axis_range(s, KX_SF_HAS_Z, minz, maxz);
}

int32_t KxShapeGetMRange(const COMPRESSED_FEATURE* s, double* minm, double* maxm) {
  return axis_range(s, KX_SF_HAS_M, minm, maxm);
}

int32_t KxsShapeGenerateParametricPts(COMPRESSED_FEATURE* s) {
  return s ? KX_SUCCESS : KX_NULL_ARGUMENT;
}

}  // extern "C"

// --- byte-order helpers ---------------------------------------------------------------

namespace {
// Reads count values and moves *cur past them. Order 1 means little-endian and any other number
// big-endian; bytes are swapped only when that differs from the machine.
template <typename T>
int32_t get_values(const uint8_t** cur, const uint8_t* end, int32_t order, int32_t count, T* out) {
  if (!cur || !*cur || !end || (count > 0 && !out) || count < 0) return KX_NULL_ARGUMENT;
  // Dividing the space left avoids overflow in count * sizeof(T). With 20 bytes left, 20 / 8
  // allows two doubles, so asking for three returns KX_TRUNCATED before anything is read. end must
  // not lie before *cur.
  if (static_cast<size_t>(end - *cur) / sizeof(T) < static_cast<size_t>(count)) return KX_TRUNCATED;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t b[sizeof(T)];
    // Copying through a byte buffer allows *cur to have any alignment.
    std::memcpy(b, *cur, sizeof(T));
    if ((order == 1) != (std::endian::native == std::endian::little))
      for (size_t k = 0; k < sizeof(T) / 2; ++k) std::swap(b[k], b[sizeof(T) - 1 - k]);
    std::memcpy(&out[i], b, sizeof(T));
    *cur += sizeof(T);
  }
  return KX_SUCCESS;
}
// Mirrors get_values. Bytes are swapped in a local copy, so the caller's input stays unchanged.
template <typename T>
int32_t put_values(uint8_t** cur, const uint8_t* end, int32_t order, int32_t count, const T* in) {
  if (!cur || !*cur || !end || (count > 0 && !in) || count < 0) return KX_NULL_ARGUMENT;
  // Space for all values is checked before the first write, so on KX_BUFFER_TOO_SMALL both the
  // buffer and *cur are as before.
  if (static_cast<size_t>(end - *cur) / sizeof(T) < static_cast<size_t>(count))
    return KX_BUFFER_TOO_SMALL;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &in[i], sizeof(T));
    if ((order == 1) != (std::endian::native == std::endian::little))
      for (size_t k = 0; k < sizeof(T) / 2; ++k) std::swap(b[k], b[sizeof(T) - 1 - k]);
    std::memcpy(*cur, b, sizeof(T));
    *cur += sizeof(T);
  }
  return KX_SUCCESS;
}
}  // namespace

extern "C" {

// The cursor carries on from call to call, so mixed data is read by passing the same one: an
// integer moves it 4 bytes, then two doubles 16 more.
int32_t KxGetInteger(const uint8_t** c, const uint8_t* e, int32_t o, int32_t n, int32_t* v) {
  return get_values(c, e, o, n, v);
}
int32_t KxGetDouble(const uint8_t** c, const uint8_t* e, int32_t o, int32_t n, double* v) {
  return get_values(c, e, o, n, v);
}
int32_t KxPutInteger(uint8_t** c, const uint8_t* e, int32_t o, int32_t n, const int32_t* v) {
  return put_values(c, e, o, n, v);
}
int32_t KxPutDouble(uint8_t** c, const uint8_t* e, int32_t o, int32_t n, const double* v) {
  return put_values(c, e, o, n, v);
}

}  // extern "C"
