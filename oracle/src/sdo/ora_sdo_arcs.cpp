// Circular-arc geometry shared by the SDO_GEOMETRY reader and writer.
#include "sdo/ora_sdo_arcs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Builds an SdoArc with centre, radius and angles from three vertices or from a curve record, and
// derives points, envelopes, ring areas and straight-segment copies from it. Both builders use
// set_angles, which unwraps the end angle so that the plain difference of the two angles is the
// sweep. An arc marked kArcLine may have no centre or angles, so the densifying, envelope and area
// code test that bit first. Curve records and arcs are walked with a cursor that only moves
// forward, so they must be sorted by start vertex.
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

bool ccw(const SdoArc& a) { return (a.bits & kArcCounterClockwise) != 0; }

// The result lies above -pi and up to pi inclusive, so -pi becomes pi and each direction has a
// single value.
double normalised(double angle) {
  while (angle <= -kPi) angle += kTwoPi;
  while (angle > kPi) angle -= kTwoPi;
  return angle;
}

// Angles and radius from the centre and the start and end vertices, the sweep running in
// the arc's direction.
void set_angles(SdoArc* a) {
  // The mean of both distances, since a rounded centre need not be equally far from the start and
  // the end.
  a->radius = (std::hypot(a->start.x - a->centre_x, a->start.y - a->centre_y) +
               std::hypot(a->end.x - a->centre_x, a->end.y - a->centre_y)) / 2;
  a->start_angle = normalised(std::atan2(a->start.y - a->centre_y, a->start.x - a->centre_x));
  a->end_angle = normalised(std::atan2(a->end.y - a->centre_y, a->end.x - a->centre_x));
  // Moves the end by one turn so that it lies beyond the start in the arc's direction. A clockwise
  // arc from -3pi/4 to 3pi/4 gets the end -5pi/4, a sweep of pi/2. Equal angles become a full
  // turn, not an empty arc.
  if (!ccw(*a) && a->end_angle >= a->start_angle) a->end_angle -= kTwoPi;
  if (ccw(*a) && a->end_angle <= a->start_angle) a->end_angle += kTwoPi;
}

bool coincide(const SdoVertex& a, const SdoVertex& b) {
  return std::fabs(a.x - b.x) <= 1e-15 && std::fabs(a.y - b.y) <= 1e-15;
}

}  // namespace

void SdoEnvelope::widen(const SdoVertex& v, bool with_z, bool with_m) {
  minx = std::min(minx, v.x), maxx = std::max(maxx, v.x);
  miny = std::min(miny, v.y), maxy = std::max(maxy, v.y);
  // A NaN on either side leaves the range alone: an unknown bound stays unknown, and a vertex
  // without a height does not disturb a known one.
  if (with_z && !std::isnan(v.z) && !std::isnan(minz) && !std::isnan(maxz))
    minz = std::min(minz, v.z), maxz = std::max(maxz, v.z);
  if (with_m && !std::isnan(v.m) && !std::isnan(minm) && !std::isnan(maxm))
    minm = std::min(minm, v.m), maxm = std::max(maxm, v.m);
}

