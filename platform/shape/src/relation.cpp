// Relations between a search shape and features: GEOS prepared geometries, made
// once per search record and reused for every feature.
#include <cctype>
#include <cstring>
#include <new>

#include "vyr/errors.h"
#include "vyr/shape/relation.h"
#include "geos_bridge.h"
#include "internal.h"

using namespace vyr::kx;

namespace {

// Owns the GEOS context, the search geometry and its prepared form for one search record. The
// destructor goes in reverse order of creation: the prepared geometry refers to g, and both need
// the context h to be freed. The null tests let a half-built object be deleted as well.
struct Prepared {
  GEOSContextHandle_t h = nullptr;
  GEOSGeometry* g = nullptr;
  const GEOSPreparedGeometry* pg = nullptr;
  ~Prepared() {
    if (pg) geos_lib().GEOSPreparedGeom_destroy_r(h, pg);
    if (g) geos_lib().GEOSGeom_destroy_r(h, g);
    if (h) geos_lib().GEOS_finish_r(h);
  }
};

// Builds the prepared geometry on the first call and keeps it in rec->prepared for later ones. A
// changed rec->shape is not noticed, so KxsSearchRecordRelease has to run before a record gets
// another shape. *out is written only on success and is borrowed: the record stays the owner.
int32_t prepare(KxSearchRecord* rec, Prepared** out) {
  if (!rec || !rec->shape) return KX_NO_SEARCH_SHAPE;
  if (!rec->prepared) {
    auto* p = new (std::nothrow) Prepared;
    if (!p) return KX_OUT_OF_MEMORY;
    p->h = geos_new();
    if (p->h) p->g = to_geos(p->h, rec->shape);
    if (p->g) p->pg = geos_lib().GEOSPrepare_r(p->h, p->g);
    // One test covers all three steps, because pg stays null when the context, the conversion or
    // the preparation fails. Nothing is cached in that case, so the next call tries again.
    if (!p->pg) {
      delete p;
      return KX_GEOMETRY_ENGINE;
    }
    rec->prepared = p;
  }
  *out = static_cast<Prepared*>(rec->prepared);
  return KX_SUCCESS;
}

// One row of the method table: client number, kx number.
struct MethodPair { int32_t client, kx; };
constexpr MethodPair kMethods[] = {
    {0, KX_SM_ENVELOPE}, {1, KX_SM_ENVELOPE_BY_GRID}, {2, KX_SM_INTERSECTS},
    {3, KX_SM_TOUCHES},  {4, KX_SM_OVERLAPS},         {5, KX_SM_CROSSES},
    {6, KX_SM_WITHIN},   {7, KX_SM_CONTAINS},         {8, KX_SM_RELATE},
};

// Edges that touch count as meeting.
bool envelopes_meet(const int64_t a[4], const int64_t b[4]) {
  // Both envelopes are minx, miny, maxx, maxy. With a = {0,0,10,10}, b = {10,5,20,15} meets it
  // because 10 < 10 is false; a b starting at x = 11 would not.
  return !(a[2] < b[0] || a[3] < b[1] || b[2] < a[0] || b[3] < a[1]);
}

// Search shape envelope from its points (the record may not carry a current one).
void search_envelope(const COMPRESSED_FEATURE* shape, int64_t e[4]) {
  ActiveView view(shape);
  // The shallow copy takes the computed envelope, which leaves the caller's const shape unchanged.
  // It shares the view's arrays, so it is used only while the view exists.
  COMPRESSED_FEATURE tmp = *view.shape();
  compute_envelope(&tmp);
  e[0] = tmp.minx; e[1] = tmp.miny; e[2] = tmp.maxx; e[3] = tmp.maxy;
}

// Picks the geometry by how far the envelope has collapsed: {5,5,5,5} becomes a point, {0,3,10,3}
// a line from (0,3) to (10,3), and one with width and height a rectangle. The caller destroys the
// result.
GEOSGeometry* envelope_geom(GEOSContextHandle_t h, const int64_t e[4]) {
  double x0 = static_cast<double>(e[0]), y0 = static_cast<double>(e[1]);
  double x1 = static_cast<double>(e[2]), y1 = static_cast<double>(e[3]);
  if (x0 == x1 && y0 == y1) return geos_lib().GEOSGeom_createPointFromXY_r(h, x0, y0);
  if (x0 == x1 || y0 == y1) {
    GEOSCoordSequence* cs = geos_lib().GEOSCoordSeq_create_r(h, 2, 2);
    if (!cs) return nullptr;
    geos_lib().GEOSCoordSeq_setXY_r(h, cs, 0, x0, y0);
    geos_lib().GEOSCoordSeq_setXY_r(h, cs, 1, x1, y1);
    // The line string takes over the coordinate sequence, so cs must not be destroyed here.
    return geos_lib().GEOSGeom_createLineString_r(h, cs);
  }
  return geos_lib().GEOSGeom_createRectangle_r(h, x0, y0, x1, y1);
}

}  // namespace

