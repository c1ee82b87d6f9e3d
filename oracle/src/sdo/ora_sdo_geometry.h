// SDO_GEOMETRY values in plain form (the record that stands for one MDSYS.SDO_GEOMETRY),
// the numbering of their geometry types, element types and interpretations, and the
// binary shape form that the SDO converters exchange with the shape library: its parsed
// image, its writer, the ring reversal both converters apply and the byte-order swap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr::ora {

// One SDO_GEOMETRY value. Made by db_sdo_header_new or a converter, released by its
// user with db_sdo_header_free. A record reused from row to row keeps its arrays and
// grows them (the capacities).
struct SdoGEOMETRY {
  int32_t gtype;          // SDO_GTYPE: DLTT
  int32_t srid;           // 0 when the value has none
  uint32_t has_measures;  // the vertices carry measures
  uint32_t has_z;         // the vertices carry heights
  uint32_t has_ids;       // the vertices carry integer ids
  double point_x, point_y, point_z, point_m;  // SDO_POINT of a point value, and its measure
  int32_t point_id;
  int32_t element_count;     // triplets
  int32_t element_capacity;  // triplets the array holds
  int32_t ordinate_count;    // doubles; for a point value the vertex count (1)
  int32_t ordinate_capacity; // doubles the array holds
  int32_t* elements;         // SDO_ELEM_INFO: 1-based offset, etype, interpretation
  double* ordinates;         // SDO_ORDINATES: per vertex x, y, then as the gtype says
  double* measures;          // a separate measure per vertex (not filled by the converters)
  int32_t* ids;              // one id per vertex when has_ids (ordinate_capacity entries)
};

// Element types.
constexpr int32_t sdoPOINT = 1;
constexpr int32_t sdoLINESTRING = 2;
constexpr int32_t sdoPOLYGON = 3;
constexpr int32_t sdoCOMPOUND_LINESTRING = 4;
constexpr int32_t sdoCOMPOUND_POLYGON = 5;
constexpr int32_t sdoPOLYGON_EXTERIOR = 1003;
constexpr int32_t sdoCOMPOUND_POLYGON_EXTERIOR = 1005;
constexpr int32_t sdoPOLYGON_INTERIOR = 2003;
constexpr int32_t sdoCOMPOUND_POLYGON_INTERIOR = 2005;
// Etype 0 with interpretation 998: the element of the empty value.
constexpr int32_t kSdoEmptyInterpretation = 998;

// Printed names ("sdoPOINT_2D", "sdoPOLYGON_EXTERIOR"...; "unrecognized gtype" and
// "unrecognized etype" for the others).
const char* db_sdo_gtype_name(int32_t gtype);
const char* db_sdo_etype_name(int32_t etype);
// Values per vertex (gtype / 1000); 0 outside 2..4.
int32_t db_sdo_dims(int32_t gtype);
// The kind digits TT (1 point .. 7 multipolygon).
inline int32_t db_sdo_kind(int32_t gtype) { return gtype % 100; }

// A new zeroed record, or null when memory is exhausted.
SdoGEOMETRY* db_sdo_header_new();
// Frees the arrays and the record; null is allowed.
void db_sdo_header_free(SdoGEOMETRY* record);
// Grows the arrays to hold at least that many triplets and doubles (ids and measures
// follow the ordinates); counts are kept. 0 or QO_OUT_OF_MEMORY.
int db_sdo_reserve(SdoGEOMETRY* record, int32_t triplets, int32_t doubles);
// Clears counts and the point, keeps the arrays.
void db_sdo_header_clear(SdoGEOMETRY* record);

// Reverses in place the vertex order of every simple and compound ring (rectangles and
// other elements are left), whole vertices of gtype / 1000 values, ids with them.
// Elements whose offsets do not fit the ordinates are left as they are.
void db_sdo_reverse_rings(SdoGEOMETRY* record);

// --- binary shapes ----------------------------------------------------------------
// Flags of the general types 50 .. 54.
constexpr uint32_t kShapeHasZ = 0x80000000u;
constexpr uint32_t kShapeHasM = 0x40000000u;
constexpr uint32_t kShapeHasCurves = 0x20000000u;
constexpr uint32_t kShapeHasIds = 0x10000000u;
constexpr int32_t kShapeGeneralPolyline = 50;
constexpr int32_t kShapeGeneralPolygon = 51;
constexpr int32_t kShapeGeneralPoint = 52;
constexpr int32_t kShapeGeneralMultipoint = 53;
// Curve records: segment kind of a circular arc and its bits.
constexpr int32_t kCurveCircularArc = 1;
constexpr int32_t kArcCounterClockwise = 0x08;
constexpr int32_t kArcMinor = 0x10;
constexpr int32_t kArcLine = 0x20;
constexpr int32_t kArcPoint = 0x40;
constexpr int32_t kArcByVertex = 0x80;
constexpr size_t kArcRecordBytes = 28;

enum class ShapeFamily { Nil, Point, Multipoint, Polyline, Polygon, Multipatch, Unknown };

struct ShapeTypeInfo {
  ShapeFamily family = ShapeFamily::Unknown;
  bool z = false, m = false, ids = false, curves = false;
};
ShapeTypeInfo db_shape_type_info(uint32_t type_word);

// One curve record: a circular arc's two doubles (centre, or with kArcByVertex a
// vertex on the arc) and bits.
struct ShapeCurve {
  int32_t start = 0;
  int32_t kind = kCurveCircularArc;
  double a = 0, b = 0;
  int32_t bits = 0;
};

// The parsed image of a binary shape in host order.
struct ShapeBinary {
  uint32_t type = 0;
  ShapeTypeInfo info;
  double box[4] = {0, 0, 0, 0};
  std::vector<int32_t> parts;   // first vertex of each part (polylines, polygons)
  std::vector<double> xy;       // x, y per vertex
  double zrange[2] = {0, 0}, mrange[2] = {0, 0};
  std::vector<double> z, m;     // per vertex when present
  std::vector<int32_t> ids;     // per vertex when present
  std::vector<ShapeCurve> curves;
  bool other_curve = false;     // a curve record of a kind other than an arc (not read)
  int32_t vertex_count() const { return static_cast<int32_t>(xy.size() / 2); }
};

// 0, or QO_INVALID_SHAPE when the bytes end early, a count or part index does not fit
// or the type is unknown. Never reads past length. A curve record of another kind than
// an arc stops the curve section (other_curve).
int db_shape_buffer_parse(const uint8_t* bytes, size_t length, ShapeBinary* out);
// The bytes of a parsed image (its sections as its type says), host order.
std::vector<uint8_t> db_shape_buffer_write(const ShapeBinary& shape);
// Reverses in place the byte order of every int32 and double field. With to_host the
// buffer arrives in the other order (each count is read after its own reversal),
// without it the buffer is in host order. 0, or QO_INVALID_SHAPE when a count does not
// fit the length (fields up to that point are already reversed).
int db_shape_buffer_swap_bytes(uint8_t* bytes, size_t length, bool to_host);

}  // namespace vyr::ora
