// Shapes and Altibase geometry values: the shape's points handed to the kit kind by
// kind, and a fetched value's points read back into a working shape that is compressed
// for the caller.
#include "stream/ab_geometry.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "catalog/ab_sref.h"
#include "stream/ab_geometry_kit.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/light/odbc/light_shapes.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::altibase {

namespace {

// The layer bit that makes single kinds be written as multi kinds. Reading a multi value sets the
// same bit.
constexpr int32_t kMultipartFlag = 0x40000;
// Room the kit is given for an intermediate object beyond its points.
constexpr int64_t kObjectSlack = 120;

// Turns a shape library code into one of this back-end's, folding the core's out-of-memory code
// into the general one.
int mapped(int32_t krc) {
  const int rc = MUB_map_shape_error_to_vyr(krc);
  return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
}

kit::Handle* kit_of(DB_STREAM* stream) { return static_cast<kit::Handle*>(stream->geometry_kit_handle); }

// The kit handle is made on first use and stays with the stream until db_altibase_geometry_free.
// Callers return this failure without kit_failed, since there is no handle to ask for a message.
int ensure_kit(DB_STREAM* stream) {
  if (stream->geometry_kit_handle) return 0;
  kit::Handle* k = nullptr;
  if (kit::create_handle(&k)) return QO_FAILURE;
  stream->geometry_kit_handle = k;
  return 0;
}

// For failures of the kit itself: the log gets the kit's message, and the caller gets the general
// code.
int kit_failed(DB_STREAM* stream) {
  db_altibase_print_spatial_error(stream);
  return QO_FAILURE;
}

// Intermediate objects, each in its own buffer, released together.
struct Objects {
  // Growing the outer vector moves the inner ones without moving their bytes, so addresses
  // returned by add stay valid while this object lives.
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<const uint8_t*> pointers;
  uint8_t* add(int64_t bytes) {
    buffers.emplace_back(size_t(bytes));
    return buffers.back().data();
  }
  // Separate from add, so an object is listed once the kit has built it. The list order is the
  // order the kit receives.
  void keep(const uint8_t* object) { pointers.push_back(object); }
};

// Two doubles a point plus the slack: 4 points need 4 * 16 + 120 = 184 bytes. The count is widened
// before the multiplication.
int64_t points_bytes(int32_t n) { return int64_t(n) * 16 + kObjectSlack; }

// The rings [first, last) of the shape as linear rings in objects.
int make_rings(kit::Handle* k, const std::vector<int32_t>& subparts, const std::vector<double>& xy, int32_t first,
               int32_t last, Objects& rings) {
  for (int32_t r = first; r < last; ++r) {
    // Reads one entry past the ring, so the offsets need a closing entry. With 0, 5, 9, ring 0 has
    // 5 points and ring 1 starts at point 5 with 4.
    const int32_t from = subparts[size_t(r)], n = subparts[size_t(r) + 1] - from;
    uint8_t* ring = rings.add(points_bytes(n));
    int64_t size = 0;
    if (kit::create_linear_ring(k, ring, points_bytes(n), n, xy.data() + 2 * size_t(from), &size)) return QO_FAILURE;
    rings.keep(ring);
  }
  return 0;
}

// Swaps each ring's own slack for 8 bytes, then adds 8 more a ring and one slack for the polygon.
// Rings of 5 and 4 points have buffers of 200 and 184 bytes, giving 88 + 72 + 16 + 120 = 296.
int ring_bytes(const Objects& rings, int32_t count) {
  int64_t sum = 0;
  for (const auto& b : rings.buffers) sum += int64_t(b.size()) - kObjectSlack + 8;
  return int(sum + 8 * int64_t(count) + kObjectSlack);
}

// The points of the kit's block at `xy` appended to out.
void append_points(const uint8_t* xy, int32_t n, std::vector<double>& out) {
  const size_t at = out.size();
  out.resize(at + 2 * size_t(n));
  // A byte copy, so the kit's block need not be aligned for doubles.
  std::memcpy(out.data() + at, xy, size_t(n) * 16);
}

void append_point_of(const uint8_t* point_value, std::vector<double>& out) {
  append_points(point_value + kit::kHeader, 1, out);
}

// A polygon's exterior ring and then its interior rings, each one part of out.
int append_polygon(kit::Handle* k, const uint8_t* polygon, std::vector<double>& xy, std::vector<int32_t>& parts) {
  int32_t holes = 0;
  if (kit::interior_ring_count(k, polygon, &holes)) return QO_FAILURE;
  // Index 0 stands for the exterior ring, and the kit numbers interior rings from 1, so the loop
  // runs through holes inclusive.
  for (int32_t r = 0; r <= holes; ++r) {
    const uint8_t* ring = nullptr;
    int32_t n = 0;
    const uint8_t* points = nullptr;
    if ((r == 0 ? kit::exterior_ring(k, polygon, &ring) : kit::interior_ring(k, polygon, r, &ring)) ||
        kit::ring_points(k, ring, &n, &points))
      return QO_FAILURE;
    // Taken before the ring's points are appended, so it is the ring's first point. An outer ring
    // of 5 points followed by a hole gives 0 and 5.
    parts.push_back(int32_t(xy.size() / 2));
    append_points(points, n, xy);
  }
  return 0;
}

// fn(member) for each member of the value (the value itself for a single kind); false
// when the kit fails or fn does.
template <class Fn>
bool each_member(kit::Handle* k, const uint8_t* value, Fn fn) {
  int32_t n = 0;
  if (kit::member_count(k, value, &n)) return false;
  for (int32_t i = 1; i <= n; ++i) {
    const uint8_t* m = nullptr;
    // Members are numbered from 1. The first failure ends the walk, and fn is not called for a
    // member the kit could not deliver. A value with no members succeeds without a call.
    if (kit::member(k, value, i, &m) || !fn(m)) return false;
  }
  return true;
}

// Ring defects that earn a polygon a second attempt through the cleaning generator. Other codes
// are reported as they are.
bool repairable(int32_t krc) {
  switch (krc) {
    case KX_HOLE_OUTSIDE:
    case KX_RING_ORIENTATION:
    case KX_RINGS_OVERLAP:
    case KX_RING_SELF_TOUCH:
    case KX_RING_TOO_FEW_POINTS:
    case KX_RING_NOT_CLOSED:
    case KX_SELF_INTERSECTING: return true;
    default: return false;
  }
}

// The shape's value into the stream's buffer, by kind.
int build_value(DB_STREAM* stream, KxShape work, int32_t type, int32_t srid) {
  kit::Handle* k = kit_of(stream);
  const int32_t n = KxShapeGetNumPoints(work);
  const int32_t part_count = KxShapeGetNumParts(work), ring_count = KxShapeGetNumSubParts(work);
  std::vector<double> xy(2 * size_t(n > 0 ? n : 0));
  std::vector<int32_t> parts(size_t(part_count > 0 ? part_count : 0) + 1), rings(size_t(ring_count > 0 ? ring_count : 0) + 1);
  if (int32_t krc = KxShapeGetAllPoints(work, parts.data(), rings.data(), xy.data(), nullptr, nullptr)) return mapped(krc);
  // Closing entries, so that next minus this also gives the size of the last ring and the last
  // part. Both vectors were made one longer for them.
  rings.back() = n;
  parts.back() = ring_count;
  uint8_t* out = stream->geometry_buffer;
  // Must match the size db_feature_to_altibase_geometry allocates for the buffer.
  const int64_t capacity = AB_GEOMETRY_BUFFER_BYTES;
  int64_t* size = &stream->geometry_length;
  Objects objects;
  // Multi kinds are the single kinds plus 256: 257 points, 258 and 260 lines, 264 polygons. A kit
  // failure returns QO_FAILURE, which the caller takes as the cue to log the kit's message.
  switch (type) {
    case 1:
      if (n < 1) return QO_INVALID_SHAPE;
      return kit::create_point(k, out, capacity, xy.data(), srid, size) ? QO_FAILURE : 0;
    case 2:
    case 4: return kit::create_line_string(k, out, capacity, n, xy.data(), srid, size) ? QO_FAILURE : 0;
    case 8: {
      if (make_rings(k, rings, xy, 0, ring_count, objects)) return QO_FAILURE;
      return kit::create_polygon(k, out, capacity, ring_count, objects.pointers.data(), srid, size) ? QO_FAILURE : 0;
    }
    case 257: {
      for (int32_t i = 0; i < n; ++i) {
        uint8_t* point = objects.add(kObjectSlack);
        int64_t s = 0;
        if (kit::create_point(k, point, kObjectSlack, xy.data() + 2 * size_t(i), srid, &s)) return QO_FAILURE;
        objects.keep(point);
      }
      return kit::create_multi(k, kit::kMultiPoint, out, capacity, n, objects.pointers.data(), size) ? QO_FAILURE : 0;
    }
    case 258:
    case 260: {
      // Each subpart becomes one line string, so the walk goes by ring_count and the ring offsets
      // rather than by parts.
      for (int32_t p = 0; p < ring_count; ++p) {
        const int32_t from = rings[size_t(p)], count = rings[size_t(p) + 1] - from;
        uint8_t* line = objects.add(points_bytes(count));
        int64_t s = 0;
        if (kit::create_line_string(k, line, points_bytes(count), count, xy.data() + 2 * size_t(from), srid, &s))
          return QO_FAILURE;
        objects.keep(line);
      }
      return kit::create_multi(k, kit::kMultiLineString, out, capacity, ring_count, objects.pointers.data(), size)
                 ? QO_FAILURE
                 : 0;
    }
    case 264: {
      for (int32_t p = 0; p < part_count; ++p) {
        // These rings last for one pass, so the polygon has to be built from them before the pass
        // ends. Its own buffer lives in objects until the multi value is made.
        Objects ring_objects;
        // Part offsets count rings, not points: with 0, 2, 3 the first polygon takes rings 0 and 1
        // and the second takes ring 2.
        const int32_t first = parts[size_t(p)], last = parts[size_t(p) + 1];
        if (make_rings(k, rings, xy, first, last, ring_objects)) return QO_FAILURE;
        const int64_t bytes = ring_bytes(ring_objects, last - first);
        uint8_t* polygon = objects.add(bytes);
        int64_t s = 0;
        if (kit::create_polygon(k, polygon, bytes, last - first, ring_objects.pointers.data(), srid, &s))
          return QO_FAILURE;
        objects.keep(polygon);
      }
      return kit::create_multi(k, kit::kMultiPolygon, out, capacity, part_count, objects.pointers.data(), size)
                 ? QO_FAILURE
                 : 0;
    }
    default: return QO_INVALID_SHAPE_TYPE;  // a kind no Altibase value holds
  }
}

}  // namespace

