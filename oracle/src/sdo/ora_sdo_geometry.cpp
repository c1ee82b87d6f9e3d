// The SDO_GEOMETRY record, its names, the ring reversal and the binary shape form.
#include "sdo/ora_sdo_geometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Manages the SdoGEOMETRY record and its C-allocated arrays, reverses its polygon rings in place,
// and parses, writes and byte-swaps the binary shape. A record starts zeroed, grows through
// db_sdo_reserve, can be cleared and refilled, and is released once with db_sdo_header_free. The
// binary functions share db_shape_type_info, which decides from the type word which sections are
// present. Parser, writer and swapper each walk those sections in the same order, so a layout
// change has to be made in all three.
struct GtypeName {
  int32_t gtype;
  const char* name;
};
// Searched from front to back by exact gtype. Values without an entry, such as 4004, get the
// fallback text.
constexpr GtypeName kGtypeNames[] = {
    {2001, "sdoPOINT_2D"}, {2002, "sdoLINESTRING_2D"}, {2003, "sdoPOLYGON_2D"}, {2004, "sdoCOLLECTION_2D"},
    {2005, "sdoMULTIPOINT_2D"}, {2006, "sdoMULTILINESTRING_2D"}, {2007, "sdoMULTIPOLYGON_2D"},
    {3001, "sdoPOINT_3D"}, {3002, "sdoLINESTRING_3D"}, {3003, "sdoPOLYGON_3D"}, {3004, "sdoCOLLECTION_3D"},
    {3005, "sdoMULTIPOINT_3D"}, {3006, "sdoMULTILINESTRING_3D"}, {3007, "sdoMULTIPOLYGON_3D"},
    {3301, "sdoPOINT_3D_dltt"}, {3302, "sdoLINESTRING_3D_dltt"}, {3303, "sdoPOLYGON_3D_dltt"},
    {3304, "sdoCOLLECTION_3D_dltt"}, {3305, "sdoMULTIPOINT_3D_dltt"}, {3306, "sdoMULTILINESTRING_3D_dltt"},
    {3307, "sdoMULTIPOLYGON_3D_dltt"},
    {4001, "sdoPOINT_4D"}, {4002, "sdoLINESTRING_4D"}, {4003, "sdoPOLYGON_4D"}, {4005, "sdoMULTIPOINT_4D"},
    {4006, "sdoMULTILINESTRING_4D"}, {4007, "sdoMULTIPOLYGON_4D"},
    {4301, "sdoPOINT_4D_dltt_3M"}, {4302, "sdoLINESTRING_4D_dltt_3M"}, {4303, "sdoPOLYGON_4D_dltt_3M"},
    {4305, "sdoMULTIPOINT_4D_dltt_3M"}, {4306, "sdoMULTILINESTRING_4D_dltt_3M"},
    {4307, "sdoMULTIPOLYGON_4D_dltt_3M"},
    {4401, "sdoPOINT_4D_dltt_4M"}, {4402, "sdoLINESTRING_4D_dltt_4M"}, {4403, "sdoPOLYGON_4D_dltt_4M"},
    {4405, "sdoMULTIPOINT_4D_dltt_4M"}, {4406, "sdoMULTILINESTRING_4D_dltt_4M"},
    {4407, "sdoMULTIPOLYGON_4D_dltt_4M"},
};

// Only etypes that say exterior or interior count as rings; plain sdoPOLYGON and
// sdoCOMPOUND_POLYGON do not.
bool is_simple_ring(int32_t etype) { return etype == sdoPOLYGON_EXTERIOR || etype == sdoPOLYGON_INTERIOR; }
bool is_compound_ring(int32_t etype) {
  return etype == sdoCOMPOUND_POLYGON_EXTERIOR || etype == sdoCOMPOUND_POLYGON_INTERIOR;
}

// Reverses vertices first .. last (inclusive, vertex numbers) of d values each.
void reverse_vertices(SdoGEOMETRY* r, int32_t first, int32_t last, int32_t d) {
  // Swaps whole vertices, so x, y and further values keep their order inside each one. Ids are
  // held one per vertex and are therefore indexed without d. A single vertex is left as it is.
  for (int32_t i = first, j = last; i < j; ++i, --j) {
    for (int32_t k = 0; k < d; ++k) std::swap(r->ordinates[i * d + k], r->ordinates[j * d + k]);
    if (r->has_ids && r->ids) std::swap(r->ids[i], r->ids[j]);
  }
}

