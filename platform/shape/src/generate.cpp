// Building shapes from plane coordinates.
#include <cstring>
#include <vector>

#include "vyr/shape/shape.h"
#include "geos_bridge.h"
#include "internal.h"

using namespace vyr::kx;

namespace {

// Turns plane coordinates into stored shapes. plane_input copies the caller's arrays into a
// PlaneShape, part_per_subpart makes each path or ring its own part, and install converts the
// result into the target record or leaves it nil. Polygons then pass a closure check, group_rings,
// which places holes behind their outer rings, and an optional verification, in that order. The
// cleaning variant instead closes and filters the rings itself and hands them to KxsCleanArea.
int32_t plane_input(int32_t count, int32_t part_count, const int32_t* offsets, const double* xy,
                    const double* z, const double* m, PlaneShape* p) {
  if (count <= 0 || !xy) return KX_TOO_FEW_POINTS;
  // A part needs at least one point, so more parts than points is refused together with an
  // excessive count.
  if (count > kMaxPoints || part_count > count) return KX_TOO_MANY_POINTS;
  p->xy.assign(xy, xy + 2 * static_cast<size_t>(count));
  p->has_z = z != nullptr;
  p->has_m = m != nullptr;
  if (z) p->z.assign(z, z + count);
  if (m) p->m.assign(m, m + count);
  p->subpart_offsets.clear();
  if (part_count <= 0) return KX_TOO_FEW_POINTS;
  if (!offsets) {
    if (part_count != 1) return KX_NULL_ARGUMENT;
    p->subpart_offsets = {0, count};
  } else {
    // Callers give only the starts; the total added below closes the last part. Starts 0 and 4
    // with 9 points become 0, 4, 9.
    p->subpart_offsets.assign(offsets, offsets + part_count);
    p->subpart_offsets.push_back(count);
  }
  return KX_SUCCESS;
}

// Every subpart its own part (paths of a line, rings before grouping).
void part_per_subpart(PlaneShape* p) {
  // Both offset arrays have the same length when each part holds one subpart: subpart offsets 0,
  // 4, 9 give part offsets 0, 1, 2. The subpart offsets must therefore be filled first.
  p->part_offsets.resize(p->subpart_offsets.size());
  for (size_t i = 0; i < p->part_offsets.size(); ++i) p->part_offsets[i] = static_cast<int32_t>(i);
}

// Install the plane shape; on failure the target is left nil.
int32_t install(const PlaneShape& p, KxShape shape) {
  int32_t rc = from_plane(p, shape);
  if (rc) clear_points(shape);
  return rc;
}

// Orders rings into parts: a ring covered by an earlier outer ring is its hole.
int32_t group_rings(COMPRESSED_FEATURE* s) {
  GEOSContextHandle_t h = geos();
  if (!h) return KX_GEOMETRY_ENGINE;
  const int32_t nr = s->numsubparts;
  // A lone ring is its own outer ring: nothing to cover it, no geometry to make.
  std::vector<GEOSGeometry*> polys(nr > 1 ? nr : 0, nullptr);
  for (int32_t r = 0; r < nr && nr > 1; ++r) {
    int32_t a = s->subpart_offsets[r], b = s->subpart_offsets[r + 1];
    GEOSCoordSequence* cs = geos_lib().GEOSCoordSeq_create_r(h, static_cast<unsigned>(b - a), 2);
    for (int32_t i = a; cs && i < b; ++i)
      geos_lib().GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i - a), static_cast<double>(s->pts[2 * i]),
                           static_cast<double>(s->pts[2 * i + 1]));
    // GEOS takes ownership of the sequence when it makes the ring, and of the ring when it makes
    // the polygon, so later only the polygons are destroyed.
    GEOSGeometry* ring = cs ? geos_lib().GEOSGeom_createLinearRing_r(h, cs) : nullptr;
    polys[r] = ring ? geos_lib().GEOSGeom_createPolygon_r(h, ring, nullptr, 0) : nullptr;
  }
  std::vector<int32_t> outer_of(nr, -1);
  std::vector<int32_t> outers;
  for (int32_t r = 0; r < nr; ++r) {
    // Only outer rings found so far are tried, so an outer ring must come before its holes; a
    // small ring listed ahead of the one around it starts a part of its own. The first match wins.
    for (int32_t o : outers) {
      // Anything but 1 counts as not covered, including the value 2 that GEOS returns for an
      // error. A ring without a polygon also ends up as an outer ring.
      if (polys[r] && polys[o] && geos_lib().GEOSCoveredBy_r(h, polys[r], polys[o]) == 1) {
        outer_of[r] = o;
        break;
      }
    }
    if (outer_of[r] < 0) outers.push_back(r);
  }
  for (auto* g : polys) if (g) geos_lib().GEOSGeom_destroy_r(h, g);
  // Rewrite the arrays part by part: outer ring, then its holes.
  const bool z = (s->flags & KX_SF_HAS_Z) && s->zs, m = (s->flags & KX_SF_HAS_M) && s->ms;
  // The new order is built in separate vectors because copy_ring still reads the record's arrays.
  std::vector<int64_t> xy, zs, ms;
  std::vector<int32_t> parts{0}, subs{0};
  auto copy_ring = [&](int32_t r) {
    for (int32_t i = s->subpart_offsets[r]; i < s->subpart_offsets[r + 1]; ++i) {
      xy.push_back(s->pts[2 * i]);
      xy.push_back(s->pts[2 * i + 1]);
      if (z) zs.push_back(s->zs[i]);
      if (m) ms.push_back(s->ms[i]);
    }
    subs.push_back(static_cast<int32_t>(xy.size() / 2));
  };
  // Say rings 1 and 3 are holes of ring 0, and ring 2 is an outer ring. The rings are then written
  // as 0, 1, 3, 2 and the part offsets become 0, 3, 4.
  for (int32_t o : outers) {
    copy_ring(o);
    for (int32_t r = 0; r < nr; ++r)
      if (outer_of[r] == o) copy_ring(r);
    parts.push_back(static_cast<int32_t>(subs.size() - 1));
  }
  // Reordering changes neither the points nor the number of rings, and there are at most as many
  // parts as rings, so the copies fit the arrays that rings_input filled with one part per ring.
  std::memcpy(s->pts, xy.data(), xy.size() * sizeof(int64_t));
  if (z) std::memcpy(s->zs, zs.data(), zs.size() * sizeof(int64_t));
  if (m) std::memcpy(s->ms, ms.data(), ms.size() * sizeof(int64_t));
  std::memcpy(s->part_offsets, parts.data(), parts.size() * sizeof(int32_t));
  std::memcpy(s->subpart_offsets, subs.data(), subs.size() * sizeof(int32_t));
  s->numparts = static_cast<int32_t>(parts.size() - 1);
  s->entity = static_cast<int16_t>(KX_SHAPE_AREA | (s->numparts > 1 ? KX_SHAPE_MULTIPART : 0));
  return KX_SUCCESS;
}

