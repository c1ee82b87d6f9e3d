// A fetched SDO_GEOMETRY value's record into the shape library's binary form. Every
// offset and count is checked against the record's arrays before it is used.
#include <cstdlib>
#include <cstring>

#include "sdo/ora_sdo_arcs.h"
#include "sdo/ora_sdo_convert.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

enum class Kind { None, Nil, Point, Multipoint, Polyline, Polygon };

Kind kind_of(int32_t gtype) {
  if (gtype == 2000 || gtype == 3000 || gtype == 4000) return Kind::Nil;
  const int32_t d = db_sdo_dims(gtype), lrs = gtype / 100 % 10, tt = gtype % 100;
  const bool lrs_ok = lrs == 0 || (d == 3 && lrs == 3) || (d == 4 && (lrs == 3 || lrs == 4));
  if (!d || !lrs_ok || gtype / 10 % 10 != 0) return Kind::None;
  switch (tt) {
    case 1: return Kind::Point;
    case 5: return Kind::Multipoint;
    case 2: case 6: return Kind::Polyline;
    case 3: case 7: return Kind::Polygon;
    default: return Kind::None;  // collections and the rest
  }
}

bool is_simple(int32_t etype) {
  return etype == sdoLINESTRING || etype == sdoPOLYGON || etype == sdoPOLYGON_EXTERIOR ||
         etype == sdoPOLYGON_INTERIOR;
}
bool is_compound(int32_t etype) {
  return etype == sdoCOMPOUND_LINESTRING || etype == sdoCOMPOUND_POLYGON ||
         etype == sdoCOMPOUND_POLYGON_EXTERIOR || etype == sdoCOMPOUND_POLYGON_INTERIOR;
}

struct Walk {
  const SdoGEOMETRY* r;
  int32_t d;
  bool read_z, read_m;
  std::vector<SdoVertex> out;
  std::vector<int32_t> parts;
  std::vector<SdoArc> arcs;
  SdoEnvelope env{};

  SdoVertex in(int32_t v) const {
    const double* o = r->ordinates + static_cast<size_t>(v) * d;
    SdoVertex x{o[0], o[1], 0, 0};
    if (read_z) x.z = o[2];
    if (read_m) x.m = o[d == 4 ? 3 : 2];
    return x;
  }
  void put(const SdoVertex& v) {
    if (out.empty()) env = SdoEnvelope::at(v);
    else env.widen(v, read_z, read_m);
    out.push_back(v);
  }
  // Vertices first .. last (inclusive) as straight segments; the first only when
  // with_first (a sub-element's first vertex is the one before it wrote).
  void straight(int32_t first, int32_t last, bool with_first) {
    for (int32_t v = with_first ? first : first + 1; v <= last; ++v) put(in(v));
  }
  // A chain of arcs over vertices first .. last (inclusive).
  int arcs_over(int32_t first, int32_t last, bool with_first) {
    const int32_t count = last - first + 1;
    if (count < 3 || (count - 1) % 2 != 0) return QO_INVALID_SHAPE;
    if (with_first) put(in(first));
    for (int32_t v = first; v + 2 <= last; v += 2) {
      SdoArc a = S_arc_from_three_points(in(v), in(v + 1), in(v + 2));
      a.start_index = static_cast<int32_t>(out.size()) - 1;
      S_arc_extend_envelope(a, &env, read_z, read_m);
      arcs.push_back(a);
      put(a.end);
    }
    return 0;
  }
  int rectangle(int32_t first, int32_t last) {
    if (last - first + 1 < 2) return QO_INVALID_SHAPE;
    const SdoVertex a = in(first), b = in(first + 1);
    put(a);
    put({a.x, b.y, a.z, a.m});
    put(b);
    put({b.x, a.y, b.z, b.m});
    put(a);
    return 0;
  }
};

int copy_out(const ShapeBinary& s, int32_t* capacity, uint8_t** buffer, int32_t* size, int32_t* type) {
  const std::vector<uint8_t> bytes = db_shape_buffer_write(s);
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return QO_OUT_OF_MEMORY;
  const int32_t needed = static_cast<int32_t>(bytes.size());
  if (!*buffer || *capacity < needed) {
    std::free(*buffer);
    *buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(needed)));
    *capacity = *buffer ? needed : 0;
    if (!*buffer) return QO_OUT_OF_MEMORY;
  }
  std::memcpy(*buffer, bytes.data(), bytes.size());
  *size = needed;
  *type = static_cast<int32_t>(s.type);
  return 0;
}

