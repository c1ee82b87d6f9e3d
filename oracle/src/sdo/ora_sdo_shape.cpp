// A fetched value's record into the stream's shape.
#include "sdo/ora_sdo_shape.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "sdo/ora_sdo_arcs.h"
#include "sdo/ora_sdo_convert.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::ora {

namespace {

// Zero, the result of a verify that found nothing, also falls to the default, so trusted_polygon
// can use one test to return both a good shape and a fault it cannot repair.
bool repairable(int32_t kx) {
  switch (kx) {
    case KX_HOLE_OUTSIDE: case KX_RING_ORIENTATION: case KX_RINGS_OVERLAP: case KX_RING_SELF_TOUCH:
    case KX_RING_TOO_FEW_POINTS: case KX_RING_NOT_CLOSED: case KX_SELF_INTERSECTING:
      return true;
    default:
      return false;
  }
}

bool polygon_type(int32_t type) {
  // The low byte alone decides, so a type word that carries flag bits higher up still matches:
  // 0x20000005 & 0xff is 5.
  const int32_t base = type & 0xff;
  return base == 5 || base == 15 || base == 19 || base == 25 || base == 51;
}

// A registered polygon: trusted rings, checked; ring faults repaired in a clean copy.
int32_t trusted_polygon(const uint8_t* bytes, int32_t size, const SdoShapeOptions& o, KxShape shape) {
  int32_t kx = KxShapePolygonFromTrustedBinary(bytes, size, shape);
  if (kx) return kx;
  if (o.inclusions_are_rings) {
    // The setting is made on the shape itself so that the joined-ring test runs under it. It stays
    // on only when such rings are found, and then the verify result goes back without any repair;
    // otherwise it is put back and the shape is returned without a verify.
    KxShapeSetInclusionsAreRings(shape, 1);
    if (KxShapeHasJoinedRings(shape)) return KxsShapeVerify(shape);
    KxShapeSetInclusionsAreRings(shape, 0);
    return 0;
  }
  kx = KxsShapeVerify(shape);
  if (!repairable(kx)) return kx;
  KxShape clean = nullptr;
  // The copy shares the shape's coordinate reference. From here on it has to be freed whether the
  // clean succeeds or not, which is why the return waits until after KxShapeFree.
  if (int32_t rc = KxShapeCreate(shape->coordref, &clean)) return rc;
  kx = KxsCleanArea(shape, clean);
  // The caller holds the handle in shape, so the repaired area is duplicated back into it rather
  // than handed out as a new shape.
  if (!kx) kx = KxsShapeDuplicate(clean, shape);
  KxShapeFree(clean);
  return kx;
}

}  // namespace

int db_sdo_record_to_shape(SdoGEOMETRY* record, const SdoShapeOptions& o, int32_t* capacity, uint8_t** buffer,
                           KxShape shape, int32_t* curved_size) {
  int32_t size = 0, type = 0;
  if (curved_size) *curved_size = 0;
  if (int rc = db_sdo_to_shape_buffer(record, o.arcs_by_vertex, capacity, buffer, &size, &type)) return rc;
  if (size == 0) return MUB_map_shape_error_to_vyr(KxShapeMakeNil(shape));
  // The shape itself holds straight segments: arcs are densified for it, the curved
  // binary stays in the buffer for the caller.
  std::vector<uint8_t> densified;
  const uint8_t* bytes = *buffer;
  // A negative result is an error code and 1 means the straight copy was made. With any other
  // result the reader's own bytes go on to the shape library.
  const int copy = db_shape_buffer_densify_curves(*buffer, static_cast<size_t>(size), &densified);
  if (copy < 0) return copy;
  // This test needs the type the reader returned, so it has to come before type and size are
  // replaced by those of the densified copy.
  if (copy == 1 && curved_size && (static_cast<uint32_t>(type) & kShapeHasCurves)) *curved_size = size;
  if (copy == 1) {
    bytes = densified.data();
    size = static_cast<int32_t>(densified.size());
    // The densified copy has its own type word, so it is parsed again to give the polygon test
    // below the type of the bytes really passed on.
    ShapeBinary parsed;
    db_shape_buffer_parse(bytes, densified.size(), &parsed);
    type = static_cast<int32_t>(parsed.type);
  }
  int32_t kx = o.registered && polygon_type(type)
                   ? trusted_polygon(bytes, size, o, shape)
                   : KxShapeFromBinaryByteOrder(bytes, size, o.invalid_shape_mode ? 1 : 0, shape);
  // Only an entity that is exactly a multipart point gets this call, and only after the shape
  // loaded without a fault.
  if (!kx && shape->entity == (KX_SHAPE_POINT | KX_SHAPE_MULTIPART)) kx = KxsNvelop(shape);
  return kx ? MUB_map_shape_error_to_vyr(kx) : 0;
}

