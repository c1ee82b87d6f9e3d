// A binary shape into a new SDO_GEOMETRY record: a row's value or a search window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "sdo/ora_sdo_arcs.h"
#include "sdo/ora_sdo_convert.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// How the value's vertices are laid out: D values, the third a height or a measure.
struct Layout {
  int32_t d = 2;
  bool z = false, m = false;  // positions present in the value
  int32_t gtype_base = 2000;  // D000 plus the measure's position with lrs digits
};

// A position is present when either the shape or the layer has it, and vertex() fills a value the
// shape lacks with 0. With lrs_digits the hundreds digit names the measure's position: a measured
// 3D line becomes 3300 + 2 = 3302, and a 4D one 4402.
Layout layout_for(bool shape_z, bool shape_m, const SdoWriteOptions& o) {
  Layout l;
  if ((shape_z && shape_m) || (o.layer_has_z && o.layer_has_m)) {
    l = {4, true, true, o.lrs_digits ? 4400 : 4000};
  } else if (shape_m || o.layer_has_m) {
    l = {3, false, true, o.lrs_digits ? 3300 : 3000};
  } else if (shape_z || o.layer_has_z) {
    l = {3, true, false, 3000};
  }
  return l;
}

// Gathers triplets, ordinates and ids in vectors, so that nothing is reserved in the record until
// finish() knows the sizes. It does not own r, and the writers set the gtype themselves.
struct Builder {
  SdoGEOMETRY* r;
  Layout l;
  bool ids;
  std::vector<int32_t> elements;
  std::vector<double> ordinates;
  std::vector<int32_t> id_values;

  int32_t vertices() const { return static_cast<int32_t>(ordinates.size()) / l.d; }
  // Offsets count ordinates, not vertices, and start at 1. After three 2D vertices there are six
  // ordinates: next_offset() is 7, and last_offset() is 5, the start of the third vertex.
  int32_t next_offset() const { return static_cast<int32_t>(ordinates.size()) + 1; }
  int32_t last_offset() const { return static_cast<int32_t>(ordinates.size()) - l.d + 1; }
  // Each call adds exactly l.d ordinates in the order x, y, z, m, and the offset arithmetic above
  // depends on that. Ids, when kept, go one per vertex and not one per ordinate.
  void put(const SdoVertex& v, int32_t id) {
    ordinates.push_back(v.x);
    ordinates.push_back(v.y);
    if (l.z) ordinates.push_back(v.z);
    if (l.m) ordinates.push_back(v.m);
    if (ids) id_values.push_back(id);
  }
  void triplet(int32_t offset, int32_t etype, int32_t interp) {
    elements.insert(elements.end(), {offset, etype, interp});
  }
  // Moves the arrays into the record; false when memory is exhausted.
  bool finish(int32_t ordinate_count) {
    const int32_t triplets = static_cast<int32_t>(elements.size() / 3);
    // A nonzero result means the arrays could not be reserved. The counts are set only after the
    // copies, so a failure here leaves them as they were.
    if (db_sdo_reserve(r, triplets, static_cast<int32_t>(ordinates.size()))) return false;
    if (!elements.empty()) std::memcpy(r->elements, elements.data(), elements.size() * sizeof(int32_t));
    if (!ordinates.empty()) std::memcpy(r->ordinates, ordinates.data(), ordinates.size() * sizeof(double));
    if (ids && !id_values.empty()) std::memcpy(r->ids, id_values.data(), id_values.size() * sizeof(int32_t));
    r->element_count = triplets;
    // The count is stored as passed in and not taken from the vector: the point and empty-value
    // writers pass 1, the others the full number of ordinates.
    r->ordinate_count = ordinate_count;
    r->has_z = l.z;
    r->has_measures = l.m;
    r->has_ids = ids;
    return true;
  }
};

SdoVertex vertex(const ShapeBinary& s, int32_t i) {
  SdoVertex v{s.xy[i * 2], s.xy[i * 2 + 1], 0, 0};
  if (s.info.z) v.z = s.z[i];
  if (s.info.m) v.m = s.m[i];
  return v;
}
int32_t id_of(const ShapeBinary& s, int32_t i) { return s.info.ids ? s.ids[i] : 0; }