int walk_elements(SdoGEOMETRY* r, Walk* w) {
  const int32_t d = w->d, n = r->element_count;
  const int32_t vertices = r->ordinate_count / d;
  std::vector<int32_t> at(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t off = r->elements[i * 3] - 1;
    if (off < 0 || off % d != 0 || off / d >= vertices || (i > 0 && off / d < at[i - 1]))
      return QO_GEOMETRY_TYPE_UNKNOWN;
    at[i] = off / d;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t etype = r->elements[i * 3 + 1], interp = r->elements[i * 3 + 2];
    int32_t k = 0;
    if (is_compound(etype)) {
      k = interp;
      if (k < 1 || k > n - 1 - i) return QO_GEOMETRY_TYPE_UNKNOWN;
    } else if (!is_simple(etype)) {
      return QO_GEOMETRY_TYPE_UNKNOWN;
    }
    const int32_t first = at[i], stop = i + 1 + k < n ? at[i + 1 + k] : vertices;
    w->parts.push_back(static_cast<int32_t>(w->out.size()));
    int rc = 0;
    if (!k) {
      if (interp == 1) w->straight(first, stop - 1, true);
      else if (interp == 2 || interp == 4) rc = w->arcs_over(first, stop - 1, true);
      else if (interp == 3) rc = w->rectangle(first, stop - 1);
      if (rc) return rc;
      continue;
    }
    for (int32_t j = 1; j <= k; ++j) {
      const int32_t* sub = r->elements + (i + j) * 3;
      if (sub[1] != sdoLINESTRING || (sub[2] != 1 && sub[2] != 2)) return QO_GEOMETRY_TYPE_UNKNOWN;
      const int32_t sub_first = at[i + j], sub_last = j < k ? at[i + j + 1] : stop - 1;
      if (sub_first < first || sub_last < sub_first || (j == 1 && sub_first != first))
        return QO_GEOMETRY_TYPE_UNKNOWN;
      if (sub[2] == 1) w->straight(sub_first, sub_last, j == 1);
      else if ((rc = w->arcs_over(sub_first, sub_last, j == 1))) return rc;
    }
    i += k;
  }
  return 0;
}

}  // namespace

int db_sdo_to_shape_buffer(SdoGEOMETRY* r, bool arcs_by_vertex, int32_t* capacity, uint8_t** buffer, int32_t* size,
                           int32_t* type) {
  *size = 0;
  *type = 0;
  const Kind kind = kind_of(r->gtype);
  if (kind == Kind::None) return 0;
  ShapeBinary s;
  if (kind == Kind::Nil) return copy_out(s, capacity, buffer, size, type);
  const int32_t d = db_sdo_dims(r->gtype);
  const bool layer_m_only = r->has_measures && !r->has_z;
  Walk w{r, d, d == 4 || (d == 3 && !layer_m_only), d == 4 || (d == 3 && layer_m_only), {}, {}, {}, {}};
  if (r->ordinate_count < 0 || r->ordinate_count > r->ordinate_capacity || r->element_count < 0 ||
      r->element_count > r->element_capacity || (r->ordinate_count && !r->ordinates) ||
      (r->element_count && !r->elements))
    return QO_INVALID_SHAPE;

  if (kind == Kind::Point) {
    SdoVertex v;
    if (r->ordinate_count == 0) {
      v = {r->point_x, r->point_y, r->point_z, r->point_m};
    } else {
      const int32_t needed = 2 + (w.read_z ? 1 : 0) + (w.read_m ? 1 : 0);
      if (r->ordinate_count < needed || r->ordinate_count < d) return QO_INVALID_SHAPE;
      v = w.in(0);
    }
    s.type = w.read_z && w.read_m ? 11 : w.read_z ? 9 : w.read_m ? 21 : 1;
    s.xy = {v.x, v.y};
    if (w.read_z) s.z = {v.z};
    if (w.read_m) s.m = {v.m};
    return copy_out(s, capacity, buffer, size, type);
  }
  if (r->ordinate_count % d != 0) return QO_INVALID_SHAPE;

  if (kind == Kind::Multipoint) {
    for (int32_t v = 0; v < r->ordinate_count / d; ++v) w.put(w.in(v));
    s.type = w.read_z && w.read_m ? 18 : w.read_z ? 20 : w.read_m ? 28 : 8;
  } else {
    const bool polygon = kind == Kind::Polygon;
    if (polygon) db_sdo_reverse_rings(r);
    if (const int rc = walk_elements(r, &w)) return rc;
    if (!w.arcs.empty()) {
      s.type = static_cast<uint32_t>(polygon ? kShapeGeneralPolygon : kShapeGeneralPolyline) | kShapeHasCurves |
               (w.read_z ? kShapeHasZ : 0) | (w.read_m ? kShapeHasM : 0);
    } else if (polygon) {
      s.type = w.read_z && w.read_m ? 15 : w.read_z ? 19 : w.read_m ? 25 : 5;
    } else {
      s.type = w.read_z && w.read_m ? 13 : w.read_z ? 10 : w.read_m ? 23 : 3;
    }
    s.parts = w.parts;
    for (const SdoArc& a : w.arcs) {
      ShapeCurve c;
      c.start = a.start_index;
      c.bits = a.bits & (kArcCounterClockwise | kArcMinor | kArcLine);
      if (arcs_by_vertex) {
        c.a = a.mid.x, c.b = a.mid.y;
        c.bits |= kArcByVertex;
      } else {
        c.a = a.centre_x, c.b = a.centre_y;
      }
      s.curves.push_back(c);
    }
  }
  s.info = db_shape_type_info(s.type);
  for (const SdoVertex& v : w.out) {
    s.xy.push_back(v.x);
    s.xy.push_back(v.y);
    if (w.read_z) s.z.push_back(v.z);
    if (w.read_m) s.m.push_back(v.m);
  }
  if (!w.out.empty()) {
    s.box[0] = w.env.minx, s.box[1] = w.env.miny, s.box[2] = w.env.maxx, s.box[3] = w.env.maxy;
    s.zrange[0] = w.env.minz, s.zrange[1] = w.env.maxz;
    s.mrange[0] = w.env.minm, s.mrange[1] = w.env.maxm;
  }
  return copy_out(s, capacity, buffer, size, type);
}

}  // namespace vyr::ora