int db_sdo_copy_fetched_value(DB_INSTANCE* inst, const SdoGeometryImage* value, const SdoGeometryIndicator* ind,
                              const SdoFetchOptions& o, SdoGEOMETRY* record, int32_t* capacity, uint8_t** buffer,
                              KxShape shape, SdoFetchResult* result) {
  *result = SdoFetchResult{};
  SdoReadOptions read;
  read.layer_z = o.layer_z, read.layer_m = o.layer_m, read.release = o.release;
  const int rc = db_sdo_read_value(inst, value, ind, read, record);
  // A NULL object ends here with the flag set, the shape untouched and 0 returned, so a caller has
  // to look at null_value before it uses the shape.
  if (rc == kSdoValueNull) {
    result->null_value = true;
    return 0;
  }
  // In envelope-only mode an empty value succeeds with the eight zeros that the reset of *result
  // left behind.
  if (rc == kSdoValueEmpty) return o.envelope_only ? 0 : MUB_map_shape_error_to_vyr(KxShapeMakeNil(shape));
  if (rc != 0) return rc;
  if (o.envelope_only) {
    // The rectangle's two corners; ranges the value does not carry are the widest.
    const int32_t n = record->ordinate_count;
    if (n < 4) return QO_INVALID_SHAPE;
    const double* v = record->ordinates;
    double* e = result->envelope;
    // The ordinates are taken as two corners of equal length, so half the count is where the
    // second begins. With n = 6 and values 1, 2, 5, 8, 9, 7, d is 3: the minimum is (1, 2), the
    // maximum (8, 9), and on a layer with heights z runs from 5 to 7.
    const int32_t d = n / 2;
    e[0] = v[0], e[1] = v[1], e[4] = v[d], e[5] = v[d + 1];
    if (o.layer_z && n >= 6) e[2] = v[2], e[6] = v[d + 2];
    if (o.layer_m) {
      // A measure comes after the height when the layer has one. It is then at index 3 of each
      // corner and needs eight ordinates; without heights it is at index 2 and needs six.
      const bool carried = o.layer_z ? n >= 8 : n >= 6;
      const int32_t at = o.layer_z ? 3 : 2;
      e[3] = carried ? v[at] : 0;
      e[7] = carried ? v[d + at] : 2147483647.0;
    }
    return 0;
  }
  if (o.unregistered_srid) {
    // A missing srid becomes -999 and not -1, because -1 in *unregistered_srid means that no value
    // has been seen yet. Once a first value without an srid has stored -999, a later one with srid
    // 4326 is refused.
    const int32_t srid = record->srid ? record->srid : -999;
    if (*o.unregistered_srid == -1) *o.unregistered_srid = srid;
    else if (*o.unregistered_srid != srid) return QO_COORDREF_MISMATCH;
  }
  return db_sdo_record_to_shape(record, o.shape, capacity, buffer, shape, &result->curved_size);
}