// Grows to exactly the wanted count, without slack. The realloc result goes to a local first, so
// on failure the record still owns its old array and capacity. New entries are uninitialised.
template <typename T>
bool grow(T** array, int32_t* capacity, int32_t wanted) {
  if (wanted <= *capacity) return true;
  T* p = static_cast<T*>(std::realloc(*array, sizeof(T) * static_cast<size_t>(wanted)));
  if (!p) return false;
  *array = p;
  *capacity = wanted;
  return true;
}

}  // namespace

const char* db_sdo_gtype_name(int32_t gtype) {
  for (const GtypeName& g : kGtypeNames)
    if (g.gtype == gtype) return g.name;
  return "unrecognized gtype";
}

const char* db_sdo_etype_name(int32_t etype) {
  switch (etype) {
    case sdoPOINT: return "sdoPOINT";
    case sdoLINESTRING: return "sdoLINESTRING";
    case sdoPOLYGON: return "sdoPOLYGON";
    case sdoCOMPOUND_LINESTRING: return "sdoCOMPOUND_LINESTRING";
    case sdoCOMPOUND_POLYGON: return "sdoCOMPOUND_POLYGON";
    case sdoPOLYGON_EXTERIOR: return "sdoPOLYGON_EXTERIOR";
    case sdoCOMPOUND_POLYGON_EXTERIOR: return "sdoCOMPOUND_POLYGON_EXTERIOR";
    case sdoPOLYGON_INTERIOR: return "sdoPOLYGON_INTERIOR";
    case sdoCOMPOUND_POLYGON_INTERIOR: return "sdoCOMPOUND_POLYGON_INTERIOR";
    default: return "unrecognized etype";
  }
}

int32_t db_sdo_dims(int32_t gtype) {
  // The thousands digit is the dimension: 3302 gives 3, 4401 gives 4, and 1001 gives 0.
  const int32_t d = gtype / 1000;
  return d >= 2 && d <= 4 ? d : 0;
}

SdoGEOMETRY* db_sdo_header_new() {
  // The zeroing matters: null arrays with capacity 0 let realloc act as a first allocation and let
  // free accept a record that was never filled.
  return static_cast<SdoGEOMETRY*>(std::calloc(1, sizeof(SdoGEOMETRY)));
}

void db_sdo_header_free(SdoGEOMETRY* record) {
  if (!record) return;
  std::free(record->elements);
  std::free(record->ordinates);
  std::free(record->measures);
  std::free(record->ids);
  std::free(record);
}

int db_sdo_reserve(SdoGEOMETRY* record, int32_t triplets, int32_t doubles) {
  // The upper limit keeps triplets * 3 within int32_t.
  if (triplets < 0 || doubles < 0 || triplets > INT32_MAX / 3) return QO_OUT_OF_MEMORY;
  // The record counts this capacity in triplets, grow in single integers, hence the conversion
  // before and after.
  int32_t element_ints = record->element_capacity * 3;
  if (!grow(&record->elements, &element_ints, triplets * 3)) return QO_OUT_OF_MEMORY;
  record->element_capacity = element_ints / 3;
  if (doubles > record->ordinate_capacity) {
    // One copy of the capacity per array, because grow updates the one it is given; with a shared
    // one, measures and ids would look large enough once the ordinates had grown. If a later array
    // fails, the recorded capacity stays at the old value, which all three still satisfy.
    int32_t cap = record->ordinate_capacity, cap_m = record->ordinate_capacity, cap_i = record->ordinate_capacity;
    if (!grow(&record->ordinates, &cap, doubles) || !grow(&record->measures, &cap_m, doubles) ||
        !grow(&record->ids, &cap_i, doubles))
      return QO_OUT_OF_MEMORY;
    record->ordinate_capacity = doubles;
  }
  return 0;
}

void db_sdo_header_clear(SdoGEOMETRY* record) {
  record->gtype = record->srid = 0;
  record->has_measures = record->has_z = record->has_ids = 0;
  record->point_x = record->point_y = record->point_z = record->point_m = 0;
  record->point_id = 0;
  // Capacities and array pointers are kept for the next row. Old contents remain in the arrays,
  // but the zero counts put them out of use.
  record->element_count = record->ordinate_count = 0;
}