SdoArc S_arc_from_three_points(const SdoVertex& S, const SdoVertex& P, const SdoVertex& E) {
  SdoArc a;
  a.start = S, a.mid = P, a.end = E;
  const double sx = S.x - P.x, sy = S.y - P.y, ex = E.x - P.x, ey = E.y - P.y;
  // d is the cross product of S to P and P to E, positive for a left turn. S (1,0), P (0,1), E
  // (-1,0) give r = -2, q = 0 and d = 2, so counter-clockwise.
  const double r = (-sy) * (ex - sx), q = (ey - sy) * (-sx), d = q - r;
  bool degenerate = false;
  // Tested before the determinant, which is also 0 when S and E coincide and would turn a full
  // circle into a line.
  if (std::fabs(sx - ex) <= 1e-10 && std::fabs(sy - ey) <= 1e-10) {
    // A full circle: S and E coincide, P lies opposite them.
    a.centre_x = (S.x + P.x) / 2;
    a.centre_y = (S.y + P.y) / 2;
  } else {
    // Relative to P the bisectors are X.s = |s|^2 / 2 and X.e = |e|^2 / 2.
    const double det = sx * ey - sy * ex;
    // Collinear vertices have no centre. The second test is relative: it catches a d that is only
    // the rounding residue of two nearly equal products. Centre, angles and radius then stay 0.
    if (std::fabs(det) < 1e-10 || (std::fabs(r) + std::fabs(q)) * 1e-10 >= std::fabs(d)) {
      degenerate = true;
    } else {
      const double hs = (sx * sx + sy * sy) / 2, he = (ex * ex + ey * ey) / 2;
      a.centre_x = P.x + (hs * ey - sy * he) / det;
      a.centre_y = P.y + (sx * he - hs * ex) / det;
    }
  }
  a.bits = (d > 0 ? kArcCounterClockwise : 0) | (degenerate ? kArcLine : 0);
  if (!degenerate) {
    set_angles(&a);
    if (std::fabs(a.start_angle - a.end_angle) < kTwoPi) a.bits |= kArcMinor;
  }
  return a;
}

SdoArc S_arc_from_curve_record(double t, const SdoVertex& S, const SdoVertex& E, const ShapeCurve& record) {
  SdoArc a;
  a.start = S, a.end = E;
  a.bits = record.bits & (kArcCounterClockwise | kArcMinor | kArcLine | kArcPoint | kArcByVertex);
  if (a.bits & kArcByVertex) {
    SdoVertex P{record.a, record.b, 0, 0};
    // Only the centre and the straight-line verdict are taken from this arc; the direction stays
    // the one in the record's bits.
    const SdoArc through = S_arc_from_three_points(S, P, E);
    if (through.bits & kArcLine) a.bits |= kArcLine;
    a.centre_x = through.centre_x, a.centre_y = through.centre_y;
    if (!(through.bits & kArcLine)) set_angles(&a);
    double angle = std::atan2(P.y - a.centre_y, P.x - a.centre_x);
    // Moves P's angle onto the unwrapped sweep, so that f below is P's share of the way from start
    // to end. With start 0, end pi and P at pi/4, f is 0.25, and heights 10 and 20 give 12.5.
    if (ccw(a) && angle < a.start_angle) angle += kTwoPi;
    if (!ccw(a) && angle > a.start_angle) angle -= kTwoPi;
    const double sweep = a.end_angle - a.start_angle;
    // A straight arc has no angles and so a sweep of 0; P then takes the mean height and measure.
    const double f = sweep != 0 ? std::fabs((angle - a.start_angle) / sweep) : 0.5;
    P.z = S.z + (E.z - S.z) * f;
    P.m = S.m + (E.m - S.m) * f;
    a.mid = P;
  } else {
    a.centre_x = record.a, a.centre_y = record.b;
    set_angles(&a);
    // The mean of the two angles is the arc's middle only because set_angles has unwrapped the
    // end.
    a.mid = S_arc_point_at(a, (a.start_angle + a.end_angle) / 2);
    a.mid.z = (S.z + E.z) / 2;
    a.mid.m = (S.m + E.m) / 2;
  }
  if (t > 0 && !(a.bits & (kArcLine | kArcPoint))) {
    if (t >= a.radius) {
      a.bits |= kArcPoint;
    } else if (!coincide(S, E)) {
      // The distance of mid from the chord, as cross product over chord length. Coinciding ends
      // are excluded above: their chord has length 0, and a full circle is not flat. Radius 100
      // and a sweep of 0.2 give about 0.4996, which a tolerance of 0.5 marks as a line.
      const double cx = E.x - S.x, cy = E.y - S.y;
      const double distance = std::fabs((a.mid.x - S.x) * cy - (a.mid.y - S.y) * cx) / std::hypot(cx, cy);
      if (t >= distance) a.bits |= kArcLine;
    }
  }
  return a;
}