bool same_xy(const SdoVertex& a, const SdoVertex& b) {
  // The limit is absolute. Near 1000 neighbouring doubles already lie about 1e-13 apart, so for
  // ordinary coordinates this amounts to exact equality.
  return std::fabs(a.x - b.x) <= 1e-15 && std::fabs(a.y - b.y) <= 1e-15;
}

void write_null(SdoGEOMETRY* r, const SdoWriteOptions& o) {
  const int32_t d = o.layer_has_z && o.layer_has_m ? 4 : o.layer_has_z || o.layer_has_m ? 3 : 2;
  // Without the marker only the dimension digit is written, for example 3000 for a layer with
  // heights, and the record gets no elements or ordinates from here.
  if (!o.empty_marker) {
    r->gtype = d * 1000;
    return;
  }
  r->gtype = d * 1000 + 1;
  // The base is 0 because the gtype is already set and the builder never reads it. Only d, z and m
  // matter here, and they follow the layer, since a nil shape has no vertices to go by.
  Layout l{d, o.layer_has_z, o.layer_has_m && d == 4 ? true : (o.layer_has_m && !o.layer_has_z), 0};
  Builder b{r, l, false, {}, {}, {}};
  b.triplet(1, 0, kSdoEmptyInterpretation);
  b.triplet(1, 1, 1);
  b.ordinates.assign(static_cast<size_t>(d), 1.0);
  // There is no return value, so running out of memory is reported through a gtype of -1, which
  // db_sdo_from_shape_buffer tests for.
  if (!b.finish(1)) r->gtype = -1;
}

bool write_point(SdoGEOMETRY* r, const ShapeBinary& s, const Layout& l) {
  const SdoVertex v = vertex(s, 0);
  r->gtype = l.gtype_base + 1;
  // The point is stored twice, in the record's point fields and as a one-vertex element, with the
  // same id in both.
  r->point_x = v.x, r->point_y = v.y, r->point_z = v.z, r->point_m = v.m;
  r->point_id = id_of(s, 0);
  Builder b{r, l, s.info.ids, {}, {}, {}};
  b.triplet(1, 1, 1);
  b.put(v, r->point_id);
  return b.finish(1);
}

bool write_multipoint(SdoGEOMETRY* r, const ShapeBinary& s, const Layout& l) {
  const int32_t n = s.vertex_count();
  r->gtype = l.gtype_base + 5;
  Builder b{r, l, s.info.ids, {}, {}, {}};
  // One element covers all the points, and its interpretation is their number, so 40 points still
  // need a single triplet.
  b.triplet(1, 1, n);
  for (int32_t i = 0; i < n; ++i) b.put(vertex(s, i), id_of(s, i));
  return b.finish(static_cast<int32_t>(b.ordinates.size()));
}