int db_sdo_copy_cad_to_feature(COMPRESSED_FEATURE* feature, const uint8_t* binary, int32_t size) {
  // The upper limit keeps the length prefix plus the binary within int32_t, which the cast in the
  // last call relies on.
  if (!feature || !binary || size <= 0 || size > INT32_MAX - MUB_VARLONG_SIZE) return QO_INVALID_SHAPE;
  std::vector<uint8_t> cad;
  try {
    cad.resize(MUB_VARLONG_SIZE + static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // The number is written at the front and the binary starts at the fixed offset MUB_VARLONG_SIZE,
  // however small the number is.
  if (!MUB_encode_varLONG(size, cad.data(), cad.data() + MUB_VARLONG_SIZE)) return QO_INVALID_SHAPE;
  std::memcpy(cad.data() + MUB_VARLONG_SIZE, binary, static_cast<size_t>(size));
  // Kept little-endian whatever the host, as the binary form is.
  if constexpr (std::endian::native == std::endian::big) {
    if (db_shape_buffer_swap_bytes(cad.data() + MUB_VARLONG_SIZE, static_cast<size_t>(size), false))
      return QO_INVALID_SHAPE;
  }
  return MUB_set_cad_buffer(feature, cad.data(), static_cast<int32_t>(cad.size())) ? QO_OUT_OF_MEMORY : 0;
}

bool db_sdo_cad_shape_binary(COMPRESSED_FEATURE* feature, const COMPRESSED_FEATURE* shape, bool geodetic,
                             std::vector<uint8_t>* out) {
  // Cleared first so that an early refusal leaves no bytes of a previous feature; the refusals
  // after the copy clear it again.
  out->clear();
  if (!feature || !shape || !MUB_comp_feature_entity_has_cad(feature)) return false;
  const uint8_t* cad = nullptr;
  int32_t length = 0;
  if (MUB_get_cad_buffer(feature, &cad, &length) || !cad || length <= MUB_VARLONG_SIZE) return false;
  // A CAD block is the client's own data, never a shape.
  if (MUB_is_cad_block(cad, length) != 0) return false;
  int32_t size = 0;
  const uint8_t* at = MUB_decode_varLONG(cad, cad + length, &size);
  // The size comes from the stored data, so it is held against the bytes that really follow the
  // number before anything is copied.
  if (!at || size <= 0 || size > cad + length - at) return false;
  try {
    out->assign(at, at + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if constexpr (std::endian::native == std::endian::big) {
    if (db_shape_buffer_swap_bytes(out->data(), out->size(), true)) return out->clear(), false;
  }
  ShapeBinary curved;
  bool must_densify = false;
  // The two calls report in opposite ways: a nonzero parse result is a failure, while a zero from
  // the curve check means the arcs can't be written as they are.
  if (db_shape_buffer_parse(out->data(), out->size(), &curved) ||
      !db_sdo_shape_buffer_curves_ok(out->data(), out->size(), geodetic, &must_densify))
    return out->clear(), false;
  // The curves must still describe the feature: their densified vertices are its own.
  ShapeBinary straight;
  const ShapeBinary& plain = db_shape_densify(curved, &straight) ? straight : curved;
  const int32_t n = KxShapeGetNumPoints(shape);
  // Equal counts are required before the comparison, since the loop below indexes plain.xy by the
  // feature's own number of values.
  if (n != plain.vertex_count() || n <= 0) return out->clear(), false;
  std::vector<double> xy(static_cast<size_t>(n) * 2);
  if (KxShapeGetAllPoints(shape, nullptr, nullptr, xy.data(), nullptr, nullptr)) return out->clear(), false;
  const double units = shape->coordref ? shape->coordref->xyunits : 0;
  // With xyunits of 1000 one unit is 0.001. Without a usable coordinate reference it is 0, and
  // only the relative allowance remains, about 5e-7 at a coordinate of 500000.
  const double unit = units > 0 && std::isfinite(units) ? 1 / units : 0;
  for (size_t i = 0; i < xy.size(); ++i) {
    const double d = std::fabs(xy[i] - plain.xy[i]);
    // Written as a negated <= so that a NaN difference is refused too; a plain > would let it
    // through.
    if (!(d <= unit + 1e-12 * std::fabs(plain.xy[i]))) return out->clear(), false;
  }
  return true;
}

}  // namespace vyr::ora