SdoVertex S_arc_point_at(const SdoArc& a, double angle) {
  // Height and measure are those of mid at whatever angle is asked for; they are not interpolated.
  return {a.centre_x + a.radius * std::cos(angle), a.centre_y + a.radius * std::sin(angle), a.mid.z, a.mid.m};
}

void S_arc_densify(const SdoArc& a, std::vector<SdoVertex>* out) {
  if (a.bits & kArcLine) {
    out->push_back(a.start);
    return;
  }
  const double w = std::fabs(a.end_angle - a.start_angle);
  // Steps of about two degrees, at least 3: a sweep of 1 radian gives 28.6 and so 28 steps.
  const int32_t n = std::max<int32_t>(3, static_cast<int32_t>(std::floor(w / (kPi / 90))));
  const double step = (ccw(a) ? 1 : -1) * w / n;
  out->push_back(a.start);
  for (int32_t i = 1; i <= n - 2; ++i) out->push_back(S_arc_point_at(a, a.start_angle + i * step));
}

void S_arc_extend_envelope(const SdoArc& a, SdoEnvelope* env, bool with_z, bool with_m) {
  env->widen(a.start, with_z, with_m);
  env->widen(a.end, with_z, with_m);
  if (a.bits & kArcLine) return;
  // The circle's rightmost, top, leftmost and bottom points, as angle, cosine and sine. One inside
  // the sweep can reach past both end vertices: counter-clockwise from -pi/4 to pi/4 only angle 0
  // counts, and it sets maxx to centre plus radius.
  const double extremes[4][3] = {{0, 1, 0}, {kPi / 2, 0, 1}, {kPi, -1, 0}, {-kPi / 2, 0, -1}};
  for (const auto& e : extremes) {
    double angle = e[0];
    bool within;
    if (ccw(a)) {
      while (angle < a.start_angle) angle += kTwoPi;
      within = angle <= a.end_angle;
    } else {
      while (angle > a.start_angle) angle -= kTwoPi;
      within = angle >= a.end_angle;
    }
    if (!within) continue;
    SdoVertex v{a.centre_x + a.radius * e[1], a.centre_y + a.radius * e[2], NAN, NAN};
    env->widen(v, false, false);
  }
}

double S_ring_area(int32_t n, const double* xy) {
  if (n < 2) return 0;
  double sum = 0;
  // Measuring y from the last vertex keeps the products small for rings far from the origin and
  // makes the last vertex's own term 0, so the loop can stop before it.
  const double y_last = xy[(n - 1) * 2 + 1];
  for (int32_t i = 0; i <= n - 2; ++i) {
    const double x_before = i == 0 ? xy[(n - 1) * 2] : xy[(i - 1) * 2];
    sum += (xy[(i + 1) * 2] - x_before) * (xy[i * 2 + 1] - y_last);
  }
  return sum / 2;
}

double S_ring_area_with_arcs(int32_t n, const double* xy, int32_t first_index, size_t* next_arc,
                             const std::vector<SdoArc>& arcs) {
  double area = S_ring_area(n, xy);
  // Relies on arcs sorted by start_index. The cursor also passes skipped arcs, so successive rings
  // can share it.
  for (; *next_arc < arcs.size() && arcs[*next_arc].start_index < first_index + n; ++*next_arc) {
    const SdoArc& a = arcs[*next_arc];
    if (a.start_index < first_index || (a.bits & kArcLine)) continue;
    const double sweep = std::fabs(a.start_angle - a.end_angle);
    // The segment formula is applied to the smaller part of the circle; beyond half a turn the
    // result is taken from the whole disc. A full circle has theta 0 and gives pi r squared.
    const double theta = sweep > kPi ? kTwoPi - sweep : sweep;
    double s = (theta - std::sin(theta)) * a.radius * a.radius / 2;
    if (sweep > kPi) s = kPi * a.radius * a.radius - s;
    // Clockwise rings count positive, so a clockwise arc bulges outwards and adds, while a
    // counter-clockwise one cuts in.
    area += ccw(a) ? -s : s;
  }
  return area;
}

