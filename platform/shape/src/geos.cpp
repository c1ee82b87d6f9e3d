// Geometry work through GEOS: validity, ring grouping and repair.
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vyr/shape/shape.h"
#include "geos_bridge.h"
#include "internal.h"

namespace vyr::kx {

namespace {

// Turns shape records into GEOS geometries and back, to verify shapes, repair areas and find rings
// that touch. The first geos_lib() call fills the call table, and geos() then gives each thread a
// context of its own, so callers test that context for null before doing geometry work. to_geos
// builds geometries for verifying, while KxsCleanArea builds its own because it must first close
// rings, and area_from_geos writes the repaired result. GEOS constructors take over the sequences,
// rings and parts handed to them, so what remains to be destroyed is the outermost geometry. GEOS
// messages are swallowed here, and failures show as null or as a return code.
void quiet(const char*, void*) {}

GeosLibrary* open_geos(const char* file) {
  auto* l = new GeosLibrary;
  // RTLD_NOW makes an unresolvable symbol fail here, not at some later call; RTLD_LOCAL keeps GEOS
  // symbols out of the lookup of other libraries.
  void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!h) return l;
  bool all = true;
// Addresses go into locals first, so the table is filled completely or not at all. One missing
// name is enough to turn all false, even if the calls in use were found.
#define VYR_KX_GEOS_FIND(f) void* f##_at = dlsym(h, #f); all = all && f##_at;
  VYR_KX_GEOS_CALLS(VYR_KX_GEOS_FIND)
#undef VYR_KX_GEOS_FIND
  if (!all) {  // another GEOS than the one built against: as if none were there
    dlclose(h);
    return l;
  }
#define VYR_KX_GEOS_TAKE(f) l->f = reinterpret_cast<decltype(l->f)>(f##_at);
  VYR_KX_GEOS_CALLS(VYR_KX_GEOS_TAKE)
#undef VYR_KX_GEOS_TAKE
  l->loaded = true;
  // The dlopen handle is deliberately left open here: closing it would leave the table's pointers
  // aimed at unmapped code.
  return l;
}

// Owns one GEOS context for a thread. Without GEOS, h stays null and the destructor has nothing to
// finish.
struct Handle {
  GEOSContextHandle_t h = nullptr;
  Handle() {
    if (!geos_lib().loaded) return;
    h = geos_lib().GEOS_init_r();
    geos_lib().GEOSContext_setErrorMessageHandler_r(h, quiet, nullptr);
    geos_lib().GEOSContext_setNoticeMessageHandler_r(h, quiet, nullptr);
  }
  ~Handle() { if (h) geos_lib().GEOS_finish_r(h); }
};

struct GeomDel {
  GEOSContextHandle_t h;
  void operator()(GEOSGeometry* g) const { if (g) geos_lib().GEOSGeom_destroy_r(h, g); }
};
using Geom = std::unique_ptr<GEOSGeometry, GeomDel>;

// Copies points [from, to) into a new sequence that starts at 0: from 4 and to 8 read xy[8] to
// xy[15] into positions 0 to 3. The geometry constructor it is passed to becomes its owner.
GEOSCoordSequence* seq(GEOSContextHandle_t h, const int64_t* xy, int32_t from, int32_t to) {
  GEOSCoordSequence* cs = geos_lib().GEOSCoordSeq_create_r(h, static_cast<unsigned>(to - from), 2);
  if (!cs) return nullptr;
  for (int32_t i = from; i < to; ++i)
    geos_lib().GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i - from), static_cast<double>(xy[2 * i]),
                         static_cast<double>(xy[2 * i + 1]));
  return cs;
}