void db_altibase_print_spatial_error(DB_STREAM* stream) {
  int32_t code = 0;
  const char* message = nullptr;
  // If the kit cannot supply its last error, nothing is logged and the caller's return code is
  // unchanged.
  if (kit::last_error(kit_of(stream), &code, &message)) return;
  MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR, "Altibase Spatial Error: (%d) %s\n", code,
                   message);
}

// Clearing the pointers lets a later conversion on the same stream create the handle and the
// buffer again.
void db_altibase_geometry_free(DB_STREAM* stream) {
  kit::free_handle(kit_of(stream));
  stream->geometry_kit_handle = nullptr;
  std::free(stream->geometry_buffer);
  stream->geometry_buffer = nullptr;
  stream->geometry_length = 0;
}

// Leaves the value in the stream's geometry buffer and its size in geometry_length. The buffer is
// allocated once and reused, so each conversion overwrites the value before it.
int db_feature_to_altibase_geometry(DB_STREAM* stream, COMPRESSED_FEATURE* feature) {
  if (!stream || !feature) return QO_INVALID_POINTER;
  KxShape work = nullptr;
  if (int32_t krc = KxShapeCreate(feature->coordref, &work)) return mapped(krc);
  // A working copy: the caller's record keeps its form.
  if (int32_t krc = KxShapeDuplicate(feature, work)) {
    KxShapeFree(work);
    return mapped(krc);
  }
  int rc = ensure_kit(stream);
  if (!rc && !stream->geometry_buffer) {
    stream->geometry_buffer = static_cast<uint8_t*>(std::malloc(AB_GEOMETRY_BUFFER_BYTES));
    if (!stream->geometry_buffer) rc = QO_OUT_OF_MEMORY;
  }
  if (rc) {
    KxShapeFree(work);
    return rc;
  }
  int32_t type = KxShapeGetType(work);
  const QO_LAYER* layer = stream->common.layer;
  // A layer marked multipart gets multi values even for one member: a polygon, type 8, becomes 264
  // and is written as a multipolygon with one entry per part.
  if (layer && (layer->eflags & kMultipartFlag) && (type == 1 || type == 2 || type == 4 || type == 8)) type |= 0x100;
  if (type == 0) rc = QO_NIL_SHAPE_NOT_ALLOWED;
  else if (type == 1000) rc = QO_INVALID_SHAPE;
  else rc = build_value(stream, work, type, feature->coordref ? feature->coordref->srid : 0);
  KxShapeFree(work);
  // QO_FAILURE marks a failed kit call and gets the kit's message logged. Other codes, such as a
  // refused nil shape, go back unlogged.
  if (rc == QO_FAILURE) return kit_failed(stream);
  return rc;
}

