// OGC well-known binary (with the Z/M high bits, ISO type codes and PostGIS SRID on read).
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "internal.h"
#include "vyr/shape/shape.h"
#include "codec.h"

using namespace vyr::kx;

namespace {

// Reads and writes well-known binary for compressed shapes. On reading, Reader takes numbers in
// the byte order that each geometry header names, and read_plane appends points, rings and parts
// to the flat arrays of a plane shape that plane_into_shape then takes. On writing, tree_of builds
// a tree, and write runs over it once with a counting Writer and, when the caller's buffer is
// large enough, a second time to store the bytes. Both directions work in scratch objects kept by
// the thread, so their arrays must be reset or refilled for every shape.
class Reader {
 public:
  Reader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}
  int32_t byte_order(int32_t* order) {
    if (p_ >= end_) return KX_TRUNCATED;
    uint8_t b = *p_++;
    if (b > 1) return KX_BAD_BYTE_ORDER;
    *order = b;
    return KX_SUCCESS;
  }
  int32_t u32(int32_t order, uint32_t* v) { return take(order, v); }
  int32_t f64(int32_t order, double* v) { return take(order, v); }
  size_t left() const { return static_cast<size_t>(end_ - p_); }

 private:
  template <typename T>
  int32_t take(int32_t order, T* v) {
    if (static_cast<size_t>(end_ - p_) < sizeof(T)) return KX_TRUNCATED;
    uint8_t b[sizeof(T)];
    std::memcpy(b, p_, sizeof(T));
    if ((order == 1) != (std::endian::native == std::endian::little))
      for (size_t k = 0; k < sizeof(T) / 2; ++k) std::swap(b[k], b[sizeof(T) - 1 - k]);
    std::memcpy(v, b, sizeof(T));
    p_ += sizeof(T);
    return KX_SUCCESS;
  }
  const uint8_t* p_;
  const uint8_t* end_;
};

// One geometry's header after decoding: the flag bits and the ISO thousands are already folded
// into z and m, so type is the bare code.
struct Header {
  int32_t order;
  int32_t type;  // 1..7
  bool z, m;
};

int32_t read_header(Reader& r, Header* h) {
  int32_t rc = r.byte_order(&h->order);
  uint32_t t = 0;
  if (rc || (rc = r.u32(h->order, &t))) return rc;
  h->z = (t & KX_WKB_Z) != 0;
  h->m = (t & KX_WKB_M) != 0;
  // The srid has to be read to get past its four bytes; its value is dropped.
  if (t & KX_WKB_SRID) {
    uint32_t srid;
    if ((rc = r.u32(h->order, &srid))) return rc;
  }
  // The flag bits have been tested above. Clearing the top four bits leaves the geometry code,
  // perhaps with an ISO thousands digit.
  t &= 0x0FFFFFFFu;
  if (t >= 1000) {  // ISO: 1000 z, 2000 m, 3000 zm
    uint32_t dim = t / 1000;
    if (dim > 3) return KX_INVALID_SHAPE_TYPE;
    // Flag bits and ISO thousands add up instead of excluding each other. Code 3002 gives dim 3
    // and type 2, a line with z and m.
    h->z = h->z || dim == 1 || dim == 3;
    h->m = h->m || dim == 2 || dim == 3;
    t %= 1000;
  }
  if (t < 1 || t > 7) return KX_INVALID_SHAPE_TYPE;
  h->type = static_cast<int32_t>(t);
  return KX_SUCCESS;
}