// Takes the part's first ring as shell and the others as holes. With part_offsets {0, 2, 3}, part
// 0 has shell 0 and hole 1, and part 1 has shell 2 alone. Offsets are used unchecked, so to_geos
// runs check_structure first.
GEOSGeometry* polygon(GEOSContextHandle_t h, const COMPRESSED_FEATURE* s, int32_t part) {
  const int32_t r0 = s->part_offsets[part], r1 = s->part_offsets[part + 1];
  GEOSGeometry* shell = geos_lib().GEOSGeom_createLinearRing_r(
      h, seq(h, s->pts, s->subpart_offsets[r0], s->subpart_offsets[r0 + 1]));
  if (!shell) return nullptr;
  std::vector<GEOSGeometry*> holes;
  for (int32_t r = r0 + 1; r < r1; ++r) {
    GEOSGeometry* ring = geos_lib().GEOSGeom_createLinearRing_r(
        h, seq(h, s->pts, s->subpart_offsets[r], s->subpart_offsets[r + 1]));
    if (!ring) {
      // Nothing owns the shell and the earlier holes until the polygon exists, so they are
      // released by hand here.
      geos_lib().GEOSGeom_destroy_r(h, shell);
      for (auto* g : holes) geos_lib().GEOSGeom_destroy_r(h, g);
      return nullptr;
    }
    holes.push_back(ring);
  }
  // The polygon takes over the rings, not the array of pointers, so the vector may go out of
  // scope.
  return geos_lib().GEOSGeom_createPolygon_r(h, shell, holes.data(), static_cast<unsigned>(holes.size()));
}

}  // namespace

// Opened once per process and never closed: handles live in thread-local storage that
// outlives any scope.
const GeosLibrary& geos_lib() {
  // A static local is initialised once even when several threads arrive together. The table is
  // never deleted, so contexts finished at thread exit can still call through it.
  static const GeosLibrary* const l = open_geos(VYR_GEOS_LIBRARY);
  return *l;
}

// The context is made at a thread's first call and finished when that thread ends. Callers borrow
// it and must not finish it or hand it to another thread.
GEOSContextHandle_t geos() {
  thread_local Handle handle;
  return handle.h;
}

// The caller owns this context and must end it with GEOS_finish_r, after destroying the geometries
// made with it.
GEOSContextHandle_t geos_new() {
  if (!geos_lib().loaded) return nullptr;
  GEOSContextHandle_t h = geos_lib().GEOS_init_r();
  if (h) {
    geos_lib().GEOSContext_setErrorMessageHandler_r(h, quiet, nullptr);
    geos_lib().GEOSContext_setNoticeMessageHandler_r(h, quiet, nullptr);
  }
  return h;
}

// The caller owns the result and destroys it with the same handle. Coordinates are copied, so the
// geometry does not depend on the view or the shape afterwards.
GEOSGeometry* to_geos(GEOSContextHandle_t h, const COMPRESSED_FEATURE* shape) {
  if (!shape) return nullptr;
  ActiveView view(shape);
  if (view.rc()) return nullptr;
  // s may be the copy decoded inside view, so view has to stay in scope as long as s is read.
  const COMPRESSED_FEATURE* s = view.shape();
  const int32_t base = base_kind(s->entity);
  if (base == KX_SHAPE_NIL || s->numofpts == 0)
    return geos_lib().GEOSGeom_createEmptyCollection_r(h, GEOS_GEOMETRYCOLLECTION);
  std::vector<int32_t> parts(s->part_offsets, s->part_offsets + s->numparts + 1);
  std::vector<int32_t> subs(s->subpart_offsets, s->subpart_offsets + s->numsubparts + 1);
  // Must come before the loop, which uses these offsets as indexes into pts without further
  // checks.
  if (check_structure(s->entity, s->numofpts, parts, subs)) return nullptr;
  std::vector<GEOSGeometry*> items;
  // Releases the parts built so far; until a collection takes them over, items is their sole
  // owner.
  auto fail = [&]() -> GEOSGeometry* {
    for (auto* g : items) geos_lib().GEOSGeom_destroy_r(h, g);
    return nullptr;
  };
  for (int32_t p = 0; p < s->numparts; ++p) {
    GEOSGeometry* g = nullptr;
    // Points are addressed by part number, not through the offsets: part 3 reads pts[6] and
    // pts[7]. Lines likewise take one subpart for each part, while an area part may span several.
    if (base == KX_SHAPE_POINT) {
      g = geos_lib().GEOSGeom_createPointFromXY_r(h, static_cast<double>(s->pts[2 * p]),
                                       static_cast<double>(s->pts[2 * p + 1]));
    } else if (base == KX_SHAPE_AREA) {
      g = polygon(h, s, p);
    } else {
      g = geos_lib().GEOSGeom_createLineString_r(h, seq(h, s->pts, subs[p], subs[p + 1]));
    }
    if (!g) return fail();
    items.push_back(g);
  }
  const bool multi = (s->entity & KX_SHAPE_MULTIPART) != 0;
  // A shape without the multipart bit is returned as its bare first geometry, not wrapped in a
  // collection of one.
  if (!multi) return items[0];
  int type = base == KX_SHAPE_POINT ? GEOS_MULTIPOINT
             : base == KX_SHAPE_AREA ? GEOS_MULTIPOLYGON : GEOS_MULTILINESTRING;
  GEOSGeometry* c = geos_lib().GEOSGeom_createCollection_r(h, type, items.data(),
                                                static_cast<unsigned>(items.size()));
  return c ? c : fail();
}