// Collects the value's points and part offsets through the kit, generates a working shape in the
// layer's coordinate reference, and compresses it into the feature. The working shape must be
// freed on each way out.
int db_altibase_geometry_to_feature(DB_STREAM* stream, uint8_t* value, int64_t length, QO_LAYER* layer,
                                    COMPRESSED_FEATURE* feature) {
  if (!feature || !layer || !value) return QO_INVALID_POINTER;
  KxShape work = nullptr;
  if (int32_t krc = KxShapeCreate(layer->coordref, &work)) return mapped(krc);
  uint16_t type = 0;
  if (ensure_kit(stream)) {
    KxShapeFree(work);
    return QO_FAILURE;
  }
  kit::Handle* k = kit_of(stream);
  // The type is asked for once normalise has succeeded. The value is passed as writable memory, so
  // callers must own the bytes.
  if (kit::normalise(k, value, length) || kit::geometry_type(k, value, &type)) {
    KxShapeFree(work);
    return kit_failed(stream);
  }
  std::vector<double> xy;
  std::vector<int32_t> parts;
  int32_t flags = 0, krc = 0;
  // Kept apart from krc because the two are reported differently: a kit failure is logged and
  // returns QO_FAILURE, a shape library code is mapped.
  bool kit_error = false;
  switch (type) {
    case kit::kPoint:
      append_point_of(value, xy);
      krc = KxShapeGeneratePoint(1, xy.data(), nullptr, nullptr, work);
      flags = 0x2;
      break;
    case kit::kMultiPoint: {
      kit_error = !each_member(k, value, [&](const uint8_t* point) {
        append_point_of(point, xy);
        return true;
      });
      if (!kit_error) krc = KxShapeGeneratePoint(int32_t(xy.size() / 2), xy.data(), nullptr, nullptr, work);
      flags = 0x40002;
      break;
    }
    case kit::kLineString:
    case kit::kMultiLineString: {
      // A single line string is walked as its own only member. Lines of 3 and 2 points give part
      // offsets 0 and 3 with 5 points in all.
      kit_error = !each_member(k, value, [&](const uint8_t* line) {
        const uint8_t* points = nullptr;
        int32_t count = 0;
        if (kit::line_points(k, line, &count, &points)) return false;
        parts.push_back(int32_t(xy.size() / 2));
        append_points(points, count, xy);
        return true;
      });
      if (!kit_error)
        krc = KxShapeGenerateLine(int32_t(xy.size() / 2), int32_t(parts.size()), parts.data(), xy.data(), nullptr,
                                  nullptr, work);
      flags = type == kit::kLineString ? 0x4 : 0x40004;
      break;
    }
    case kit::kPolygon:
    case kit::kMultiPolygon: {
      kit_error = !each_member(
          k, value, [&](const uint8_t* polygon) { return append_polygon(k, polygon, xy, parts) == 0; });
      // The points gathered so far may be incomplete, so no polygon is generated from them.
      if (kit_error) break;
      // One part a ring: the shape library groups holes with their exterior rings.
      const int32_t count = int32_t(xy.size() / 2), ring_count = int32_t(parts.size());
      krc = KxShapeGeneratePolygon(count, ring_count, parts.data(), xy.data(), nullptr, nullptr, work);
      // The second attempt replaces krc, so a polygon that can be cleaned ends without an error.
      if (repairable(krc))
        krc = KxShapeGenerateCleanPolygon(count, ring_count, parts.data(), xy.data(), nullptr, nullptr, work);
      flags = type == kit::kPolygon ? 0x10 : 0x40010;
      break;
    }
    case kit::kEmptyGeometry: break;  // a nil shape
    default: KxShapeFree(work); return QO_INVALID_SHAPE_TYPE;
  }
  if (kit_error) {
    KxShapeFree(work);
    return kit_failed(stream);
  }
  if (krc) {
    KxShapeFree(work);
    return mapped(krc);
  }
  // Adds the kind just read to the layer, keeping earlier bits. After a multi value,
  // db_feature_to_altibase_geometry writes single kinds of this layer as multi kinds.
  layer->eflags |= flags;
  const int rc = light_shape_into_feature(work, layer, feature);
  KxShapeFree(work);
  return rc;
}

