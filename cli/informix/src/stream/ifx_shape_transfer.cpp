/*
 * Turns the bytes of Informix's spatial type into engine features, and a search envelope into
 * bytes a statement can carry. For reading, db_spatial_binary_header walks the variable-length
 * header, and the size it arrives at is where db_points_only_shape starts reading doubles, so the
 * two run in that order on the same buffer. Reading also changes the layer, which gains the z and
 * m kinds found in a row. The envelope path is separate: it builds a temporary shape, compresses
 * it, encodes it and frees it.
 */
#include "stream/ifx_shape_transfer.h"

#include <cstring>
#include <new>

#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::informix {

namespace {

constexpr uint32_t bit(int n) { return uint32_t{1} << n; }

// A 32-bit integer at `at` in the machine's byte order, when four bytes are there.
bool read_int(const unsigned char* bytes, size_t length, size_t at, uint32_t* value) {
  if (at > length || length - at < 4) return false;
  uint32_t v = 0;
  std::memcpy(&v, bytes + at, 4);
  if (!rq_is_little_endian()) v = __builtin_bswap32(v);
  *value = v;
  return true;
}

// `n` more header bytes, when they are there.
bool take(size_t* at, size_t n, size_t length) {
  // Tested by subtraction because *at + n could wrap round; on failure *at stays where it was.
  if (n > length || *at > length - n) return false;
  *at += n;
  return true;
}

// A double at `at`, in the byte order of the header's integers.
double read_double(const unsigned char* bytes, size_t at) {
  uint64_t v = 0;
  std::memcpy(&v, bytes + at, 8);
  if (!rq_is_little_endian()) v = __builtin_bswap64(v);
  double d = 0;
  std::memcpy(&d, &v, 8);
  return d;
}

}  // namespace

int db_spatial_binary_header(const unsigned char* bytes, size_t length, SpatialBinaryHeader* out) {
  if (!out) return QO_INVALID_POINTER;
  *out = SpatialBinaryHeader{};
  if (!bytes) return QO_INVALID_SHAPE;
  uint32_t v[4] = {};
  for (size_t i = 0; i < 4; ++i)
    if (!read_int(bytes, length, i * 4, &v[i])) return QO_INVALID_SHAPE;
  const uint32_t flags = v[0];
  if (flags & (bit(16) | bit(17))) return QO_FUNCTION_NOT_SUPPORTED;
  size_t at = 16;
  bool ok = take(&at, 16, length);
  if (ok && (flags & bit(27))) ok = take(&at, 8, length);
  if (ok && (flags & bit(28))) ok = take(&at, 8, length);
  // Bits 0 and 1 each widen both optional blocks below by 16 bytes. With only bits 1 and 26 set,
  // the size comes to 16 + 16 + 48 = 80.
  const size_t zm = ((flags & bit(0)) ? 16 : 0) + ((flags & bit(1)) ? 16 : 0);
  if (ok && (flags & bit(26))) ok = take(&at, 32 + zm, length);
  if (ok && (flags & bit(31))) ok = take(&at, 24 + zm, length);
  if (ok && (flags & bit(21))) {
    uint32_t n = 0;
    ok = read_int(bytes, length, at, &n) && take(&at, size_t(n) + 4, length);
  }
  if (!ok) return QO_INVALID_SHAPE;
  out->flags = flags;
  out->srid = int32_t(v[1]);
  out->points = int32_t(v[2]);
  out->parts = int32_t(v[3]);
  out->size = at;
  return 0;
}

int db_envelope_shape_parameter(KxCoordRef* ref, const int64_t envelope[4], std::vector<unsigned char>* out) {
  if (!ref || !envelope || !out) return QO_INVALID_POINTER;
  double plane[4] = {};
  if (int32_t kx = KxsEnvelopeToPlane(ref, envelope, plane)) return MUB_map_shape_error_to_vyr(kx);
  KxShape shape = nullptr;
  if (int32_t kx = KxShapeCreate(ref, &shape)) return MUB_map_shape_error_to_vyr(kx);
  int32_t kx = 0;
  const bool flat_x = envelope[0] == envelope[2], flat_y = envelope[1] == envelope[3];
  if (flat_x && flat_y) {
    kx = KxShapeGeneratePoint(1, plane, nullptr, nullptr, shape);
  } else if (flat_x || flat_y) {
    // On the flat axis the second point repeats the first one's coordinate: {5, 10, 5, 20} becomes
    // a vertical line from the converted (5, 10) to (5, 20).
    const double line[4] = {plane[0], plane[1], flat_x ? plane[0] : plane[2], flat_x ? plane[3] : plane[1]};
    kx = KxShapeGenerateSimpleLine(2, line, nullptr, nullptr, shape);
  } else {
    kx = KxShapeGenerateRectangle(plane, shape);
  }
  // Once the shape exists, failures are carried in kx and rc instead of being returned at once, so
  // that KxShapeFree below still runs.
  if (kx == 0) kx = MUB_feature_compress(shape, 0);
  int rc = kx == -999 ? QO_OUT_OF_MEMORY : kx ? MUB_map_shape_error_to_vyr(kx) : 0;
  if (rc == 0) rc = db_shape_parameter_encode(shape, out);
  KxShapeFree(shape);
  return rc;
}