void db_sdo_reverse_rings(SdoGEOMETRY* r) {
  const int32_t d = db_sdo_dims(r->gtype);
  if (!d || !r->elements || !r->ordinates) return;
  const int32_t vertices = r->ordinate_count / d;
  const int32_t n = r->element_count;
  // Vertex number of element i's offset, or -1 when it does not fit.
  auto vertex_of = [&](int32_t i) {
    // Offsets are 1-based positions of doubles: with d = 2, offset 11 is vertex 5, while offset 12
    // points inside a vertex and gives -1. An offset just past the last vertex is accepted here
    // and refused by the stop > first tests.
    const int32_t off = r->elements[i * 3] - 1;
    return off >= 0 && off % d == 0 && off / d <= vertices ? off / d : -1;
  };
  // An element ends where the next one starts, the last one at the vertex count. A bad next offset
  // gives -1, so the ring before it is left alone too.
  auto end_of = [&](int32_t next) { return next < n ? vertex_of(next) : vertices; };
  for (int32_t i = 0; i < n; ++i) {
    const int32_t etype = r->elements[i * 3 + 1], interp = r->elements[i * 3 + 2];
    // Interpretation 3 is a rectangle given by two corners, not a vertex sequence, so reversing
    // would only swap the corners.
    if (is_simple_ring(etype) && interp != 3) {
      const int32_t first = vertex_of(i), stop = end_of(i + 1);
      if (first >= 0 && stop > first) reverse_vertices(r, first, stop - 1, d);
    } else if (is_compound_ring(etype)) {
      // In a compound ring's own triplet the interpretation is the number of sub-elements that
      // follow it; one that runs past the array makes the ring unusable.
      const int32_t k = interp;
      if (k < 1 || k > n - 1 - i) continue;
      const int32_t first = vertex_of(i), stop = end_of(i + 1 + k);
      bool fits = first >= 0 && stop > first;
      // Everything is checked before anything changes: each sub-element must start inside the ring
      // and not before its predecessor. A start of -1 fails as well, because first is at least 0.
      for (int32_t j = 1; fits && j <= k; ++j) {
        const int32_t v = vertex_of(i + j);
        fits = v >= first && v < stop && (j == 1 || v >= vertex_of(i + j - 1));
      }
      // The sub-elements are passed over with their ring, so they are not examined as elements of
      // their own.
      if (!fits) { i += k; continue; }
      const int32_t last = stop - 1;
      // Lengths in vertices between the sub-elements' first vertices.
      std::vector<int32_t> length(k), etypes(k), interps(k);
      // Neighbouring sub-elements share a vertex, so the final length runs to the last vertex and
      // not past it. The values are copied first because the loop below overwrites the triplets
      // they come from.
      for (int32_t j = 0; j < k; ++j) {
        const int32_t v = vertex_of(i + 1 + j);
        const int32_t next = j + 1 < k ? vertex_of(i + 2 + j) : last;
        length[j] = next - v;
        etypes[j] = r->elements[(i + 1 + j) * 3 + 1];
        interps[j] = r->elements[(i + 1 + j) * 3 + 2];
      }
      reverse_vertices(r, first, last, d);
      int32_t at = first;
      // Sub-elements are written back in reverse order with new offsets. For d = 2 and 6 vertices,
      // a line at vertex 0 and an arc at vertex 3 have lengths 3 and 2; afterwards the arc is at
      // vertex 0 (offset 1) and the line at vertex 2 (offset 5). The ring's own triplet needs no
      // change.
      for (int32_t j = 0; j < k; ++j) {
        const int32_t src = k - 1 - j;
        int32_t* t = r->elements + (i + 1 + j) * 3;
        t[0] = at * d + 1;
        t[1] = etypes[src];
        t[2] = interps[src];
        at += length[src];
      }
      i += k;
    }
  }
}

// --- binary shapes ------------------------------------------------------------------