// Collects polygons and their rings in local vectors first, so a result without polygons or with a
// short ring leaves s untouched. g stays the caller's.
int32_t area_from_geos(GEOSContextHandle_t h, const GEOSGeometry* g, COMPRESSED_FEATURE* s) {
  std::vector<const GEOSGeometry*> polys;
  // An explicit stack walks nested collections. Points and lines, which a repair can leave behind,
  // match neither branch and are dropped.
  std::vector<const GEOSGeometry*> stack{g};
  while (!stack.empty()) {
    const GEOSGeometry* c = stack.back();
    stack.pop_back();
    int t = geos_lib().GEOSGeomTypeId_r(h, c);
    if (t == GEOS_POLYGON) {
      if (!geos_lib().GEOSisEmpty_r(h, c)) polys.push_back(c);
    } else if (t == GEOS_MULTIPOLYGON || t == GEOS_GEOMETRYCOLLECTION) {
      int n = geos_lib().GEOSGetNumGeometries_r(h, c);
      // Children are pushed last to first so that they pop in their original order, which keeps
      // the part order of the input.
      for (int i = n - 1; i >= 0; --i) stack.push_back(geos_lib().GEOSGetGeometryN_r(h, c, i));
    }
  }
  if (polys.empty()) return KX_TOO_FEW_POINTS;
  std::vector<int64_t> xy;
  std::vector<int32_t> parts{0}, subs{0};
  auto add_ring = [&](const GEOSGeometry* ring) -> bool {
    const GEOSCoordSequence* cs = geos_lib().GEOSGeom_getCoordSeq_r(h, ring);
    unsigned n = 0;
    // A closed ring needs at least four points, the last repeating the first.
    if (!cs || !geos_lib().GEOSCoordSeq_getSize_r(h, cs, &n) || n < 4) return false;
    for (unsigned i = 0; i < n; ++i) {
      double x, y;
      geos_lib().GEOSCoordSeq_getXY_r(h, cs, i, &x, &y);
      // Vertices computed where edges cross can be fractional, so they are rounded to whole system
      // units; in the default rounding mode 2.5 becomes 2.
      xy.push_back(static_cast<int64_t>(std::nearbyint(x)));
      xy.push_back(static_cast<int64_t>(std::nearbyint(y)));
    }
    subs.push_back(static_cast<int32_t>(xy.size() / 2));
    return true;
  };
  for (const GEOSGeometry* p : polys) {
    if (!add_ring(geos_lib().GEOSGetExteriorRing_r(h, p))) return KX_RING_TOO_FEW_POINTS;
    int nh = geos_lib().GEOSGetNumInteriorRings_r(h, p);
    for (int i = 0; i < nh; ++i)
      if (!add_ring(geos_lib().GEOSGetInteriorRingN_r(h, p, i))) return KX_RING_TOO_FEW_POINTS;
    // Records where the next part's rings begin. A first polygon with a 5-point shell and a
    // 4-point hole leaves subs {0, 5, 9}, so 2 is added to parts.
    parts.push_back(static_cast<int32_t>(subs.size() - 1));
  }
  const int64_t n = static_cast<int64_t>(xy.size() / 2);
  // The sizes passed include the closing offset, one more than the rings and parts, since the
  // copies below write that many entries.
  int32_t rc = reserve(s, n, static_cast<int64_t>(subs.size()), static_cast<int64_t>(parts.size()),
                       false, false);
  if (rc) return rc;
  std::memcpy(s->pts, xy.data(), xy.size() * sizeof(int64_t));
  std::memcpy(s->part_offsets, parts.data(), parts.size() * sizeof(int32_t));
  std::memcpy(s->subpart_offsets, subs.data(), subs.size() * sizeof(int32_t));
  s->numofpts = static_cast<int32_t>(n);
  s->numparts = static_cast<int32_t>(parts.size() - 1);
  s->numsubparts = static_cast<int32_t>(subs.size() - 1);
  s->entity = static_cast<int16_t>(KX_SHAPE_AREA | (s->numparts > 1 ? KX_SHAPE_MULTIPART : 0));
  // The rings were read as x and y alone, so the record may no longer claim Z or M values.
  s->flags = (s->flags & ~(KX_SF_HAS_Z | KX_SF_HAS_M)) | KX_SF_ACTIVE;
  s->area_flag = s->length_flag = 0;
  // Needs the new points and counts in place, so it follows the copies.
  compute_envelope(s);
  return KX_SUCCESS;
}

