// SQL Server's published geometry and geography serialisation (versions 1 and 2,
// without circular arcs).
#include <cmath>
#include <limits>
#include <vector>

#include "internal.h"
#include "vyr/shape/shape.h"
#include "codec.h"

using namespace vyr::kx;

namespace {

// Converts compressed shapes to SQL Server geometry or geography bytes and back. Writing goes
// through a plane shape to a tree of parts and rings, which write flattens into lists of points,
// figures and shapes and sends through Out, a sink that counts bytes and stores them when it has a
// buffer. Reading runs the other way: read checks counts and offsets before it indexes with them,
// then regroups the figures into the parts of a tree for tree_into_shape. The fields carry no
// tags, so both directions must keep the same field order.
constexpr uint8_t kPropZ = 0x01, kPropM = 0x02, kPropValid = 0x04, kPropPoint = 0x08,
                  kPropSegment = 0x10, kPropHemisphere = 0x20;
constexpr uint8_t kFigInterior = 0, kFigStroke = 1, kFigExterior = 2;

// The offset is the index of the figure's first point. No end is stored: a figure runs up to the
// next figure's offset, or to the last point.
struct Figure { uint8_t attr; int32_t offset; };
// Both numbers are list indices: parent is -1 for the root, and figure is -1 for a shape without
// figures.
struct ShapeRec { int32_t parent, figure; uint8_t type; };

struct Out {
  uint8_t* p;
  size_t size = 0;
  void u8(uint8_t v) { if (p) p[size] = v; size += 1; }
  void i32(int32_t v) {
    // The put call gets a copy of the position, so p stays at the start of the buffer and size
    // alone tells where the next byte goes.
    if (p) { uint8_t* c = p + size; KxPutInteger(&c, c + 4, 1, 1, &v); }
    size += 4;
  }
  void f64(double v) {
    if (p) { uint8_t* c = p + size; KxPutDouble(&c, c + 8, 1, 1, &v); }
    size += 8;
  }
};

int32_t write(const COMPRESSED_FEATURE* s, int32_t srid, int32_t kind, Out& o) {
  if (kind != KX_SQLSERVER_GEOMETRY && kind != KX_SQLSERVER_GEOGRAPHY) return KX_INVALID_SHAPE_TYPE;
  PlaneShape p;
  int32_t rc = to_plane(s, &p);
  if (rc) return rc;
  GeomTree t;
  plane_to_tree(p, &t);
  const bool geog = kind == KX_SQLSERVER_GEOGRAPHY;
  std::vector<Coord> pts;
  std::vector<Figure> figs;
  std::vector<ShapeRec> shapes;
  const uint8_t root_type = t.base == KX_SHAPE_NIL ? 7 : static_cast<uint8_t>(ogc_type(t.base, t.multi));
  // Shape 0 is the root. Its figure is -1 when there are no parts, which read takes as an empty
  // geometry.
  shapes.push_back({-1, t.parts.empty() ? -1 : 0, root_type});
  for (const auto& part : t.parts) {
    // A multipart shape gets one child record per part under root 0, taken before the part's
    // figures are added so that figs.size() is the index of its first one. Two polygons with 2 and
    // 1 rings give children at figures 0 and 2.
    if (t.multi)
      shapes.push_back({0, static_cast<int32_t>(figs.size()),
                        static_cast<uint8_t>(ogc_type(t.base, false))});
    for (size_t r = 0; r < part.size(); ++r) {
      // The first ring of an area part is its exterior and the later ones are holes. Points and
      // lines are marked as strokes.
      uint8_t attr = t.base == KX_SHAPE_AREA ? (r == 0 ? kFigExterior : kFigInterior) : kFigStroke;
      figs.push_back({attr, static_cast<int32_t>(pts.size())});
      pts.insert(pts.end(), part[r].begin(), part[r].end());
    }
  }
  uint8_t props = kPropValid | (t.z ? kPropZ : 0) | (t.m ? kPropM : 0);
  // A lone point or a two-point line is written in short form: a property bit stands in for the
  // point count, and the figure and shape lists are left out. A point without z and m then takes 4
  // + 1 + 1 + 16 = 22 bytes.
  const bool single_point = root_type == 1 && pts.size() == 1;
  const bool segment = root_type == 2 && pts.size() == 2;
  if (single_point) props |= kPropPoint;
  if (segment) props |= kPropSegment;
  o.i32(srid);
  o.u8(1);
  o.u8(props);
  if (!single_point && !segment) o.i32(static_cast<int32_t>(pts.size()));
  for (const Coord& c : pts) {
    // Geography stores latitude first, so y goes out before x; read swaps them back.
    o.f64(geog ? c.y : c.x);
    o.f64(geog ? c.x : c.y);
  }
  // The z values follow as one block after all the x, y pairs, and the m values as another; they
  // are not interleaved with the pairs.
  if (t.z) for (const Coord& c : pts) o.f64(c.z);
  if (t.m) for (const Coord& c : pts) o.f64(c.m);
  if (single_point || segment) return KX_SUCCESS;
  o.i32(static_cast<int32_t>(figs.size()));
  for (const Figure& f : figs) { o.u8(f.attr); o.i32(f.offset); }
  o.i32(static_cast<int32_t>(shapes.size()));
  for (const ShapeRec& r : shapes) { o.i32(r.parent); o.i32(r.figure); o.u8(r.type); }
  return KX_SUCCESS;
}

struct In {
  const uint8_t* p;
  const uint8_t* end;
  int32_t u8(uint8_t* v) {
    if (p >= end) return KX_TRUNCATED;
    *v = *p++;
    return KX_SUCCESS;
  }
  int32_t i32(int32_t* v) { return KxGetInteger(&p, end, 1, 1, v); }
  int32_t f64(double* v) { return KxGetDouble(&p, end, 1, 1, v); }
  size_t left() const { return static_cast<size_t>(end - p); }
};

int32_t read(const uint8_t* bytes, int32_t length, int32_t kind, int32_t* srid, GeomTree* t) {
  if (kind != KX_SQLSERVER_GEOMETRY && kind != KX_SQLSERVER_GEOGRAPHY) return KX_INVALID_SHAPE_TYPE;
  if (!bytes || length < 0) return KX_NULL_ARGUMENT;
  // All later reads go through this cursor, and the limits below are computed from what it has
  // left.
  In in{bytes, bytes + length};
  uint8_t version = 0, props = 0;
  int32_t rc;
  if ((rc = in.i32(srid)) || (rc = in.u8(&version)) || (rc = in.u8(&props))) return rc;
  if (version != 1 && version != 2) return KX_UNSUPPORTED;
  // An unknown property bit could change the layout of what follows, so it is refused instead of
  // ignored.
  if (props & ~(kPropZ | kPropM | kPropValid | kPropPoint | kPropSegment | kPropHemisphere))
    return KX_CORRUPT;
  t->z = props & kPropZ;
  t->m = props & kPropM;
  const bool geog = kind == KX_SQLSERVER_GEOGRAPHY;
  int32_t npts = 0;
  if (props & kPropPoint) npts = 1;
  else if (props & kPropSegment) npts = 2;
  else if ((rc = in.i32(&npts))) return rc;
  const size_t per = 16 + (t->z ? 8 : 0) + (t->m ? 8 : 0);
  // Dividing the bytes left avoids an overflow in npts * per and bounds the allocation below by
  // the input length. With 160 bytes left and 16 per point, a count of 11 is refused.
  if (npts < 0 || static_cast<size_t>(npts) > in.left() / per) return KX_TRUNCATED;
  std::vector<Coord> pts(npts, Coord{0, 0, 0, 0});
  for (Coord& c : pts) {
    double a, b;
    if ((rc = in.f64(&a)) || (rc = in.f64(&b))) return rc;
    c.x = geog ? b : a;
    c.y = geog ? a : b;
  }
  if (t->z) for (Coord& c : pts) if ((rc = in.f64(&c.z))) return rc;
  if (t->m) for (Coord& c : pts) if ((rc = in.f64(&c.m))) return rc;
  // The short forms end after the coordinates, so the single part is built here, without figure or
  // shape lists.
  if (props & (kPropPoint | kPropSegment)) {
    t->base = (props & kPropPoint) ? KX_SHAPE_POINT : KX_SHAPE_LINE;
    t->parts.push_back({pts});
    return KX_SUCCESS;
  }
  int32_t nfig = 0, nshape = 0;
  if ((rc = in.i32(&nfig))) return rc;
  // A figure takes 5 bytes: one for the attribute and four for the offset.
  if (nfig < 0 || static_cast<size_t>(nfig) > in.left() / 5) return KX_TRUNCATED;
  std::vector<Figure> figs(nfig);
  for (Figure& f : figs) {
    if ((rc = in.u8(&f.attr)) || (rc = in.i32(&f.offset))) return rc;
    if (version == 2 && f.attr > 1) return KX_UNSUPPORTED;  // arcs and composite curves
    if (version == 1 && f.attr > 2) return KX_CORRUPT;
    // Offsets must rise strictly and stay below npts, so each figure owns at least one point and
    // figure_points can't build a reversed range. The first figure has no predecessor to compare
    // with.
    if (f.offset < 0 || f.offset >= npts || (&f != figs.data() && f.offset <= (&f - 1)->offset))
      return KX_CORRUPT;
  }
  // A first offset above 0 would leave leading points that belong to no figure.
  if (!figs.empty() && figs[0].offset != 0) return KX_CORRUPT;
  if ((rc = in.i32(&nshape))) return rc;
  // A shape record takes 9 bytes (4 + 4 + 1). At least one is required, because shapes[0] is read
  // below as the root.
  if (nshape <= 0 || static_cast<size_t>(nshape) > in.left() / 9) return KX_TRUNCATED;
  std::vector<ShapeRec> shapes(nshape);
  for (ShapeRec& s : shapes)
    if ((rc = in.i32(&s.parent)) || (rc = in.i32(&s.figure)) || (rc = in.u8(&s.type))) return rc;
  if (version == 2 && in.left() > 0) return KX_UNSUPPORTED;  // segments of curves
  const ShapeRec& root = shapes[0];
  if (root.parent != -1 || root.type < 1 || root.type > 7) return KX_CORRUPT;
  // A collection is accepted when it has no members; the tree then stays without parts.
  if (root.type == 7) return nshape == 1 ? KX_SUCCESS : KX_INVALID_SHAPE_TYPE;
  // Multi types lie three above their single types: 6 (multipolygon) gives 3 (polygon).
  const int single = root.type > 3 ? root.type - 3 : root.type;
  t->base = single == 1 ? KX_SHAPE_POINT : single == 2 ? KX_SHAPE_LINE : KX_SHAPE_AREA;
  t->multi = root.type > 3;
  if (root.figure < 0) return nshape == 1 ? KX_SUCCESS : KX_CORRUPT;
  // Figures of a shape run from its own first figure to the next shape's first figure.
  auto figure_points = [&](int32_t f) {
    int32_t a = figs[f].offset, b = f + 1 < nfig ? figs[f + 1].offset : npts;
    return std::vector<Coord>(pts.begin() + a, pts.begin() + b);
  };
  std::vector<std::pair<int32_t, int32_t>> ranges;  // figure ranges per part
  if (!t->multi) {
    // A single geometry has no child records, and its figures start at 0 and take up the whole
    // list.
    if (nshape != 1 || root.figure != 0) return KX_CORRUPT;
    ranges.push_back({0, nfig});
  } else {
    std::vector<int32_t> starts;
    for (int32_t i = 1; i < nshape; ++i) {
      // Members must hang directly under the root and have the matching single type, so nested and
      // mixed collections are refused.
      if (shapes[i].parent != 0 || shapes[i].type != single) return KX_INVALID_SHAPE_TYPE;
      if (shapes[i].figure < 0) continue;  // an empty member
      // Starts must rise strictly, since each member's range ends where the next one begins.
      if (shapes[i].figure >= nfig || (!starts.empty() && shapes[i].figure <= starts.back()))
        return KX_CORRUPT;
      starts.push_back(shapes[i].figure);
    }
    // Each range is half open. Starts 0 and 2 with nfig 3 give the ranges 0 to 2 and 2 to 3.
    for (size_t i = 0; i < starts.size(); ++i)
      ranges.push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] : nfig});
  }
  for (auto [a, b] : ranges) {
    if (a >= b) return KX_CORRUPT;
    // Several figures in one part make sense for polygons, where they are rings; a point or a line
    // has exactly one.
    if (single != 3 && b - a != 1) return KX_CORRUPT;
    std::vector<std::vector<Coord>> part;
    for (int32_t f = a; f < b; ++f) part.push_back(figure_points(f));
    if (single == 1 && part[0].size() != 1) return KX_CORRUPT;
    t->parts.push_back(std::move(part));
  }
  return KX_SUCCESS;
}

}  // namespace

