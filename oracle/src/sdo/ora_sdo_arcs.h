// Circular arcs between SDO_GEOMETRY's three-vertex form and the binary shape's curve
// records: the arc record, the circle through three vertices, angles and radius, flat
// arcs, densification, the envelope of an arc, ring areas and the densified copy of a
// binary shape.
#pragma once

#include <cstdint>
#include <vector>

#include "sdo/ora_sdo_geometry.h"

namespace vyr::ora {

struct SdoVertex {
  double x = 0, y = 0, z = 0, m = 0;
};

struct SdoArc {
  int32_t start_index = 0;  // the start vertex's index in the shape being written
  SdoVertex start, mid, end;
  double centre_x = 0, centre_y = 0;
  double start_angle = 0, end_angle = 0;  // radians; the sweep runs in the arc's direction
  double radius = 0;
  int32_t bits = 0;  // kArc* bits
};

// Envelope with height and measure ranges; NaN bounds stay NaN.
struct SdoEnvelope {
  double minx, miny, maxx, maxy, minz, maxz, minm, maxm;
  static SdoEnvelope at(const SdoVertex& v) { return {v.x, v.y, v.x, v.y, v.z, v.z, v.m, v.m}; }
  void widen(const SdoVertex& v, bool with_z, bool with_m);
};

// The arc through S, a vertex P on it and E (heights and measures carried along).
SdoArc S_arc_from_three_points(const SdoVertex& start, const SdoVertex& on_arc, const SdoVertex& end);
// The arc of one curve record between two vertices: the record's doubles are its centre
// or, with kArcByVertex, a vertex on it. A tolerance above 0 marks arcs within it of a
// point (kArcPoint) or of their chord (kArcLine).
SdoArc S_arc_from_curve_record(double tolerance, const SdoVertex& start, const SdoVertex& end,
                               const ShapeCurve& record);
// Appends the arc's vertices without its end vertex (a degenerate-to-line arc gives its
// start vertex only).
void S_arc_densify(const SdoArc& arc, std::vector<SdoVertex>* out);
void S_arc_extend_envelope(const SdoArc& arc, SdoEnvelope* envelope, bool with_z, bool with_m);
// The point of the arc's circle at an angle.
SdoVertex S_arc_point_at(const SdoArc& arc, double angle);

// Signed area of a closed ring of n vertices (x, y pairs); clockwise is positive.
double S_ring_area(int32_t n, const double* xy);
// The ring's area with the segment areas of its arcs: arcs from *next_arc on whose start
// lies in the ring (first_index .. first_index + n - 1); *next_arc moves past them.
double S_ring_area_with_arcs(int32_t n, const double* xy, int32_t first_index, size_t* next_arc,
                             const std::vector<SdoArc>& arcs);
// Removes the curve records whose arcs are flat within the tolerance; true when arcs
// remain.
bool S_shape_buffer_drop_flat_arcs(double tolerance, ShapeBinary* shape);
// The shape with its arcs densified into straight segments (no ids, no curves) into
// out; 1 when made, 0 when the shape needs no copy, QO_INVALID_SHAPE for bytes that do
// not parse.
int db_shape_buffer_densify_curves(const uint8_t* bytes, size_t length, std::vector<uint8_t>* out);
// The same on a parsed shape.
bool db_shape_densify(const ShapeBinary& in, ShapeBinary* out);

}  // namespace vyr::ora