namespace {

// Maps GEOS's English reason to a ring fault by substring. A missing or unknown reason falls
// through to KX_SELF_INTERSECTING.
int32_t reason_code(const char* reason) {
  std::string r = reason ? reason : "";
  // Has to be tested before the plain "Self-intersection", which this text also contains and which
  // would otherwise win.
  if (r.find("Ring Self-intersection") != std::string::npos) return KX_RING_SELF_TOUCH;
  if (r.find("Self-intersection") != std::string::npos) return KX_SELF_INTERSECTING;
  if (r.find("Hole lies outside shell") != std::string::npos) return KX_HOLE_OUTSIDE;
  if (r.find("Too few points") != std::string::npos) return KX_RING_TOO_FEW_POINTS;
  if (r.find("not closed") != std::string::npos) return KX_RING_NOT_CLOSED;
  if (r.find("Nested") != std::string::npos || r.find("nested") != std::string::npos ||
      r.find("disconnected") != std::string::npos || r.find("Duplicate") != std::string::npos)
    return KX_RINGS_OVERLAP;
  return KX_SELF_INTERSECTING;
}

}  // namespace

}  // namespace vyr::kx

using namespace vyr::kx;

extern "C" {

// Runs from cheap to costly: null arrays, offsets, ring closure, the plain area check, and GEOS
// last. Nil and empty shapes pass at once.
int32_t KxsShapeVerify(const COMPRESSED_FEATURE* shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape) return KX_NULL_ARGUMENT;
    ActiveView view(shape);
    if (view.rc()) return view.rc();
    const COMPRESSED_FEATURE* s = view.shape();
    const int32_t base = base_kind(s->entity);
    if (base == KX_SHAPE_NIL || s->numofpts == 0) return KX_SUCCESS;
    if (!s->pts || !s->part_offsets || !s->subpart_offsets) return KX_CORRUPT;
    // Fewer than no offsets is no structure at all.
    if (s->numparts < -1 || s->numsubparts < -1) return KX_FAILURE;
    // Checked in place: a shape is verified for every row a load inserts.
    const int32_t* subs = s->subpart_offsets;
    // Counts of -1 pass the test above and become size 0 here, since size_t(-1) + 1 wraps to 0; a
    // lower count would wrap to a huge size.
    int32_t rc = check_structure(s->entity, s->numofpts, s->part_offsets, size_t(s->numparts) + 1, subs,
                                 size_t(s->numsubparts) + 1);
    if (rc) return rc;
    if (base == KX_SHAPE_POINT || base == KX_SHAPE_LINE) return KX_SUCCESS;
    if (base == KX_SHAPE_AREA) {
      for (int32_t r = 0; r < s->numsubparts; ++r) {
        // a and b are the ring's first and last points: offsets 0 and 5 compare points 0 and 4.
        int32_t a = subs[r], b = subs[r + 1] - 1;
        if (s->pts[2 * a] != s->pts[2 * b] || s->pts[2 * a + 1] != s->pts[2 * b + 1])
          return KX_RING_NOT_CLOSED;
      }
      // Most areas are plainly valid; GEOS decides the rest and gives its reason.
      if (area_plainly_valid(s)) return KX_SUCCESS;
    }
    GEOSContextHandle_t h = geos();
    if (!h) return KX_GEOMETRY_ENGINE;
    GEOSGeometry* g = to_geos(h, s);
    if (!g) return KX_GEOMETRY_ENGINE;
    if (base == KX_SHAPE_SIMPLE_LINE) {
      char simple = geos_lib().GEOSisSimple_r(h, g);
      geos_lib().GEOSGeom_destroy_r(h, g);
      // GEOS answers 2 when the test itself fails, and that is reported like 0, as
      // self-intersecting.
      return simple == 1 ? KX_SUCCESS : KX_SELF_INTERSECTING;
    }
    char* reason = nullptr;
    // Flag 0 asks for the strict rule, under which a ring touching itself to form a hole is
    // invalid. The reason string belongs to the caller and must go back through GEOSFree_r.
    char valid = geos_lib().GEOSisValidDetail_r(h, g, 0, &reason, nullptr);
    rc = valid == 1 ? KX_SUCCESS : reason_code(reason);
    if (reason) geos_lib().GEOSFree_r(h, reason);
    geos_lib().GEOSGeom_destroy_r(h, g);
    return rc;
  });
}