// Rings as given, each its own part (structure only), in system units.
int32_t rings_input(int32_t count, int32_t part_count, const int32_t* offsets, const double* xy,
                    const double* z, const double* m, KxShape shape) {
  PlaneShape p;
  int32_t rc = plane_input(count, part_count, offsets, xy, z, m, &p);
  if (rc) { clear_points(shape); return rc; }
  p.kind = KX_SHAPE_AREA | (part_count > 1 ? KX_SHAPE_MULTIPART : 0);
  part_per_subpart(&p);
  return install(p, shape);
}

}  // namespace

extern "C" {

int32_t KxShapeGeneratePoint(int32_t count, const double* xy, const double* z, const double* m,
                             KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape) return KX_NULL_ARGUMENT;
    PlaneShape p;
    std::vector<int32_t> offs;
    // Stopping just past kMaxPoints keeps this list bounded for a huge count, which plane_input
    // refuses before it reads the offsets.
    for (int32_t i = 0; i < count && i <= kMaxPoints; ++i) offs.push_back(i);
    int32_t rc = plane_input(count, count, offs.data(), xy, z, m, &p);
    if (rc) { clear_points(shape); return rc; }
    p.kind = KX_SHAPE_POINT | (count > 1 ? KX_SHAPE_MULTIPART : 0);
    part_per_subpart(&p);
    return install(p, shape);
  });
}

int32_t KxShapeGenerateLine(int32_t count, int32_t part_count, const int32_t* offsets,
                            const double* xy, const double* z, const double* m, KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape) return KX_NULL_ARGUMENT;
    PlaneShape p;
    int32_t rc = plane_input(count, part_count, offsets, xy, z, m, &p);
    if (rc) { clear_points(shape); return rc; }
    p.kind = KX_SHAPE_LINE | (part_count > 1 ? KX_SHAPE_MULTIPART : 0);
    part_per_subpart(&p);
    return install(p, shape);
  });
}

int32_t KxShapeGenerateSimpleLine(int32_t count, const double* xy, const double* z,
                                  const double* m, KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape) return KX_NULL_ARGUMENT;
    PlaneShape p;
    int32_t rc = plane_input(count, 1, nullptr, xy, z, m, &p);
    if (rc) { clear_points(shape); return rc; }
    p.kind = KX_SHAPE_SIMPLE_LINE;
    // One part over one subpart; plane_input has already set the subpart offsets to 0 and count.
    p.part_offsets = {0, 1};
    if ((rc = install(p, shape))) return rc;
    // Verification works on the stored shape and so follows install. A line that fails it is
    // cleared, and the caller never gets an unverified one.
    if ((rc = KxsShapeVerify(shape))) clear_points(shape);
    return rc;
  });
}

int32_t KxShapeGeneratePolygon(int32_t count, int32_t part_count, const int32_t* offsets,
                               const double* xy, const double* z, const double* m, KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    // The null test on shape is left to polygon_from_rings.
    return polygon_from_rings(count, part_count, offsets, xy, z, m, true, shape);
  });
}

}  // extern "C"