// The reader fills a plane shape straight from the bytes: parts, rings and coordinates
// go into its flat arrays as they are read.
int32_t read_coords(Reader& r, const Header& h, uint32_t n, PlaneShape* p) {
  const size_t per = 8 * (2 + (h.z ? 1 : 0) + (h.m ? 1 : 0));
  // This one check covers all n points, which is why the results of the f64 calls below can be
  // ignored. The division keeps a huge n from overflowing a product and from causing a huge
  // allocation.
  if (n > r.left() / per) return KX_TRUNCATED;
  // New points go behind those already there, as the rings and parts of one shape share the
  // arrays.
  const size_t at = p->xy.size() / 2;
  p->xy.resize(2 * (at + n));
  // z and m are indexed by point just like xy, so they have to grow in step with it.
  if (h.z) p->z.resize(at + n);
  if (h.m) p->m.resize(at + n);
  for (uint32_t i = 0; i < n; ++i) {
    r.f64(h.order, &p->xy[2 * (at + i)]);
    r.f64(h.order, &p->xy[2 * (at + i) + 1]);
    if (h.z) r.f64(h.order, &p->z[at + i]);
    if (h.m) r.f64(h.order, &p->m[at + i]);
  }
  return KX_SUCCESS;
}

// Cuts the arrays back to the given number of points. An empty z or m array marks an unused
// dimension here and is left alone.
void drop_coords(PlaneShape* p, size_t points) {
  p->xy.resize(2 * points);
  if (!p->z.empty()) p->z.resize(points);
  if (!p->m.empty()) p->m.resize(points);
}

// One single geometry (type 1..3) as a part; empty geometries give no part. The z and m
// arrays follow the outer header (an element's must match it).
int32_t read_single(Reader& r, const Header& h, PlaneShape* p) {
  int32_t rc;
  const size_t before = p->xy.size() / 2;
  if (h.type == 1) {
    if ((rc = read_coords(r, h, 1, p))) return rc;
    const double x = p->xy[2 * before], y = p->xy[2 * before + 1];
    // An empty point has no count that could be 0; it is written as NaN coordinates. Its point was
    // already appended, so it is taken out again.
    if (std::isnan(x) && std::isnan(y)) {  // POINT EMPTY
      drop_coords(p, before);
      return KX_SUCCESS;
    }
    // A single NaN, or an infinity, is neither an empty point nor a usable position.
    if (!std::isfinite(x) || !std::isfinite(y)) return KX_CORRUPT;
    // Both offset arrays begin with 0 and then hold ends: subpart_offsets counts points,
    // part_offsets counts subparts. A polygon with rings of 5 and 4 points gives subparts 0, 5, 9
    // and parts 0, 2.
    p->subpart_offsets.push_back(static_cast<int32_t>(before + 1));
    p->part_offsets.push_back(static_cast<int32_t>(p->subpart_offsets.size() - 1));
    return KX_SUCCESS;
  }
  uint32_t n = 0;
  if ((rc = r.u32(h.order, &n))) return rc;
  if (h.type == 2) {
    if ((rc = read_coords(r, h, n, p))) return rc;
    // An empty line adds no offsets, so it leaves no part behind; a line of one point is an error.
    if (n == 0) return KX_SUCCESS;
    if (n < 2) return KX_TOO_FEW_POINTS;
    p->subpart_offsets.push_back(static_cast<int32_t>(before + n));
    p->part_offsets.push_back(static_cast<int32_t>(p->subpart_offsets.size() - 1));
    return KX_SUCCESS;
  }
  // Each ring needs at least its four-byte point count, which bounds n before the loop.
  if (n > r.left() / 4) return KX_TRUNCATED;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t k = 0;
    if ((rc = r.u32(h.order, &k)) || (rc = read_coords(r, h, k, p))) return rc;
    if (k < 4) return KX_RING_TOO_FEW_POINTS;
    p->subpart_offsets.push_back(static_cast<int32_t>(p->xy.size() / 2));
  }
  // The part is closed after its last ring, so that it spans all of them. A polygon without rings
  // adds no part.
  if (n > 0) p->part_offsets.push_back(static_cast<int32_t>(p->subpart_offsets.size() - 1));
  return KX_SUCCESS;
}

