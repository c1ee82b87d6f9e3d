// A quick proof that an area is valid, in exact integer arithmetic on its system units.
// It answers yes only where the rings are plainly sound: no ring meets itself, two rings
// meet only at shared vertices without crossing there, the rings of one polygon so
// joined form no cycle, every hole lies inside its shell and in no other hole, and a
// shell lies in no other shell but in a hole of it. Anything else gets no answer, and
// the caller asks GEOS, whose answer then stands. So a yes here is always GEOS's yes
// too: GEOS reads the same integers as exact doubles (below 2^53) and decides with
// exact orientation tests.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "internal.h"

namespace vyr::kx {

namespace {

// Differences stay below 2^51 and their products below 2^102: exact in 128 bits, and
// exact in GEOS's double-double orientation as well.
constexpr int64_t kMaxExact = int64_t{1} << 50;

struct Pt {
  int64_t x, y;
};

int orient(Pt a, Pt b, Pt c) {
  const __int128 d = __int128(b.x - a.x) * (c.y - a.y) - __int128(b.y - a.y) * (c.x - a.x);
  return (d > 0) - (d < 0);
}

// p, on the line through a and b, lies on the segment.
bool within(Pt a, Pt b, Pt p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// The closed segments p1-p2 and q1-q2 have a point in common.
bool meet(Pt p1, Pt p2, Pt q1, Pt q2) {
  const int d1 = orient(q1, q2, p1), d2 = orient(q1, q2, p2);
  const int d3 = orient(p1, p2, q1), d4 = orient(p1, p2, q2);
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && within(q1, q2, p1)) || (d2 == 0 && within(q1, q2, p2)) || (d3 == 0 && within(p1, p2, q1)) ||
         (d4 == 0 && within(p1, p2, q2));
}

struct Box {
  int64_t minx, maxx, miny, maxy;
  bool overlaps(const Box& o) const { return minx <= o.maxx && o.minx <= maxx && miny <= o.maxy && o.miny <= maxy; }
};

struct Seg {
  Box box;
  int32_t at;    // its first point
  int32_t ring;
};

struct Ring {
  int32_t from, to;  // points [from, to), the last one closing
  Box box;
};

// Two rings sharing a vertex: each ring's point there.
struct Contact {
  Pt at;
  int32_t ring_a, point_a, ring_b, point_b;
};

__int128 cross_of(Pt u, Pt v) { return __int128(u.x) * v.y - __int128(u.y) * v.x; }

// d lies strictly inside the sector swept counter-clockwise from u to w.
bool in_sector(Pt u, Pt w, Pt d) {
  const __int128 uw = cross_of(u, w);
  if (uw > 0) return cross_of(u, d) > 0 && cross_of(d, w) > 0;
  if (uw < 0) return !(cross_of(w, d) >= 0 && cross_of(d, u) >= 0);
  return cross_of(u, d) > 0;  // u and w opposite: the half-plane on u's left
}

// d runs along u (same direction).
bool along(Pt u, Pt d) { return cross_of(u, d) == 0 && __int128(u.x) * d.x + __int128(u.y) * d.y > 0; }

class Check {
 public:
  explicit Check(const COMPRESSED_FEATURE* s) : s_(s) {}

  bool run() {
    if (!collect()) return false;
    if (!rings_apart() || !contacts_sound()) return false;
    // Rings that cross nowhere: each lies wholly inside or outside any other, which one
    // of its points away from the other tells.
    for (int32_t p = 0; p < s_->numparts; ++p) {
      const int32_t first = s_->part_offsets[p], last = s_->part_offsets[p + 1];
      for (int32_t h = first + 1; h < last; ++h)
        if (!inside(rings_[size_t(h)], rings_[size_t(first)])) return false;
      std::vector<int32_t> holes;
      for (int32_t h = first + 1; h < last; ++h) holes.push_back(h);
      if (!none_inside_another(holes, false)) return false;
    }
    std::vector<int32_t> shells;
    for (int32_t p = 0; p < s_->numparts; ++p) shells.push_back(s_->part_offsets[p]);
    return none_inside_another(shells, true);
  }

 private:
  Pt pt(int32_t i) const { return {s_->pts[2 * i], s_->pts[2 * i + 1]}; }