extern "C" {

int32_t KxsMethodFromClient(int32_t client) {
  for (const auto& m : kMethods)
    if (m.client == client) return m.kx;
  // The error code comes back in place of a method number, so callers have to test for it before
  // using the result.
  return QO_INVALID_PARAM_VALUE;
}

int32_t KxsMethodToClient(int32_t kx) {
  for (const auto& m : kMethods)
    if (m.kx == kx) return m.client;
  return QO_INVALID_PARAM_VALUE;
}

void KxsSearchRecordRelease(KxSearchRecord* rec) {
  if (!rec) return;
  // Deleting null does nothing, so a record that was never prepared, or was released before, can
  // be passed again.
  delete static_cast<Prepared*>(rec->prepared);
  rec->prepared = nullptr;
}

int32_t KxsSrchComp(KxSearchRecord* rec, const COMPRESSED_FEATURE* shape, int32_t method,
                    int32_t* result, char* relation, int32_t detail) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!rec || !shape) return KX_NULL_ARGUMENT;
    // Emptied before any test, so a call without a matrix leaves an empty string and not the text
    // of an earlier feature.
    if (relation) relation[0] = 0;
    if (method == KX_SM_ENVELOPE || method == KX_SM_ENVELOPE_BY_GRID) {
      if (!rec->shape) return KX_NO_SEARCH_SHAPE;
      int64_t se[4], fe[4];
      search_envelope(rec->shape, se);
      search_envelope(shape, fe);
      bool meet = !KxShapeIsNil(rec->shape) && !KxShapeIsNil(shape) && envelopes_meet(fe, se);
      // The bit is or-ed in and never cleared here, so the caller sets *result to its starting
      // value. The return code carries the same answer.
      if (meet && result) *result |= KX_RESULT_HOLDS;
      return meet ? KX_SUCCESS : KX_FALSE;
    }
    switch (method) {
      case KX_SM_TOUCHES: case KX_SM_OVERLAPS: case KX_SM_CROSSES: case KX_SM_INTERSECTS:
      case KX_SM_WITHIN: case KX_SM_CONTAINS: case KX_SM_RELATE: break;
      default: return KX_INVALID_RELATION;
    }
    Prepared* p = nullptr;
    int32_t rc = prepare(rec, &p);
    if (rc) return rc;
    // The feature is built in the record's own GEOS context, so two threads must not use one
    // search record at the same time.
    GEOSGeometry* f = to_geos(p->h, shape);
    if (!f) return KX_CORRUPT;
    char holds = 0;
    if (detail || method == KX_SM_RELATE) {
      // The feature is the first geometry and the search shape the second, so matrix rows belong
      // to the feature. The prepared calls below take the search shape first.
      char* m = geos_lib().GEOSRelate_r(p->h, f, p->g);
      if (!m) {
        geos_lib().GEOSGeom_destroy_r(p->h, f);
        return KX_GEOMETRY_ENGINE;
      }
      if (relation) {
        std::strncpy(relation, m, KX_RELATION_BUFFER_SIZE - 1);
        relation[KX_RELATION_BUFFER_SIZE - 1] = 0;
      }
      geos_lib().GEOSFree_r(p->h, m);
    }
    switch (method) {
      case KX_SM_TOUCHES: holds = geos_lib().GEOSPreparedTouches_r(p->h, p->pg, f); break;
      case KX_SM_OVERLAPS: holds = geos_lib().GEOSPreparedOverlaps_r(p->h, p->pg, f); break;
      case KX_SM_CROSSES: holds = geos_lib().GEOSPreparedCrosses_r(p->h, p->pg, f); break;
      case KX_SM_INTERSECTS: holds = geos_lib().GEOSPreparedIntersects_r(p->h, p->pg, f); break;
      // The feature within the search shape: the search shape contains it.
      case KX_SM_WITHIN: holds = geos_lib().GEOSPreparedContains_r(p->h, p->pg, f); break;
      // The operands are swapped here too: the feature contains the search shape when the search
      // shape is within the feature.
      case KX_SM_CONTAINS: holds = geos_lib().GEOSPreparedWithin_r(p->h, p->pg, f); break;
      case KX_SM_RELATE: holds = 1; break;  // the matrix is judged by KxEvaluateRelation
    }
    geos_lib().GEOSGeom_destroy_r(p->h, f);
    // GEOS predicates return 0 for false, 1 for true and 2 for an exception. The 2 has to be
    // caught before holds is read as a truth value.
    if (holds == 2) return KX_GEOMETRY_ENGINE;
    if (holds && result) *result |= KX_RESULT_HOLDS;
    return holds ? KX_SUCCESS : KX_FALSE;
  });
}