// Converts the spatial column of the row already fetched into the bound buffers and puts the
// result in the stream's spatial shape.
int db_copy_feature_row(DB_STREAM* stream) {
  QO_LAYER* layer = stream->common.layer;
  if (!vyr::light::db_stream_owns_layer(stream)) return QO_FUNCTION_NOT_SUPPORTED;
  LIGHT_STREAM_SQL& q = stream->sql;
  // The stream's SRID stays as the caller set it.
  const int32_t srid = stream->srid;
  if (int rc = vyr::light::db_layer_reference_for(stream, q.srid_filter, db_lookup_srid)) return rc;
  stream->srid = srid;
  if (!stream->spatial_shape) return QO_INVALID_POINTER;
  // The shape borrows the layer's reference instead of copying it, so this follows the call that
  // settles the layer's reference for the row.
  stream->spatial_shape->coordref = layer->coordref;
  const int column = stream->spatial_column_index;
  if (column < 0 || !q.column_data || !q.lengths) return QO_INVALID_POINTER;
  const SQLLEN length = q.lengths[column];
  // A NULL value arrives as a negative length (SQL_NULL_DATA is -1) and is refused here, before
  // the column's bytes are read.
  if (length < 0) return QO_INVALID_PARAM_VALUE;
  return db_altibase_geometry_to_feature(stream, static_cast<uint8_t*>(q.column_data[column]), int64_t(length), layer,
                                         stream->spatial_shape);
}

}  // namespace vyr::altibase