ShapeTypeInfo db_shape_type_info(uint32_t word) {
  ShapeTypeInfo t;
  // The low byte is the type number. Numbers without a case keep the family Unknown that t starts
  // with.
  const uint32_t base = word & 0xffu;
  switch (base) {
    case 0: t.family = ShapeFamily::Nil; break;
    case 1: t.family = ShapeFamily::Point; break;
    case 9: t.family = ShapeFamily::Point; t.z = true; break;
    case 11: t.family = ShapeFamily::Point; t.z = t.m = true; break;
    case 21: t.family = ShapeFamily::Point; t.m = true; break;
    case 8: t.family = ShapeFamily::Multipoint; break;
    case 20: t.family = ShapeFamily::Multipoint; t.z = true; break;
    case 18: t.family = ShapeFamily::Multipoint; t.z = t.m = true; break;
    case 28: t.family = ShapeFamily::Multipoint; t.m = true; break;
    case 3: t.family = ShapeFamily::Polyline; break;
    case 10: t.family = ShapeFamily::Polyline; t.z = true; break;
    case 13: t.family = ShapeFamily::Polyline; t.z = t.m = true; break;
    case 23: t.family = ShapeFamily::Polyline; t.m = true; break;
    case 5: t.family = ShapeFamily::Polygon; break;
    case 19: t.family = ShapeFamily::Polygon; t.z = true; break;
    case 15: t.family = ShapeFamily::Polygon; t.z = t.m = true; break;
    case 25: t.family = ShapeFamily::Polygon; t.m = true; break;
    case 31: case 32: t.family = ShapeFamily::Multipatch; break;
    case 50: t.family = ShapeFamily::Polyline; break;
    case 51: t.family = ShapeFamily::Polygon; break;
    case 52: t.family = ShapeFamily::Point; break;
    case 53: t.family = ShapeFamily::Multipoint; break;
    case 54: t.family = ShapeFamily::Multipatch; break;
    default: break;
  }
  // Only the general types take their sections from the high bits: 0x80000032 is type 50 with
  // heights. In the older types the number itself says this, so any higher bit makes the word
  // Unknown.
  if (base >= 50 && base <= 54) {
    t.z = (word & kShapeHasZ) != 0;
    t.m = (word & kShapeHasM) != 0;
    t.curves = (word & kShapeHasCurves) != 0;
    t.ids = (word & kShapeHasIds) != 0;
  } else if (word & ~0xffu) {
    t.family = ShapeFamily::Unknown;
  }
  return t;
}

namespace {

// A bounds-checked cursor over host-order bytes. A read that does not fit returns false and leaves
// p where it was; memcpy is used because fields need not be aligned.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool i32(int32_t* v) {
    if (end - p < 4) return false;
    std::memcpy(v, p, 4);
    p += 4;
    return true;
  }
  bool f64(double* v) {
    if (end - p < 8) return false;
    std::memcpy(v, p, 8);
    p += 8;
    return true;
  }
  bool f64s(std::vector<double>* v, size_t n) {
    // Dividing the remaining length avoids an overflow in n * 8, and testing before resize keeps a
    // false count from causing a huge allocation.
    if (static_cast<size_t>(end - p) / 8 < n) return false;
    v->resize(n);
    if (n) std::memcpy(v->data(), p, n * 8);
    p += n * 8;
    return true;
  }
  bool i32s(std::vector<int32_t>* v, size_t n) {
    if (static_cast<size_t>(end - p) / 4 < n) return false;
    v->resize(n);
    if (n) std::memcpy(v->data(), p, n * 4);
    p += n * 4;
    return true;
  }
};

// Appends the raw host-order bytes of each value, without padding between fields.
struct Writer {
  std::vector<uint8_t> bytes;
  void i32(int32_t v) { put(&v, 4); }
  void f64(double v) { put(&v, 8); }
  void put(const void* v, size_t n) {
    const auto* b = static_cast<const uint8_t*>(v);
    bytes.insert(bytes.end(), b, b + n);
  }
};

}  // namespace

