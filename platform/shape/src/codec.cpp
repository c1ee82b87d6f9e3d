// Geometry tree <-> plane shape.
#include "codec.h"

namespace vyr::kx {

// Moves geometry between the nested tree used by the readers and writers and the flat plane form,
// where offset arrays mark the parts and subparts. Readers go from tree to plane to shape through
// tree_into_shape, or enter at plane_into_shape, and both carry an earlier error through so that a
// failed read ends in an emptied shape. Writers use plane_to_tree.
int32_t ogc_type(int32_t base, bool multi) {
  switch (base) {
    case KX_SHAPE_POINT: return multi ? 4 : 1;
    case KX_SHAPE_LINE:
    case KX_SHAPE_SIMPLE_LINE: return multi ? 5 : 2;
    case KX_SHAPE_AREA: return multi ? 6 : 3;
    default: return 0;
  }
}

int32_t tree_to_plane(const GeomTree& t, PlaneShape* p) {
  *p = PlaneShape{};
  if (t.parts.empty()) return KX_SUCCESS;  // nil
  if (!t.multi && t.parts.size() != 1) return KX_INVALID_SHAPE_TYPE;
  p->kind = t.base | (t.multi ? KX_SHAPE_MULTIPART : 0);
  p->has_z = t.z;
  p->has_m = t.m;
  // Both offset arrays start at 0 and gain one end per entry: a polygon with rings of 5 and 4
  // points gives subpart_offsets {0, 5, 9} and part_offsets {0, 2}.
  p->part_offsets.push_back(0);
  p->subpart_offsets.push_back(0);
  int64_t npts = 0;
  for (const auto& part : t.parts) {
    if (part.empty()) return KX_CORRUPT;
    for (const auto& sub : part) {
      if (sub.empty()) return KX_CORRUPT;
      for (const Coord& c : sub) {
        if (++npts > kMaxPoints) return KX_TOO_MANY_POINTS;
        p->xy.push_back(c.x);
        p->xy.push_back(c.y);
        if (t.z) p->z.push_back(c.z);
        if (t.m) p->m.push_back(c.m);
      }
      p->subpart_offsets.push_back(static_cast<int32_t>(npts));
    }
    p->part_offsets.push_back(static_cast<int32_t>(p->subpart_offsets.size() - 1));
  }
  return KX_SUCCESS;
}

int32_t plane_into_shape(int32_t rc, const PlaneShape& p, COMPRESSED_FEATURE* shape) {
  if (!rc) rc = from_plane(p, shape);
  if (rc) {
    clear_points(shape);
    return rc;
  }
  shape->flags |= KX_SF_ACTIVE;
  return KX_SUCCESS;
}

int32_t tree_into_shape(int32_t rc, const GeomTree& t, COMPRESSED_FEATURE* shape) {
  PlaneShape p;
  if (!rc) rc = tree_to_plane(t, &p);
  return plane_into_shape(rc, p, shape);
}

// A tree written before keeps its arrays: a writer that reuses one allocates nothing
// once they have grown.
void plane_to_tree(const PlaneShape& p, GeomTree* t) {
  t->base = base_kind(p.kind);
  // The tree has no simple line, so that distinction is lost here.
  if (t->base == KX_SHAPE_SIMPLE_LINE) t->base = KX_SHAPE_LINE;
  t->multi = (p.kind & KX_SHAPE_MULTIPART) != 0;
  t->z = p.has_z;
  t->m = p.has_m;
  if (t->base == KX_SHAPE_NIL) {
    t->parts.clear();
    return;
  }
  t->parts.resize(size_t(p.parts()));
  for (int32_t part = 0; part < p.parts(); ++part) {
    std::vector<std::vector<Coord>>& subs = t->parts[size_t(part)];
    const int32_t count = p.part_offsets[part + 1] - p.part_offsets[part];
    // A negative count is taken as 0, since the cast to size_t would turn it into a huge size.
    subs.resize(size_t(count > 0 ? count : 0));
    for (int32_t s = p.part_offsets[part]; s < p.part_offsets[part + 1]; ++s) {
      std::vector<Coord>& cs = subs[size_t(s - p.part_offsets[part])];
      // resize keeps the coordinates of an earlier use, so they are cleared before appending.
      cs.clear();
      for (int32_t i = p.subpart_offsets[s]; i < p.subpart_offsets[s + 1]; ++i)
        cs.push_back({p.xy[2 * i], p.xy[2 * i + 1], p.has_z ? p.z[i] : 0.0, p.has_m ? p.m[i] : 0.0});
    }
  }
}

}  // namespace vyr::kx