// Rebuilds the area part by part, repairs it, merges the parts and writes the result to dst.
int32_t KxsCleanArea(const COMPRESSED_FEATURE* src, COMPRESSED_FEATURE* dst) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!src || !dst) return KX_NULL_ARGUMENT;
    if (base_kind(src->entity) != KX_SHAPE_AREA) return KX_INVALID_SHAPE_TYPE;
    // Close open rings and drop rings too short to close before handing them to GEOS.
    GEOSContextHandle_t h = geos();
    if (!h) return KX_GEOMETRY_ENGINE;
    std::vector<GEOSGeometry*> polys;
    for (int32_t p = 0; p < src->numparts; ++p) {
      std::vector<GEOSGeometry*> rings;
      for (int32_t r = src->part_offsets[p]; r < src->part_offsets[p + 1]; ++r) {
        int32_t a = src->subpart_offsets[r], b = src->subpart_offsets[r + 1];
        std::vector<int64_t> xy(src->pts + 2 * a, src->pts + 2 * b);
        if (xy.size() >= 2 && (xy[0] != xy[xy.size() - 2] || xy[1] != xy.back())) {
          xy.push_back(xy[0]);
          xy.push_back(xy[1]);
        }
        // Eight values are four points. An open triangle grows from 6 values to 8 and stays; a
        // two-point ring reaches only 6 and is skipped.
        if (xy.size() < 8) continue;
        GEOSGeometry* ring = geos_lib().GEOSGeom_createLinearRing_r(
            h, [&] {
              GEOSCoordSequence* cs = geos_lib().GEOSCoordSeq_create_r(h, static_cast<unsigned>(xy.size() / 2), 2);
              for (size_t i = 0; cs && i < xy.size() / 2; ++i)
                geos_lib().GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i), static_cast<double>(xy[2 * i]),
                                     static_cast<double>(xy[2 * i + 1]));
              return cs;
            }());
        if (ring) rings.push_back(ring);
      }
      if (rings.empty()) continue;
      GEOSGeometry* poly = geos_lib().GEOSGeom_createPolygon_r(h, rings[0], rings.data() + 1,
                                                    static_cast<unsigned>(rings.size() - 1));
      if (poly) polys.push_back(poly);
    }
    if (polys.empty()) return KX_TOO_FEW_POINTS;
    GEOSGeometry* all = geos_lib().GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polys.data(),
                                                    static_cast<unsigned>(polys.size()));
    if (!all) return KX_GEOMETRY_ENGINE;
    // Each part is repaired on its own, then the parts are merged.
    GEOSGeometry* valid = geos_lib().GEOSMakeValid_r(h, all);
    // Each stage's input is destroyed before its result is tested, so a failed stage does not leak
    // it.
    geos_lib().GEOSGeom_destroy_r(h, all);
    if (!valid) return KX_GEOMETRY_ENGINE;
    GEOSGeometry* merged = geos_lib().GEOSUnaryUnion_r(h, valid);
    geos_lib().GEOSGeom_destroy_r(h, valid);
    if (!merged) return KX_GEOMETRY_ENGINE;
    // Shares the source's coordref pointer, not a copy, and leaves one already set in dst alone.
    // It stays set even if the next step fails.
    if (!dst->coordref) dst->coordref = src->coordref;
    int32_t rc = area_from_geos(h, merged, dst);
    geos_lib().GEOSGeom_destroy_r(h, merged);
    return rc;
  });
}