int32_t read_plane(const uint8_t* wkb, int32_t length, PlaneShape* p, int32_t* type_out) {
  if (!wkb || length <= 0) return KX_NULL_ARGUMENT;
  Reader r(wkb, wkb + length);
  Header h;
  int32_t rc = read_header(r, &h);
  if (rc) return rc;
  // The type is reported before the body is read, so it is set for an empty geometry too, and even
  // if a later step fails.
  if (type_out) *type_out = h.type;
  int32_t base = KX_SHAPE_NIL;
  bool multi = false;
  // The plane shape may still hold the previous row, so its arrays are reset here. The leading 0
  // in each offset array is the start of the first part and of the first ring.
  p->kind = KX_SHAPE_NIL;
  p->part_offsets.assign(1, 0);
  p->subpart_offsets.assign(1, 0);
  p->xy.clear(), p->z.clear(), p->m.clear();
  if (h.type <= 3) {
    base = h.type == 1 ? KX_SHAPE_POINT : h.type == 2 ? KX_SHAPE_LINE : KX_SHAPE_AREA;
    rc = read_single(r, h, p);
  } else {
    uint32_t n = 0;
    if ((rc = r.u32(h.order, &n))) return rc;
    // A collection is accepted when it is empty, and it then gives a nil shape.
    if (h.type == 7) return n == 0 ? KX_SUCCESS : KX_INVALID_SHAPE_TYPE;
    multi = true;
    base = h.type == 4 ? KX_SHAPE_POINT : h.type == 5 ? KX_SHAPE_LINE : KX_SHAPE_AREA;
    // An element takes at least 5 bytes: the byte order and the type word.
    if (n > r.left() / 5) return KX_TRUNCATED;
    for (uint32_t i = 0; i < n && !rc; ++i) {
      Header eh;
      // Each element has a full header of its own, and its byte order may differ from the outer
      // one.
      if ((rc = read_header(r, &eh))) return rc;
      // The elements of type 4, 5 and 6 are 1, 2 and 3. Their dimensions must equal the outer
      // ones, because all elements share one z and one m array.
      if (eh.type != h.type - 3 || eh.z != h.z || eh.m != h.m) return KX_INVALID_SHAPE_TYPE;
      rc = read_single(r, eh, p);
    }
  }
  if (rc) return rc;
  if (p->part_offsets.size() == 1) {  // nothing but empty geometries: nil
    p->has_z = p->has_m = false;
    return KX_SUCCESS;
  }
  if (p->xy.size() / 2 > static_cast<size_t>(kMaxPoints)) return KX_TOO_MANY_POINTS;
  // The multipart bit follows the header and not the number of parts, so a multipoint with one
  // point stays multipart.
  p->kind = base | (multi ? KX_SHAPE_MULTIPART : 0);
  p->has_z = h.z;
  p->has_m = h.m;
  return KX_SUCCESS;
}

// A plane shape's arrays grown past these are not kept by the thread for the next row.
bool plane_too_large(const PlaneShape& p) {
  // Capacity is tested, not size, since clearing a vector keeps its memory. 2^18 doubles in xy are
  // 131072 points; z and m hold at most one value per point, so they need no test of their own.
  return p.xy.capacity() > (size_t{1} << 18) || p.subpart_offsets.capacity() > (size_t{1} << 17);
}

// The thread's plane shape for reading (ThreadKept).
struct PlaneScratch {
  PlaneShape p;
  bool too_large() const { return plane_too_large(p); }
};

// ---- writing ----

struct Writer {
  uint8_t* p;      // null: only count
  size_t size = 0;
  void u8(uint8_t v) { if (p) p[size] = v; size += 1; }
  void u32(uint32_t v) {
    // Shifting gives little-endian bytes on any host, matching the byte order mark 1 that is
    // written in front of each geometry.
    if (p) for (int i = 0; i < 4; ++i) p[size + i] = static_cast<uint8_t>(v >> (8 * i));
    size += 4;
  }
  void f64(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    if (p) for (int i = 0; i < 8; ++i) p[size + i] = static_cast<uint8_t>(b >> (8 * i));
    size += 8;
  }
};

// The dimensions to write, which may differ from those of the tree, and the style of type word
// that type_word uses.
struct Dims { bool z, m; int32_t option; };