// One part with arcs as a compound element: runs of straight segments and arcs, each
// arc written as start, middle and end vertex (a full circle as two arcs).
void write_compound(Builder* b, const ShapeBinary& s, int32_t first, int32_t stop, const std::vector<SdoArc>& arcs,
                    bool polygon, double ring_area) {
  // The header's position is remembered because its count of sub-elements is known only at the
  // end. Take a 2D line of vertices 0 to 4 with an arc from 1 to 2: the subs are a straight run at
  // offset 1, the arc at 3 and a straight run at 7, and the header's third number becomes 3.
  const size_t header = b->elements.size();
  b->triplet(b->next_offset(), polygon ? (ring_area > 0 ? sdoCOMPOUND_POLYGON_EXTERIOR : sdoCOMPOUND_POLYGON_INTERIOR)
                                       : sdoCOMPOUND_LINESTRING, 0);
  int32_t subs = 0;
  b->put(vertex(s, first), id_of(s, first));
  int32_t run = first;
  for (const SdoArc& a : arcs) {
    // run is the last vertex written so far. Two arcs in a row leave no gap, and then no straight
    // sub-element is made between them.
    if (a.start_index > run) {
      b->triplet(b->last_offset(), sdoLINESTRING, 1);
      ++subs;
      for (int32_t v = run + 1; v <= a.start_index; ++v) b->put(vertex(s, v), id_of(s, v));
    }
    // A sub-element starts at the vertex that ended the one before it. That vertex is shared and
    // not repeated, hence last_offset() rather than next_offset().
    b->triplet(b->last_offset(), sdoLINESTRING, 2);
    ++subs;
    SdoVertex added;
    // Vertices added on an arc have no height or measure of their own and get the mean of the two
    // ends: ends at 10 and 20 give 15.
    added.z = (a.start.z + a.end.z) / 2;
    added.m = (a.start.m + a.end.m) / 2;
    if (same_xy(a.start, a.end)) {
      const double sweep = a.end_angle - a.start_angle;
      // Start and end coincide on a full circle, so a single middle point could not describe it.
      // Points at a quarter, half and three quarters of the sweep, with the end vertex put below,
      // make five vertices, or two arcs that share the half-way point.
      for (int q = 1; q <= 3; ++q) {
        SdoVertex p = S_arc_point_at(a, a.start_angle + sweep * q / 4);
        p.z = added.z, p.m = added.m;
        b->put(p, 0);
      }
    } else {
      // An arc given by a vertex on it keeps that vertex as its middle; for the others the point
      // at the mean of the two angles is worked out. Either way the id is 0, as the vertex is not
      // one of the shape's.
      SdoVertex p = (a.bits & kArcByVertex) ? a.mid : S_arc_point_at(a, (a.start_angle + a.end_angle) / 2);
      p.z = added.z, p.m = added.m;
      b->put(p, 0);
    }
    b->put(vertex(s, a.start_index + 1), id_of(s, a.start_index + 1));
    run = a.start_index + 1;
  }
  // stop is one past the part's last vertex, so nothing is left over when the last arc ended at
  // stop - 1.
  if (run < stop - 1) {
    b->triplet(b->last_offset(), sdoLINESTRING, 1);
    ++subs;
    for (int32_t v = run + 1; v < stop; ++v) b->put(vertex(s, v), id_of(s, v));
  }
  b->elements[header + 2] = subs;
  // A line that is one arc needs no compound header.
  if (!polygon && subs == 1 && b->elements[header + 5] == 2) {
    b->elements.erase(b->elements.begin() + static_cast<std::ptrdiff_t>(header),
                      b->elements.begin() + static_cast<std::ptrdiff_t>(header) + 3);
  }
}

bool write_lines(SdoGEOMETRY* r, ShapeBinary& s, const Layout& l, const SdoWriteOptions& o, bool polygon) {
  // The call is given s itself and may change it, so it has to run before the curves are copied
  // and sorted below.
  bool curves = s.info.curves && !s.curves.empty() && S_shape_buffer_drop_flat_arcs(o.xy_tolerance, &s);
  std::vector<SdoArc> arcs;
  if (curves) {
    std::vector<ShapeCurve> sorted = s.curves;
    // A stable sort keeps records with the same start vertex in their stored order, so the first
    // one is used and the check in the loop skips the rest. The walk over the parts also needs the
    // arcs in ascending order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ShapeCurve& a, const ShapeCurve& b) {
      return a.start < b.start;
    });
    for (const ShapeCurve& c : sorted) {
      if (!arcs.empty() && arcs.back().start_index == c.start) continue;
      SdoArc a = S_arc_from_curve_record(0, vertex(s, c.start), vertex(s, c.start + 1), c);
      a.start_index = c.start;
      arcs.push_back(a);
    }
  }
  const int32_t parts = static_cast<int32_t>(s.parts.size()), n = s.vertex_count();
  // The number of parts alone chooses between single and multi types, and for a polygon each ring
  // is a part: an outer ring with one hole gets 7, as two separate outer rings do.
  r->gtype = l.gtype_base + (polygon ? (parts > 1 ? 7 : 3) : (parts > 1 ? 6 : 2));
  Builder b{r, l, s.info.ids, {}, {}, {}};
  size_t next_arc = 0;
  for (int32_t p = 0; p < parts; ++p) {
    const int32_t first = s.parts[p], stop = p + 1 < parts ? s.parts[p + 1] : n;
    std::vector<SdoArc> part_arcs;
    // Saved before the loop moves next_arc on, because the ring area further down walks the full
    // arc list from this part's first arc.
    size_t area_cursor = next_arc;
    while (next_arc < arcs.size() && arcs[next_arc].start_index < stop) {
      // An arc must end inside its own part.
      if (arcs[next_arc].start_index >= first && arcs[next_arc].start_index + 1 < stop)
        part_arcs.push_back(arcs[next_arc]);
      // Moves on for a rejected arc as well; otherwise the loop would never end and later parts
      // would not reach their own arcs.
      ++next_arc;
    }
    const int32_t count = stop - first;
    const double* xy = s.xy.data() + static_cast<size_t>(first) * 2;
    if (part_arcs.empty()) {
      const int32_t etype =
          polygon ? (S_ring_area(count, xy) > 0 ? sdoPOLYGON_EXTERIOR : sdoPOLYGON_INTERIOR) : sdoLINESTRING;
      b.triplet(b.next_offset(), etype, 1);
      for (int32_t v = first; v < stop; ++v) b.put(vertex(s, v), id_of(s, v));
    } else {
      const double area = polygon ? S_ring_area_with_arcs(count, xy, first, &area_cursor, arcs) : 0;
      write_compound(&b, s, first, stop, part_arcs, polygon, area);
    }
  }
  if (!b.finish(static_cast<int32_t>(b.ordinates.size()))) return false;
  // The signs of the ring areas were read in the shape's own vertex order, so the rings are turned
  // only after each one has been marked exterior or interior. The call works on the record and
  // therefore also has to follow finish().
  if (polygon) db_sdo_reverse_rings(r);
  return true;
}