int32_t KxShapeSetInclusionsAreRings(COMPRESSED_FEATURE* s, int32_t on) {
  if (!s) return KX_NULL_ARGUMENT;
  if (on) s->flags |= KX_SF_INCLUSIONS_ARE_RINGS;
  else s->flags &= ~KX_SF_INCLUSIONS_ARE_RINGS;
  return KX_SUCCESS;
}

// Compares each pair of rings within a part, not across parts, and answers 1 at the first contact.
// Null, empty and non-area shapes give 0.
int32_t KxShapeHasJoinedRings(const COMPRESSED_FEATURE* s) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!s || base_kind(s->entity) != KX_SHAPE_AREA || s->numofpts == 0) return 0;
    GEOSContextHandle_t h = geos();
    if (!h) return 1;  // cannot tell without GEOS: the caller's full check decides (and says why)
    for (int32_t p = 0; p < s->numparts; ++p) {
      std::vector<GEOSGeometry*> rings;
      for (int32_t r = s->part_offsets[p]; r < s->part_offsets[p + 1]; ++r)
        rings.push_back(geos_lib().GEOSGeom_createLineString_r(
            h, seq(h, s->pts, s->subpart_offsets[r], s->subpart_offsets[r + 1])));
      bool joined = false;
      for (size_t i = 0; i < rings.size() && !joined; ++i)
        for (size_t j = i + 1; j < rings.size() && !joined; ++j)
          joined = rings[i] && rings[j] && geos_lib().GEOSIntersects_r(h, rings[i], rings[j]) == 1;
      // The pair loops stop early once joined is set, but this cleanup still runs before the
      // return.
      for (auto* g : rings) if (g) geos_lib().GEOSGeom_destroy_r(h, g);
      if (joined) return 1;
    }
    return 0;
  });
}

int32_t KxShapeInclusionsToRings(COMPRESSED_FEATURE* s) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    // Inclusions are kept as rings of their part already.
    return s ? KX_SUCCESS : KX_NULL_ARGUMENT;
  });
}

}  // extern "C"