uint32_t type_word(uint32_t base, const Dims& d) {
  // Option 1 gives ISO codes, any other value the high flag bits. A polygon with z and m becomes
  // 3003 under option 1.
  if (d.option == 1) return base + (d.z && d.m ? 3000 : d.z ? 1000 : d.m ? 2000 : 0);
  return base | (d.z ? KX_WKB_Z : 0) | (d.m ? KX_WKB_M : 0);
}

void coord(Writer& w, const Coord& c, const Dims& d, bool has_z, bool has_m) {
  w.f64(c.x);
  w.f64(c.y);
  // A dimension that was asked for but is absent from the shape still takes its 8 bytes: z is
  // filled with 0 and m with NaN.
  if (d.z) w.f64(has_z ? c.z : 0.0);
  if (d.m) w.f64(has_m ? c.m : std::nan(""));
}

// Writes one geometry with its own header, as a whole or as an element of a multi type. A null
// part gives the empty form: NaN coordinates for a point, a count of 0 for lines and polygons.
void single(Writer& w, uint32_t base, const std::vector<std::vector<Coord>>* part, const Dims& d,
            const GeomTree& t) {
  w.u8(1);
  w.u32(type_word(base, d));
  if (base == 1) {
    if (part) {
      coord(w, (*part)[0][0], d, t.z, t.m);
    } else {  // POINT EMPTY
      Coord nan{std::nan(""), std::nan(""), std::nan(""), std::nan("")};
      w.f64(nan.x); w.f64(nan.y);
      if (d.z) w.f64(nan.z);
      if (d.m) w.f64(nan.m);
    }
    return;
  }
  if (base == 2) {
    const std::vector<Coord>* cs = part ? &(*part)[0] : nullptr;
    w.u32(cs ? static_cast<uint32_t>(cs->size()) : 0);
    if (cs) for (const Coord& c : *cs) coord(w, c, d, t.z, t.m);
    return;
  }
  w.u32(part ? static_cast<uint32_t>(part->size()) : 0);
  if (part)
    for (const auto& ring : *part) {
      w.u32(static_cast<uint32_t>(ring.size()));
      for (const Coord& c : ring) coord(w, c, d, t.z, t.m);
    }
}

// The thread's plane shape and tree for writing (ThreadKept).
struct WriteScratch {
  PlaneShape p;
  GeomTree t;
  bool too_large() const { return plane_too_large(p); }
};

int32_t tree_of(const COMPRESSED_FEATURE* s, WriteScratch& w) {
  int32_t rc = to_plane(s, &w.p);
  if (rc) return rc;
  // The tree is rebuilt from the plane shape on every call, so the reused scratch doesn't carry
  // parts over from the last row.
  plane_to_tree(w.p, &w.t);
  return KX_SUCCESS;
}

int32_t write(const GeomTree& t, uint32_t type, int32_t option, Writer& w) {
  Dims d{t.z, t.m, option};
  uint32_t base;
  // This value asks for the shape's own type and dimensions. Any other type sets both: its flag
  // bits choose z and m, its low bits the geometry code.
  if (type == 0xFFFFFFFFu) {
    base = t.base == KX_SHAPE_NIL ? 7 : static_cast<uint32_t>(ogc_type(t.base, t.multi));
  } else {
    d.z = (type & KX_WKB_Z) != 0;
    d.m = (type & KX_WKB_M) != 0;
    base = type & 0x0FFFFFFFu;
    if (base < 1 || base > 7) return KX_INVALID_SHAPE_TYPE;
    if (t.base != KX_SHAPE_NIL) {
      uint32_t single_t = static_cast<uint32_t>(ogc_type(t.base, false));
      // A shape may be written as its single type or as the matching multi type. A one-part line
      // (2) can go out as 2 or 5, but with two parts only 5 is left. A nil shape skips these tests
      // and is written as an empty geometry of the requested type.
      if (base != single_t && base != single_t + 3) return KX_INVALID_SHAPE_TYPE;
      if (base == single_t && t.parts.size() != 1) return KX_INVALID_SHAPE_TYPE;
    }
  }
  if (base == 7) {  // only an empty collection
    if (t.base != KX_SHAPE_NIL) return KX_INVALID_SHAPE_TYPE;
    w.u8(1);
    w.u32(type_word(7, d));
    w.u32(0);
    return KX_SUCCESS;
  }
  if (base <= 3) {
    single(w, base, t.parts.empty() ? nullptr : &t.parts[0], d, t);
    return KX_SUCCESS;
  }
  w.u8(1);
  w.u32(type_word(base, d));
  w.u32(static_cast<uint32_t>(t.parts.size()));
  // The elements get the same dimensions as the outer header, which read_plane demands when it
  // reads them back.
  for (const auto& part : t.parts) single(w, base - 3, &part, d, t);
  return KX_SUCCESS;
}