void clamp_geodetic(double* x, double* y) {
  *x = std::clamp(*x, -180.0, 180.0);
  *y = std::clamp(*y, -90.0, 90.0);
}

// The window as one optimised rectangle of the corners' values.
bool write_rectangle(SdoGEOMETRY* r, int32_t gtype, const std::vector<double>& corners) {
  // Overwrites what the record already holds, so callers take the corner values out of
  // r->ordinates first. Two corners are enough for interpretation 3: a 2D window is four
  // ordinates.
  r->gtype = gtype;
  if (db_sdo_reserve(r, 1, static_cast<int32_t>(corners.size()))) return false;
  r->elements[0] = 1, r->elements[1] = sdoPOLYGON_EXTERIOR, r->elements[2] = 3;
  std::copy(corners.begin(), corners.end(), r->ordinates);
  r->element_count = 1;
  r->ordinate_count = static_cast<int32_t>(corners.size());
  // Ids copied for the polygon's vertices would not match the two corners left here.
  r->has_ids = 0;
  return true;
}

// Returns false only when memory runs out; true also covers a window left as the polygon it was.
// Vertices 0 and 2 are taken as the low and high corners without comparing them, so the window has
// to be a ring that begins at its low corner, such as (0,0), (0,5), (10,5), (10,0), (0,0).
bool window_forms(SdoGEOMETRY* r, const Layout& l, const SdoWriteOptions& o, SdoWindowResult* w) {
  if (r->ordinate_count < 3 * l.d) return true;
  double xmin = r->ordinates[0], ymin = r->ordinates[1];
  double xmax = r->ordinates[2 * l.d], ymax = r->ordinates[2 * l.d + 1];
  const double zlow = o.window_z[0], zhigh = o.window_z[1];
  // An index_dims of -1 leaves this step out. When index and value differ in dimensions, the
  // rectangle is written in the index's own, and w->dims tells which reduction was made: 1 for 4
  // to 3, 2 for 4 to 2 and 3 for 3 to 2.
  if (o.index_dims_check && o.index_dims != -1 && o.index_dims != l.d) {
    if (o.geodetic_window) clamp_geodetic(&xmin, &ymin), clamp_geodetic(&xmax, &ymax);
    if (l.d == 4 && o.index_dims == 3) {
      w->dims = 1;
      return write_rectangle(r, 3003, {xmin, ymin, zlow, xmax, ymax, zhigh});
    }
    if (o.index_dims == 2 && (l.d == 4 || l.d == 3)) {
      w->dims = l.d == 4 ? 2 : 3;
      return write_rectangle(r, 2003, {xmin, ymin, xmax, ymax});
    }
    // Other pairs (a 3D value over a 4D index) are left to the forms below.
  }
  // Keeps the dimension and measure digits and replaces only the type: 3307 becomes 3303.
  const int32_t gtype = r->gtype / 100 * 100 + 3;
  if (o.geodetic_window) {
    const bool east_or_west = ((xmin >= 180 && xmax > 180) || (xmin < -180 && xmax <= -180)) && ymin >= -90 &&
                              ymax <= 90;
    const bool north_or_south =
        xmin >= -180 && xmax <= 180 && ((ymin < -90 && ymax <= -90) || (ymin >= 90 && ymax > 90));
    // Only the status is set, and a rectangle is still written. A window from x 190 to 200 is
    // clamped to 180 on both sides, so the caller has to read the status to know that it lay
    // outside.
    if (east_or_west || north_or_south) w->status = QO_OUTSIDE_GEOGRAPHIC_RANGE;
    clamp_geodetic(&xmin, &ymin);
    clamp_geodetic(&xmax, &ymax);
    if (l.d == 2) return write_rectangle(r, gtype, {xmin, ymin, xmax, ymax});
    if (l.d == 3) {
      // The third position may be a measure rather than a height, and the window's z range is used
      // only when the layer really has heights.
      const double lo = o.layer_has_z ? zlow : 0, hi = o.layer_has_z ? zhigh : 0;
      return write_rectangle(r, gtype, {xmin, ymin, lo, xmax, ymax, hi});
    }
    return write_rectangle(r, gtype, {xmin, ymin, zlow, 0, xmax, ymax, zhigh, 0});
  }
  // Outside geodetic mode only a layer with heights needs the rectangle, to bring the z range in;
  // any other window stays the polygon write_lines made.
  if (o.layer_has_z) {
    if (l.d == 3) return write_rectangle(r, gtype, {xmin, ymin, zlow, xmax, ymax, zhigh});
    if (l.d == 4) return write_rectangle(r, gtype, {xmin, ymin, zlow, 0, xmax, ymax, zhigh, 0});
  }
  return true;
}

}  // namespace