int db_shape_buffer_parse(const uint8_t* bytes, size_t length, ShapeBinary* out) {
  *out = ShapeBinary{};
  if (!bytes) return QO_INVALID_SHAPE;
  Reader in{bytes, bytes + length};
  int32_t word = 0;
  if (!in.i32(&word)) return QO_INVALID_SHAPE;
  out->type = static_cast<uint32_t>(word);
  out->info = db_shape_type_info(out->type);
  const ShapeTypeInfo& t = out->info;
  if (t.family == ShapeFamily::Unknown) return QO_INVALID_SHAPE;
  // A nil shape is the type word alone.
  if (t.family == ShapeFamily::Nil) return 0;
  if (t.family == ShapeFamily::Point) {
    double x, y, z = 0, m = 0;
    int32_t id = 0;
    // The short-circuit order is the field order: x, y, then height, measure and id where the type
    // has them. Points have no box or counts.
    if (!in.f64(&x) || !in.f64(&y) || (t.z && !in.f64(&z)) || (t.m && !in.f64(&m)) || (t.ids && !in.i32(&id)))
      return QO_INVALID_SHAPE;
    out->xy = {x, y};
    if (t.z) out->z = {z};
    if (t.m) out->m = {m};
    if (t.ids) out->ids = {id};
    return 0;
  }
  for (double& b : out->box)
    if (!in.f64(&b)) return QO_INVALID_SHAPE;
  int32_t nparts = 0, npts = 0;
  const bool multipoint = t.family == ShapeFamily::Multipoint;
  // Multipoints carry no part count; nparts stays 0 for them.
  if (!multipoint && !in.i32(&nparts)) return QO_INVALID_SHAPE;
  if (!in.i32(&npts) || nparts < 0 || npts < 0) return QO_INVALID_SHAPE;
  if (!multipoint) {
    if (!in.i32s(&out->parts, static_cast<size_t>(nparts))) return QO_INVALID_SHAPE;
    // Parts must start at 0, strictly increase and stay below npts, so no part is empty: 0, 5, 5
    // is refused. Code that walks the parts can then take each one's end from the next one's
    // start.
    for (int32_t i = 0; i < nparts; ++i)
      if (out->parts[i] < 0 || out->parts[i] >= npts || (i == 0 && out->parts[i] != 0) ||
          (i > 0 && out->parts[i] <= out->parts[i - 1]))
        return QO_INVALID_SHAPE;
    if (npts > 0 && nparts == 0) return QO_INVALID_SHAPE;
  }
  if (!in.f64s(&out->xy, static_cast<size_t>(npts) * 2)) return QO_INVALID_SHAPE;
  // A section is its minimum, its maximum and then one value per vertex; heights come before
  // measures.
  if (t.z && (!in.f64(&out->zrange[0]) || !in.f64(&out->zrange[1]) || !in.f64s(&out->z, npts)))
    return QO_INVALID_SHAPE;
  if (t.m && (!in.f64(&out->mrange[0]) || !in.f64(&out->mrange[1]) || !in.f64s(&out->m, npts)))
    return QO_INVALID_SHAPE;
  if (t.ids && !in.i32s(&out->ids, npts)) return QO_INVALID_SHAPE;
  if (t.curves && !multipoint) {
    int32_t count = 0;
    if (!in.i32(&count) || count < 0) return QO_INVALID_SHAPE;
    for (int32_t i = 0; i < count; ++i) {
      ShapeCurve c;
      if (!in.i32(&c.start) || !in.i32(&c.kind)) return QO_INVALID_SHAPE;
      // The length of another kind of record is not known here, so nothing after it can be
      // located. The arcs read before it are kept.
      if (c.kind != kCurveCircularArc) {
        out->other_curve = true;
        break;
      }
      if (!in.f64(&c.a) || !in.f64(&c.b) || !in.i32(&c.bits)) return QO_INVALID_SHAPE;
      // An arc joins start and start + 1, so the last vertex cannot begin one: with 5 vertices, 0
      // to 3 pass and 4 is refused.
      if (c.start < 0 || c.start + 1 >= npts) return QO_INVALID_SHAPE;
      out->curves.push_back(c);
    }
  }
  return 0;
}

std::vector<uint8_t> db_shape_buffer_write(const ShapeBinary& s) {
  Writer w;
  w.i32(static_cast<int32_t>(s.type));
  // The sections follow s.type, not s.info, so a changed type must be stored in type to take
  // effect.
  const ShapeTypeInfo t = db_shape_type_info(s.type);
  const int32_t n = s.vertex_count();
  // The explicit move is needed because bytes is a member of w; a plain return would copy it.
  if (t.family == ShapeFamily::Nil || t.family == ShapeFamily::Unknown) return std::move(w.bytes);
  if (t.family == ShapeFamily::Point) {
    w.f64(s.xy.size() > 0 ? s.xy[0] : 0);
    w.f64(s.xy.size() > 1 ? s.xy[1] : 0);
    if (t.z) w.f64(s.z.empty() ? 0 : s.z[0]);
    if (t.m) w.f64(s.m.empty() ? 0 : s.m[0]);
    if (t.ids) w.i32(s.ids.empty() ? 0 : s.ids[0]);
    return std::move(w.bytes);
  }
  for (double b : s.box) w.f64(b);
  if (t.family != ShapeFamily::Multipoint) w.i32(static_cast<int32_t>(s.parts.size()));
  w.i32(n);
  if (t.family != ShapeFamily::Multipoint)
    for (int32_t p : s.parts) w.i32(p);
  for (double v : s.xy) w.f64(v);
  auto section = [&](const double range[2], const std::vector<double>& values) {
    w.f64(range[0]);
    w.f64(range[1]);
    // Missing values are written as 0 and surplus ones left out, so the section always has the n
    // entries announced by the count.
    for (int32_t i = 0; i < n; ++i) w.f64(i < static_cast<int32_t>(values.size()) ? values[i] : 0);
  };
  if (t.z) section(s.zrange, s.z);
  if (t.m) section(s.mrange, s.m);
  if (t.ids)
    for (int32_t i = 0; i < n; ++i) w.i32(i < static_cast<int32_t>(s.ids.size()) ? s.ids[i] : 0);
  if (t.curves && t.family != ShapeFamily::Multipoint) {
    w.i32(static_cast<int32_t>(s.curves.size()));
    for (const ShapeCurve& c : s.curves) {
      w.i32(c.start);
      w.i32(c.kind);
      w.f64(c.a);
      w.f64(c.b);
      w.i32(c.bits);
    }
  }
  return std::move(w.bytes);
}