extern "C" {

int32_t KxShapeGetSqlServerSize(const COMPRESSED_FEATURE* s, int32_t kind, int32_t* size) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!s || !size) return KX_NULL_ARGUMENT;
    Out o{nullptr};
    // A dry run of write without a buffer gives the size. The srid has a fixed width, so 0 gives
    // the same count as the real value.
    int32_t rc = write(s, 0, kind, o);
    if (rc) return rc;
    if (o.size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return KX_TOO_MANY_POINTS;
    *size = static_cast<int32_t>(o.size);
    return KX_SUCCESS;
  });
}

int32_t KxShapeToSqlServer(const COMPRESSED_FEATURE* s, int32_t srid, int32_t kind, int32_t capacity,
                           int32_t* size, uint8_t* buffer) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!s || !size || !buffer) return KX_NULL_ARGUMENT;
    int32_t need = 0;
    int32_t rc = KxShapeGetSqlServerSize(s, kind, &need);
    if (rc) return rc;
    *size = need;
    // The needed size has been stored by now, so a caller whose buffer is too small can allocate
    // and call again.
    if (capacity < need) return KX_BUFFER_TOO_SMALL;
    Out o{buffer};
    return write(s, srid, kind, o);
  });
}

int32_t KxShapeFromSqlServer(const uint8_t* bytes, int32_t length, int32_t kind, int32_t* srid_out,
                             KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape) return KX_NULL_ARGUMENT;
    GeomTree t;
    int32_t srid = 0;
    // The result code of read is handed on with the tree, so one rc covers both parsing and
    // building.
    int32_t rc = tree_into_shape(read(bytes, length, kind, &srid, &t), t, shape);
    if (rc) return rc;
    // The srid goes out after success alone; on an error the caller's value stays untouched.
    if (srid_out) *srid_out = srid;
    return KX_SUCCESS;
  });
}

}  // extern "C"