int db_points_only_shape(const unsigned char* bytes, size_t length, const SpatialBinaryHeader& h, QO_LAYER* layer,
                         COMPRESSED_FEATURE* feature) {
  if (!bytes || !layer || !layer->coordref || !feature) return QO_INVALID_POINTER;
  const KxCoordRef* ref = layer->coordref;
  // The limit of two points also keeps the reads within xy[4], and a negative count must be
  // refused before it is turned into a size_t.
  if (h.parts > 1 || h.points > 2 || h.points < 0) return QO_INVALID_SHAPE;
  const int32_t n = h.points;
  const bool has_m = h.flags & bit(0), has_z = h.flags & bit(1);
  // Two points with z and no m need 2 * (16 + 8) = 48 bytes. This one check covers the read_double
  // calls that follow, which test nothing themselves.
  const size_t need = size_t(n) * (16 + (has_z ? 8 : 0) + (has_m ? 8 : 0));
  if (h.size > length || length - h.size < need) return QO_INVALID_SHAPE;
  int16_t entity = KX_SHAPE_NIL;
  if (n > 0) {
    const uint32_t kind = h.flags & 0xFFCu;  // bits 2 to 11
    if (kind == 4 || kind == 8) entity = KX_SHAPE_POINT;
    else if (kind == 12 || kind == 20) entity = KX_SHAPE_SIMPLE_LINE;
    else return QO_INVALID_SHAPE;
  }
  if (has_m) layer->eflags |= KX_TYPE_M_FLAG;
  if (has_z) layer->eflags |= KX_TYPE_Z_FLAG;
  // These are the layer's kinds, not only this row's, so a row without z on a layer that has z is
  // still allocated and compressed with the z flag.
  const int32_t flags = layer->eflags;
  feature->coordref = layer->coordref;
  if (int32_t rc = MUB_comp_feature_alloc(feature, n > 0 ? n : 1, flags, 1))
    return rc == -999 ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(rc);
  size_t at = h.size;
  double xy[4] = {};
  // Leaves at on the first byte behind the coordinate pairs, where the z values start, or the m
  // values when there are no z.
  for (int32_t i = 0; i < 2 * n; ++i, at += 8) xy[i] = read_double(bytes, at);
  if (n > 0)
    if (int32_t rc = KxsPointsToSystem(ref, n, xy, feature->pts)) return MUB_map_shape_error_to_vyr(rc);
  for (int32_t i = 0; i < n; ++i) {
    const double z = has_z ? read_double(bytes, at + size_t(i) * 8) : 0;
    if (has_z && feature->zs)
      if (int32_t rc = KxsValueToSystem(ref->falsez, ref->zunits, z, &feature->zs[i]))
        return MUB_map_shape_error_to_vyr(rc);
  }
  if (has_z) at += size_t(n) * 8;
  for (int32_t i = 0; i < n; ++i) {
    const double m = has_m ? read_double(bytes, at + size_t(i) * 8) : 0;
    if (has_m && feature->ms)
      if (int32_t rc = KxsValueToSystem(ref->falsem, ref->munits, m, &feature->ms[i]))
        return MUB_map_shape_error_to_vyr(rc);
  }
  feature->fid = 0;
  feature->numofpts = n;
  feature->entity = entity;
  // Points are a part each; a line is one part of one path.
  const bool line = entity == KX_SHAPE_SIMPLE_LINE;
  feature->numparts = feature->numsubparts = n == 0 ? 0 : (line ? 1 : n);
  // Parts count paths, paths count points.
  for (int32_t i = 0; i <= feature->numparts; ++i) {
    feature->part_offsets[i] = i;
    // A two-point line gets part offsets 0, 1 and path offsets 0, 2; two points get 0, 1, 2 in
    // both; the empty shape gets a single 0.
    feature->subpart_offsets[i] = line ? (i ? n : 0) : i;
  }
  feature->flags &= ~(KX_SF_HAS_Z | KX_SF_HAS_M);
  if (has_z) feature->flags |= KX_SF_HAS_Z;
  if (has_m) feature->flags |= KX_SF_HAS_M;
  if (int32_t rc = MUB_feature_compress(feature, flags)) return MUB_map_shape_error_to_vyr(rc);
  return 0;
}

}  // namespace vyr::informix