int32_t write_into(const COMPRESSED_FEATURE* s, uint32_t type, int32_t option, int32_t capacity,
                   int32_t* size, uint8_t* buffer) {
  if (!s || !buffer || !size) return KX_NULL_ARGUMENT;
  // The shape is read once: its bytes are counted, then written.
  ThreadKept<WriteScratch> kept;
  WriteScratch& scratch = *kept;
  int32_t rc = tree_of(s, scratch);
  if (rc) return rc;
  const GeomTree& t = scratch.t;
  Writer count{nullptr};
  if ((rc = write(t, type, option, count))) return rc;
  // This comes before the capacity test, so that both casts to int32_t below are in range.
  if (count.size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return KX_TOO_MANY_POINTS;
  // A negative capacity is caught first, because it would turn into a huge size_t in the
  // comparison.
  if (capacity < 0 || count.size > static_cast<size_t>(capacity)) {
    *size = static_cast<int32_t>(count.size);
    return KX_BUFFER_TOO_SMALL;
  }
  Writer w{buffer};
  // The result can be ignored: the counting pass took the same tree, type and option, and no error
  // in write depends on the writer.
  write(t, type, option, w);
  *size = static_cast<int32_t>(w.size);
  return KX_SUCCESS;
}

}  // namespace

extern "C" {

int32_t KxShapeGetWkbSize(const COMPRESSED_FEATURE* s, int32_t* size) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!s || !size) return KX_NULL_ARGUMENT;
    ThreadKept<WriteScratch> kept;
    WriteScratch& scratch = *kept;
    int32_t rc = tree_of(s, scratch);
    if (rc) return rc;
    Writer count{nullptr};
    // Type and option must be the same as in KxShapeToWkb, or the size given here would not fit
    // its output.
    if ((rc = write(scratch.t, 0xFFFFFFFFu, 2, count))) return rc;
    if (count.size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return KX_TOO_MANY_POINTS;
    *size = static_cast<int32_t>(count.size);
    return KX_SUCCESS;
  });
}

int32_t KxShapeToWkb(const COMPRESSED_FEATURE* s, int32_t capacity, int32_t* length,
                     uint8_t* buffer) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    return write_into(s, 0xFFFFFFFFu, 2, capacity, length, buffer);
  });
}

int32_t KxShapeToWkbEx(const COMPRESSED_FEATURE* s, int32_t capacity, uint32_t type_word,
                       int32_t option, int32_t flag, int32_t* size, uint8_t* buffer) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    (void)flag;
    return write_into(s, type_word, option, capacity, size, buffer);
  });
}

int32_t KxShapeFromWkb(const uint8_t* wkb, int32_t length, int32_t* type_out, KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!shape) return KX_NULL_ARGUMENT;
    ThreadKept<PlaneScratch> kept;
    PlaneShape& p = kept->p;
    // An error from read_plane travels through plane_into_shape together with the scratch shape,
    // which stays in use until kept is released.
    return plane_into_shape(read_plane(wkb, length, &p, type_out), p, shape);
  });
}

}  // extern "C"