int32_t vyr::kx::polygon_from_rings(int32_t count, int32_t part_count, const int32_t* offsets,
                                    const double* xy, const double* z, const double* m,
                                    bool verify, COMPRESSED_FEATURE* shape) {
  if (!shape) return KX_NULL_ARGUMENT;
  int32_t rc = rings_input(count, part_count, offsets, xy, z, m, shape);
  if (rc) { clear_points(shape); return rc; }
  // Closure first: grouping needs closed rings.
  for (int32_t r = 0; r < shape->numsubparts; ++r) {
    // Here b is the index of the ring's last point, not one past it.
    int32_t a = shape->subpart_offsets[r], b = shape->subpart_offsets[r + 1] - 1;
    // Ends are compared as stored integers, so input ends that differ slightly but convert to the
    // same units count as closed. Heights and measures are not compared.
    if (shape->pts[2 * a] != shape->pts[2 * b] || shape->pts[2 * a + 1] != shape->pts[2 * b + 1]) {
      clear_points(shape);
      return KX_RING_NOT_CLOSED;
    }
  }
  // With verify false the rings are still grouped, but KxsShapeVerify is skipped. The envelope is
  // worked out only for a shape that is kept.
  if ((rc = group_rings(shape)) || (verify && (rc = KxsShapeVerify(shape)))) clear_points(shape);
  else compute_envelope(shape);
  return rc;
}

extern "C" {

int32_t KxShapeGenerateCleanPolygon(int32_t count, int32_t part_count, const int32_t* offsets,
                                    const double* xy, const double* z, const double* m,
                                    KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape) return KX_NULL_ARGUMENT;
    (void)z;
    (void)m;  // repaired rings get new vertices: heights and measures are not kept
    // Take the rings as they come, even open or short ones, and let the repair decide.
    std::vector<double> closed;
    std::vector<int32_t> offs;
    if (count <= 0 || !xy || part_count <= 0) return KX_TOO_FEW_POINTS;
    for (int32_t r = 0; r < part_count; ++r) {
      int32_t a = offsets ? offsets[r] : 0;
      // A ring ends where the next one starts, and the last one at count.
      int32_t b = (offsets && r + 1 < part_count) ? offsets[r + 1] : count;
      if (a < 0 || b > count || a >= b) return KX_CORRUPT;
      std::vector<double> ring(xy + 2 * a, xy + 2 * b);
      // This compares the input doubles exactly, before any conversion to stored units.
      if (ring[0] != ring[ring.size() - 2] || ring[1] != ring.back()) {
        ring.push_back(ring[0]);
        ring.push_back(ring[1]);
      }
      // Eight doubles are four points, the least a closed ring can have. An open triangle gains a
      // fourth point by closing and stays; an open ring of two points reaches only six doubles and
      // is dropped.
      if (ring.size() < 8) continue;
      // Starts are counted afresh in the kept points, since closing and dropping rings shifts
      // those that follow.
      offs.push_back(static_cast<int32_t>(closed.size() / 2));
      closed.insert(closed.end(), ring.begin(), ring.end());
    }
    if (offs.empty()) return KX_TOO_FEW_POINTS;
    COMPRESSED_FEATURE tmp;
    // The temporary shape uses the target's coordref, so both hold their coordinates in the same
    // units.
    KxsShapeInit(shape->coordref, &tmp);
    int32_t rc = rings_input(static_cast<int32_t>(closed.size() / 2), static_cast<int32_t>(offs.size()),
                             offs.data(), closed.data(), nullptr, nullptr, &tmp);
    if (!rc) rc = KxsCleanArea(&tmp, shape);
    // Released whether or not the repair succeeded, as shape holds the result.
    KxsShapeFree(&tmp);
    if (rc) clear_points(shape);
    return rc;
  });
}

int32_t KxShapeGenerateRectangle(const double env[4], KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape || !env) return KX_NULL_ARGUMENT;
    // An inverted (or unreadable) envelope is no box at all; a flat one has no area.
    if (!(env[0] <= env[2]) || !(env[1] <= env[3])) {
      clear_points(shape);
      return KX_INVALID_ENVELOPE;
    }
    // Only equal edges can get this far: {0, 0, 4, 0} has a width but no height. NaN was caught
    // above, because it makes a comparison false and the negated test true.
    if (!(env[0] < env[2]) || !(env[1] < env[3])) {
      clear_points(shape);
      return KX_TOO_FEW_POINTS;
    }
    // The first corner is repeated to close the ring: {0, 0, 4, 2} gives (0,0), (0,2), (4,2),
    // (4,0), (0,0).
    const double xy[10] = {env[0], env[1], env[0], env[3], env[2], env[3],
                           env[2], env[1], env[0], env[1]};
    return KxShapeGeneratePolygon(5, 1, nullptr, xy, nullptr, nullptr, shape);
  });
}

}  // extern "C"