  // Rings and segments; no answer for coordinates past the exact range or a point
  // repeated at once (GEOS reads past those, this proof does not).
  bool collect() {
    const int32_t n = s_->numofpts;
    for (int32_t i = 0; i < 2 * n; ++i)
      if (s_->pts[i] > kMaxExact || s_->pts[i] < -kMaxExact) return false;
    rings_.reserve(size_t(s_->numsubparts));
    segs_.reserve(size_t(n));
    for (int32_t r = 0; r < s_->numsubparts; ++r) {
      const int32_t from = s_->subpart_offsets[r], to = s_->subpart_offsets[r + 1];
      if (to - from < 4) return false;
      Ring ring{from, to, {pt(from).x, pt(from).x, pt(from).y, pt(from).y}};
      for (int32_t i = from; i + 1 < to; ++i) {
        const Pt a = pt(i), b = pt(i + 1);
        if (a.x == b.x && a.y == b.y) return false;
        Box box{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
        ring.box = {std::min(ring.box.minx, box.minx), std::max(ring.box.maxx, box.maxx),
                    std::min(ring.box.miny, box.miny), std::max(ring.box.maxy, box.maxy)};
        segs_.push_back({box, i, r});
      }
      rings_.push_back(ring);
    }
    budget_ = 256 * int64_t(segs_.size()) + 4096;
    return true;
  }

  // No two segments meet, except consecutive ones of a ring at their shared point.
  bool rings_apart() {
    std::sort(segs_.begin(), segs_.end(), [](const Seg& a, const Seg& b) { return a.box.minx < b.box.minx; });
    for (size_t i = 0; i < segs_.size(); ++i) {
      const Seg& a = segs_[i];
      for (size_t j = i + 1; j < segs_.size() && segs_[j].box.minx <= a.box.maxx; ++j) {
        if (--budget_ < 0) return false;
        const Seg& b = segs_[j];
        if (b.box.miny > a.box.maxy || b.box.maxy < a.box.miny) continue;
        if (a.ring == b.ring) {
          const Ring& ring = rings_[size_t(a.ring)];
          const int32_t lo = std::min(a.at, b.at), hi = std::max(a.at, b.at);
          // Consecutive: p-q then q-r; they must not fold back onto each other.
          if (hi == lo + 1) {
            if (folds(pt(lo), pt(hi), pt(hi + 1))) return false;
            continue;
          }
          if (lo == ring.from && hi == ring.to - 2) {
            if (folds(pt(hi), pt(lo), pt(lo + 1))) return false;
            continue;
          }
        }
        if (!meet(pt(a.at), pt(a.at + 1), pt(b.at), pt(b.at + 1))) continue;
        if (a.ring == b.ring || !shared_vertex(a, b)) return false;
      }
    }
    return true;
  }

  // Segments of two rings that meet at one shared end and nowhere else: recorded.
  bool shared_vertex(const Seg& a, const Seg& b) {
    for (int32_t i : {a.at, a.at + 1})
      for (int32_t j : {b.at, b.at + 1}) {
        const Pt v = pt(i);
        if (v.x != pt(j).x || v.y != pt(j).y) continue;
        const Pt oa = pt(i == a.at ? a.at + 1 : a.at), ob = pt(j == b.at ? b.at + 1 : b.at);
        if (along({oa.x - v.x, oa.y - v.y}, {ob.x - v.x, ob.y - v.y})) return false;  // overlapping
        const Ring &ra = rings_[size_t(a.ring)], &rb = rings_[size_t(b.ring)];
        // The closing point is the ring's first.
        const int32_t pa = i == ra.to - 1 ? ra.from : i, pb = j == rb.to - 1 ? rb.from : j;
        if (a.ring < b.ring) contacts_.push_back({v, a.ring, pa, b.ring, pb});
        else contacts_.push_back({v, b.ring, pb, a.ring, pa});
        return true;
      }
    return false;
  }

  // The point before and after point i of a ring.
  Pt before(const Ring& r, int32_t i) const { return pt(i == r.from ? r.to - 2 : i - 1); }
  Pt after(int32_t i) const { return pt(i + 1); }

  int32_t part_of(int32_t ring) const {
    int32_t p = 0;
    while (s_->part_offsets[p + 1] <= ring) ++p;
    return p;
  }

  int32_t root(std::vector<int32_t>& up, int32_t r) {
    while (up[size_t(r)] != r) r = up[size_t(r)] = up[size_t(up[size_t(r)])];
    return r;
  }

  // Each shared vertex joins exactly two rings, which do not cross there: rings of one
  // polygon, the shells of two, or a hole and the shell of another polygon (an island).
  // The rings of a polygon so joined form no cycle (a second touch of the same two rings
  // included), which would cut its interior in two.
  bool contacts_sound() {
    if (contacts_.empty()) return true;
    std::sort(contacts_.begin(), contacts_.end(), [](const Contact& a, const Contact& b) {
      if (a.at.x != b.at.x) return a.at.x < b.at.x;
      if (a.at.y != b.at.y) return a.at.y < b.at.y;
      return a.ring_a != b.ring_a ? a.ring_a < b.ring_a : a.ring_b < b.ring_b;
    });
    std::vector<int32_t> up(rings_.size());
    for (size_t r = 0; r < up.size(); ++r) up[r] = int32_t(r);
    for (size_t i = 0; i < contacts_.size(); ++i) {
      const Contact& c = contacts_[i];
      if (i > 0 && contacts_[i - 1].at.x == c.at.x && contacts_[i - 1].at.y == c.at.y) {
        if (contacts_[i - 1].ring_a != c.ring_a || contacts_[i - 1].ring_b != c.ring_b) return false;
        continue;  // the same contact seen from another pair of segments
      }
      const int32_t pa = part_of(c.ring_a), pb = part_of(c.ring_b);
      const bool shell_a = c.ring_a == s_->part_offsets[pa], shell_b = c.ring_b == s_->part_offsets[pb];
      if (pa != pb && !shell_a && !shell_b) return false;
      const Ring &ra = rings_[size_t(c.ring_a)], &rb = rings_[size_t(c.ring_b)];
      const Pt v = c.at;
      auto from_v = [&](Pt q) { return Pt{q.x - v.x, q.y - v.y}; };
      const Pt u = from_v(before(ra, c.point_a)), w = from_v(after(c.point_a));
      const Pt d1 = from_v(before(rb, c.point_b)), d2 = from_v(after(c.point_b));
      for (Pt d : {d1, d2})
        if (along(u, d) || along(w, d)) return false;
      if (in_sector(u, w, d1) != in_sector(u, w, d2)) return false;  // crossing
      // Two polygons may touch at any number of points, an island its lake's shore too:
      // what they enclose between them is outside both.
      if (pa != pb) continue;
      const int32_t x = root(up, c.ring_a), y = root(up, c.ring_b);
      if (x == y) return false;
      up[size_t(x)] = y;
    }
    return true;
  }

  // q-r runs back along p-q.
  static bool folds(Pt p, Pt q, Pt r) {
    if (orient(p, q, r) != 0) return false;
    return __int128(p.x - q.x) * (r.x - q.x) + __int128(p.y - q.y) * (r.y - q.y) > 0;
  }

  // Where `ring` lies against `outer`, which it crosses nowhere (crossings of a ray to +x
  // from one of its points that is no point of `outer`): 1 inside, 0 outside, -1 no answer.
  int locate(const Ring& ring, const Ring& outer) {
    if (!outer.box.overlaps(ring.box)) return 0;
    for (int32_t k = ring.from; k < ring.to - 1 && k < ring.from + 4; ++k) {
      budget_ -= outer.to - outer.from;
      if (budget_ < 0) return -1;
      const int where = locate(pt(k), outer);
      if (where >= 0) return where;
    }
    return -1;
  }

  int locate(Pt p, const Ring& outer) const {
    const Box& b = outer.box;
    if (p.x < b.minx || p.x > b.maxx || p.y < b.miny || p.y > b.maxy) return 0;
    bool in = false;
    for (int32_t i = outer.from; i + 1 < outer.to; ++i) {
      const Pt a = pt(i), b = pt(i + 1);
      if (a.x == p.x && a.y == p.y) return -1;
      if ((a.y > p.y) == (b.y > p.y)) continue;
      const int o = orient(a, b, p);
      if (o == 0) return -1;  // on the ring
      if ((b.y > a.y) == (o > 0)) in = !in;
    }
    return in ? 1 : 0;
  }

  bool inside(const Ring& ring, const Ring& outer) { return locate(ring, outer) == 1; }

  // No ring of the list lies inside another of it; of shells, one may lie in a hole of
  // the other (an island in a lake).
  bool none_inside_another(std::vector<int32_t>& list, bool shells) {
    std::sort(list.begin(), list.end(),
              [&](int32_t a, int32_t b) { return rings_[size_t(a)].box.minx < rings_[size_t(b)].box.minx; });
    for (size_t i = 0; i < list.size(); ++i) {
      const Ring& a = rings_[size_t(list[i])];
      for (size_t j = i + 1; j < list.size() && rings_[size_t(list[j])].box.minx <= a.box.maxx; ++j) {
        if (--budget_ < 0) return false;
        const Ring& b = rings_[size_t(list[j])];
        if (!a.box.overlaps(b.box)) continue;
        if (!outside(list[i], list[j], shells) || !outside(list[j], list[i], shells)) return false;
      }
    }
    return true;
  }

  // Ring a lies outside ring b, or, for shells, inside one of b's holes.
  bool outside(int32_t a, int32_t b, bool shells) {
    const int where = locate(rings_[size_t(a)], rings_[size_t(b)]);
    if (where != 1) return where == 0;
    if (!shells) return false;
    const int32_t p = part_of(b);
    for (int32_t h = b + 1; h < s_->part_offsets[p + 1]; ++h)
      if (inside(rings_[size_t(a)], rings_[size_t(h)])) return true;
    return false;
  }

  const COMPRESSED_FEATURE* s_;
  std::vector<Ring> rings_;
  std::vector<Seg> segs_;
  std::vector<Contact> contacts_;
  int64_t budget_ = 0;
};

}  // namespace

bool area_plainly_valid(const COMPRESSED_FEATURE* s) {
  if (base_kind(s->entity) != KX_SHAPE_AREA || s->numofpts <= 0 || !s->pts || !s->part_offsets ||
      !s->subpart_offsets)
    return false;
  return Check(s).run();
}

}  // namespace vyr::kx