namespace {

SdoVertex vertex_of(const ShapeBinary& s, int32_t i) {
  SdoVertex v{s.xy[i * 2], s.xy[i * 2 + 1], 0, 0};
  if (s.info.z) v.z = s.z[i];
  if (s.info.m) v.m = s.m[i];
  return v;
}

}  // namespace

bool S_shape_buffer_drop_flat_arcs(double t, ShapeBinary* s) {
  std::vector<ShapeCurve> kept;
  for (const ShapeCurve& c : s->curves) {
    const SdoArc a = S_arc_from_curve_record(t, vertex_of(*s, c.start), vertex_of(*s, c.start + 1), c);
    // Only the record goes; both vertices stay, and the segment between them becomes straight.
    if (!(a.bits & (kArcLine | kArcPoint))) kept.push_back(c);
  }
  s->curves = std::move(kept);
  return !s->curves.empty();
}

bool db_shape_densify(const ShapeBinary& in, ShapeBinary* out) {
  const ShapeFamily f = in.info.family;
  // The curves flag alone decides, so a flagged shape with an empty curve list is still copied, to
  // a type without the flag.
  if ((f != ShapeFamily::Polyline && f != ShapeFamily::Polygon) || !in.info.curves) return false;
  const bool z = in.info.z, m = in.info.m;
  *out = ShapeBinary{};
  const bool line = f == ShapeFamily::Polyline;
  out->type = line ? (z && m ? 13 : z ? 10 : m ? 23 : 3) : (z && m ? 15 : z ? 19 : m ? 25 : 5);
  out->info = db_shape_type_info(out->type);
  std::copy(in.box, in.box + 4, out->box);
  std::copy(in.zrange, in.zrange + 2, out->zrange);
  std::copy(in.mrange, in.mrange + 2, out->mrange);
  const int32_t n = in.vertex_count();
  std::vector<SdoVertex> vs;
  // Room for the 180 steps of a full circle per curve.
  vs.reserve(static_cast<size_t>(n) + 180 * in.curves.size());
  size_t next = 0;
  for (size_t p = 0; p < in.parts.size(); ++p) {
    const int32_t first = in.parts[p];
    const int32_t stop = p + 1 < in.parts.size() ? in.parts[p + 1] : n;
    out->parts.push_back(static_cast<int32_t>(vs.size()));
    for (int32_t i = first; i < stop; ++i) {
      while (next < in.curves.size() && in.curves[next].start < i) ++next;
      // The densified arc omits its end vertex, which the next pass adds as vertex i + 1, so it
      // appears once. An arc may not cross into the next part.
      if (next < in.curves.size() && in.curves[next].start == i && i + 1 < stop) {
        const SdoArc a = S_arc_from_curve_record(0, vertex_of(in, i), vertex_of(in, i + 1), in.curves[next]);
        S_arc_densify(a, &vs);
        ++next;
      } else {
        vs.push_back(vertex_of(in, i));
      }
    }
  }
  for (const SdoVertex& v : vs) {
    out->xy.push_back(v.x);
    out->xy.push_back(v.y);
    if (z) out->z.push_back(v.z);
    if (m) out->m.push_back(v.m);
  }
  return true;
}

int db_shape_buffer_densify_curves(const uint8_t* bytes, size_t length, std::vector<uint8_t>* out) {
  ShapeBinary in, copy;
  // A non-zero code is passed on; then, as when no copy is needed, *out is untouched.
  if (const int rc = db_shape_buffer_parse(bytes, length, &in)) return rc;
  if (!db_shape_densify(in, &copy)) return 0;
  *out = db_shape_buffer_write(copy);
  return 1;
}

}  // namespace vyr::ora