namespace {

// Reverses fields in place while moving through the buffer. to_host tells count whether a number
// is readable before or after its reversal.
struct Swapper {
  uint8_t* p;
  uint8_t* end;
  bool to_host;
  bool field(size_t width) {
    if (static_cast<size_t>(end - p) < width) return false;
    std::reverse(p, p + width);
    p += width;
    return true;
  }
  bool fields(size_t width, size_t n) {
    if (static_cast<size_t>(end - p) / width < n) return false;
    // The length was tested for all n fields, so the single results need no check.
    for (size_t i = 0; i < n; ++i) field(width);
    return true;
  }
  // A count: read after its reversal when the buffer arrives swapped, before otherwise.
  bool count(int32_t* v) {
    if (end - p < 4) return false;
    if (!to_host) std::memcpy(v, p, 4);
    field(4);
    // field has already moved p past the count, hence p - 4.
    if (to_host) std::memcpy(v, p - 4, 4);
    return true;
  }
};

}  // namespace

int db_shape_buffer_swap_bytes(uint8_t* bytes, size_t length, bool to_host) {
  if (!bytes) return QO_INVALID_SHAPE;
  Swapper s{bytes, bytes + length, to_host};
  int32_t word = 0;
  // The type word is read like a count, since its host-order value is needed to choose the
  // sections.
  if (!s.count(&word)) return QO_INVALID_SHAPE;
  const ShapeTypeInfo t = db_shape_type_info(static_cast<uint32_t>(word));
  switch (t.family) {
    case ShapeFamily::Nil: return 0;
    case ShapeFamily::Unknown: return QO_INVALID_SHAPE;
    case ShapeFamily::Point:
      if (!s.fields(8, 2 + (t.z ? 1 : 0) + (t.m ? 1 : 0)) || (t.ids && !s.field(4))) return QO_INVALID_SHAPE;
      return 0;
    default: break;
  }
  const bool multipoint = t.family == ShapeFamily::Multipoint;
  int32_t nparts = 0, npts = 0;
  if (!s.fields(8, 4)) return QO_INVALID_SHAPE;
  if (!multipoint && !s.count(&nparts)) return QO_INVALID_SHAPE;
  if (!s.count(&npts) || nparts < 0 || npts < 0) return QO_INVALID_SHAPE;
  const size_t n = static_cast<size_t>(npts);
  // For multipoints nparts is 0, so the part step does nothing.
  if (!s.fields(4, static_cast<size_t>(nparts)) || !s.fields(8, n * 2)) return QO_INVALID_SHAPE;
  // Two more than the vertices, for the minimum and maximum in front of the values.
  if (t.z && !s.fields(8, n + 2)) return QO_INVALID_SHAPE;
  if (t.m && !s.fields(8, n + 2)) return QO_INVALID_SHAPE;
  if (t.ids && !s.fields(4, n)) return QO_INVALID_SHAPE;
  if (t.curves && !multipoint) {
    int32_t curves = 0;
    if (!s.count(&curves) || curves < 0) return QO_INVALID_SHAPE;
    // Each record is taken as 28 bytes: start and kind, two doubles, then the bits.
    for (int32_t i = 0; i < curves; ++i)
      if (!s.field(4) || !s.field(4) || !s.field(8) || !s.field(8) || !s.field(4)) return QO_INVALID_SHAPE;
  }
  return 0;
}

}  // namespace vyr::ora