// Tells from an envelope alone whether features inside it can match, so that a whole group may be
// accepted or ruled out without testing each one. KX_ENV_OPEN means that the features themselves
// must be compared.
int32_t KxsEnvSect(KxSearchRecord* rec, const int64_t e[4]) {
  if (!rec || !e) return KX_NULL_ARGUMENT;
  if (e[0] > e[2] || e[1] > e[3]) return KX_CORRUPT;
  // The record stores the method one higher than the kx number. A stored 0 becomes -1 here and is
  // answered with KX_ENV_OPEN.
  const int32_t method = rec->method - 1;
  if (method < 0 || method == KX_SM_RELATE) return KX_ENV_OPEN;
  Prepared* p = nullptr;
  int32_t rc = prepare(rec, &p);
  if (rc) return rc;
  GEOSGeometry* g = envelope_geom(p->h, e);
  if (!g) return KX_GEOMETRY_ENGINE;
  int32_t answer = KX_ENV_OPEN;
  char meets = geos_lib().GEOSPreparedIntersects_r(p->h, p->pg, g);
  if (meets == 0) {
    // No common point with the whole envelope: none with anything inside it.
    answer = KX_ENV_CANNOT_HOLD;
  } else if (meets == 1 && (method == KX_SM_INTERSECTS || method == KX_SM_WITHIN)) {
    // A feature inside an envelope that lies in the search shape's interior meets it
    // and lies within it.
    if (geos_lib().GEOSPreparedContainsProperly_r(p->h, p->pg, g) == 1) answer = KX_ENV_HOLDS;
  }
  geos_lib().GEOSGeom_destroy_r(p->h, g);
  if (meets == 2) return KX_GEOMETRY_ENGINE;
  return answer;
}

int32_t KxEvaluateRelation(int32_t, int32_t, int32_t, const char* relation, const char* pattern) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!relation || !pattern) return KX_NULL_ARGUMENT;
    // Nine characters are required before the loop indexes them. This also keeps a null character
    // away from strchr, which would find it at the end of its list.
    if (std::strlen(relation) != 9 || std::strlen(pattern) != 9) return KX_INVALID_RELATION;
    for (int i = 0; i < 9; ++i) {
      char p = static_cast<char>(std::toupper(static_cast<unsigned char>(pattern[i])));
      char r = static_cast<char>(std::toupper(static_cast<unsigned char>(relation[i])));
      if (!std::strchr("TF*012", p) || !std::strchr("F012", r)) return KX_INVALID_RELATION;
      // T accepts 0, 1 or 2, * accepts anything, and other characters must be equal. Pattern
      // T*F**F*** against 2FF1FF212 passes at positions 0, 2 and 5 and returns 1; with 1 at
      // position 2 it returns 0.
      bool ok = p == '*' || (p == 'T' && r != 'F') || p == r;
      if (!ok) return 0;
    }
    return 1;
  });
}

}  // extern "C"