SdoGEOMETRY* db_sdo_from_shape_buffer(const uint8_t* bytes, size_t length, const SdoWriteOptions& o,
                                      SdoWindowResult* window) {
  // Stands in when the caller passes no result, so the window code can write through w without
  // testing it.
  SdoWindowResult scratch;
  SdoWindowResult* w = window ? window : &scratch;
  *w = SdoWindowResult{};
  ShapeBinary s;
  if (db_shape_buffer_parse(bytes, length, &s)) return nullptr;
  if (s.info.family == ShapeFamily::Multipatch) return nullptr;
  SdoGEOMETRY* r = db_sdo_header_new();
  if (!r) return nullptr;
  const Layout l = layout_for(s.info.z, s.info.m, o);
  bool ok = true;
  switch (s.info.family) {
    case ShapeFamily::Nil:
      write_null(r, o);
      // write_null reports a failure through a gtype that is not positive.
      ok = r->gtype > 0;
      break;
    case ShapeFamily::Point: ok = write_point(r, s, l); break;
    case ShapeFamily::Multipoint: ok = write_multipoint(r, s, l); break;
    case ShapeFamily::Polyline: ok = write_lines(r, s, l, o, false); break;
    case ShapeFamily::Polygon:
      // window_forms reads its corners from the ordinates already in the record, so it runs only
      // after write_lines has succeeded.
      ok = write_lines(r, s, l, o, true) && (!o.window_mode || window_forms(r, l, o, w));
      break;
    default: ok = false; break;
  }
  if (!ok) {
    // The record belongs to this function until it is returned, so a writer that failed half-way
    // is cleaned up here. On success the caller takes it over.
    db_sdo_header_free(r);
    return nullptr;
  }
  return r;
}

// Returns 1 when the bytes need no densifying and 0, with *must_densify set, when they do. A 1
// does not mean that the shape is valid: a null or short buffer and types without curves get it
// too.
int db_sdo_shape_buffer_curves_ok(const uint8_t* bytes, size_t length, bool geodetic, bool* must_densify) {
  *must_densify = false;
  int32_t word = 0;
  if (!bytes || length < 4) return 1;
  // Copied out because the buffer need not be aligned for an int32_t; the word is read in host
  // byte order.
  std::memcpy(&word, bytes, 4);
  if (word == -999999) {
    *must_densify = true;
    return 0;
  }
  const ShapeTypeInfo t = db_shape_type_info(static_cast<uint32_t>(word));
  if (t.family == ShapeFamily::Multipatch) {
    *must_densify = true;
    return 0;
  }
  if ((t.family != ShapeFamily::Polyline && t.family != ShapeFamily::Polygon) || !t.curves) return 1;
  ShapeBinary s;
  const bool parsed = db_shape_buffer_parse(bytes, length, &s) == 0;
  // A polyline or polygon with curves reaches the writer unchanged only in a plane reference, when
  // it parses and has no curve of another kind.
  if (geodetic || !parsed || s.other_curve) {
    *must_densify = true;
    return 0;
  }
  return 1;
}

}  // namespace vyr::ora
