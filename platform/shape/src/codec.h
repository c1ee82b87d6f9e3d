// Intermediate geometry tree shared by the text and binary readers and writers.
#pragma once

#include <cstdint>
#include <vector>

#include "internal.h"

namespace vyr::kx {

struct Coord { double x, y, z, m; };
// parts -> subparts (paths or rings) -> coordinates. A point is a part with one
// subpart of one coordinate.
struct GeomTree {
  int32_t base = KX_SHAPE_NIL;  // KX_SHAPE_POINT, KX_SHAPE_LINE or KX_SHAPE_AREA
  bool multi = false;
  bool z = false, m = false;
  std::vector<std::vector<std::vector<Coord>>> parts;
};

// OGC type 1..6 of a kind (0 for nil).
int32_t ogc_type(int32_t base, bool multi);
int32_t tree_to_plane(const GeomTree& t, PlaneShape* p);
void plane_to_tree(const PlaneShape& p, GeomTree* t);
// A tree read from a text or binary form into the shape (left nil on failure). rc is the
// reader's result: a failed read only empties the shape.
int32_t tree_into_shape(int32_t rc, const GeomTree& t, COMPRESSED_FEATURE* shape);
// The same for a plane form already read.
int32_t plane_into_shape(int32_t rc, const PlaneShape& p, COMPRESSED_FEATURE* shape);

}  // namespace vyr::kx
