/*
 * Converts geometry values between WKB and the caller's compressed shape. Both directions go
 * through a temporary KxShape made in the given coordinate reference, freed on each way out once
 * it exists. Reading also adds the flags of the value's outer geometry type to the layer, while
 * writing turns down shapes the column cannot hold before any bytes are produced.
 */
#include "stream/hn_wkb.h"

#include <climits>

#include "vyr/errors.h"
#include "vyr/light/odbc/light_shapes.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::hana {

int32_t db_wkb_type_flags(uint32_t wkb_type) {
  const uint32_t base = wkb_type % 1000, dims = wkb_type / 1000;
  // The thousands carry the dimensions and the rest the kind: 1003 splits into base 3 and dims 1,
  // an area with Z, and 3006 into a multipart area with Z and M.
  if (base < 1 || base > 7 || dims > 3) return 0;
  constexpr int32_t kByType[8] = {
      0,
      KX_TYPE_POINT_FLAG,
      KX_TYPE_LINE_FLAG,
      KX_TYPE_AREA_FLAG,
      KX_TYPE_POINT_FLAG | KX_TYPE_MULTIPART_FLAG,
      KX_TYPE_LINE_FLAG | KX_TYPE_MULTIPART_FLAG,
      KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG,
      // A collection may hold any kind.
      KX_TYPE_POINT_FLAG | KX_TYPE_LINE_FLAG | KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG,
  };
  constexpr int32_t kByDims[4] = {0, KX_TYPE_Z_FLAG, KX_TYPE_M_FLAG, KX_TYPE_Z_FLAG | KX_TYPE_M_FLAG};
  return kByType[base] | kByDims[dims];
}

namespace {

// The geometry type word of a WKB header in its byte order; false when there is none.
bool type_word(const uint8_t* wkb, int64_t length, uint32_t* type) {
  if (length < 5 || wkb[0] > 1) return false;
  const bool little = wkb[0] == 1;
  uint32_t v = 0;
  // Value byte i is wkb[1 + i] in little-endian order and wkb[4 - i] in big-endian: 00 00 00 03 EB
  // gives 0x3EB, type 1003.
  for (int i = 0; i < 4; ++i) v |= uint32_t(wkb[1 + (little ? i : 3 - i)]) << (8 * i);
  *type = v;
  return true;
}

}  // namespace

int S_comp_feature_from_wkb(const uint8_t* wkb, int64_t length, QO_LAYER* layer, COMPRESSED_FEATURE* shape) {
  if (!shape || !layer) return QO_INVALID_POINTER;
  if (!wkb || length <= 0 || length > INT32_MAX) return QO_INVALID_POINTER;
  KxShape work = nullptr;
  if (int32_t krc = KxShapeCreate(layer->coordref, &work)) return MUB_map_shape_error_to_vyr(krc);
  int32_t kind = 0;
  if (int32_t krc = KxShapeFromWkb(wkb, static_cast<int32_t>(length), &kind, work)) {
    KxShapeFree(work);
    int rc = MUB_map_shape_error_to_vyr(krc);
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  }
  uint32_t type = 0;
  // The flags go in before the conversion, which is handed the same layer, and they stay there if
  // it fails.
  if (type_word(wkb, length, &type)) layer->eflags |= db_wkb_type_flags(type);
  int rc = light_shape_into_feature(work, layer, shape);
  KxShapeFree(work);
  return rc;
}

namespace {

// The largest WKB a shape parameter carries.
constexpr int32_t kWkbCapacity = 8388606;

}  // namespace

int db_feature_to_wkb(COMPRESSED_FEATURE* shape, KxCoordRef* coordref, std::vector<uint8_t>* out) {
  out->clear();
  if (coordref->srid == HN_SRID_4326) coordref->srid = 4326;
  KxShape work = nullptr;
  if (int32_t krc = KxShapeCreate(coordref, &work)) return MUB_map_shape_error_to_vyr(krc);
  // Each return after the shape's creation goes through here, so the work shape is freed exactly
  // once.
  auto done = [&](int rc) {
    KxShapeFree(work);
    return rc;
  };
  int32_t krc = KxShapeDuplicate(shape, work);
  if (krc != 0) return done(MUB_map_shape_error_to_vyr(krc));
  if (KxShapeIsNil(work)) return done(QO_NIL_SHAPE_NOT_ALLOWED);
  // HANA stores two-dimensional shapes only: heights or measures fail the row rather than
  // being dropped behind the caller's back.
  if (KxShapeIs3D(work) || KxShapeIsMeasured(work)) return done(QO_INVALID_SHAPE_TYPE);
  int32_t size = 0;
  if ((krc = KxShapeGetWkbSize(work, &size)) != 0) return done(MUB_map_shape_error_to_vyr(krc));
  if (size > kWkbCapacity) return done(QO_TOO_MANY_POINTS);
  out->resize(size_t(size));
  if ((krc = KxShapeToWkb(work, size, &size, out->data())) != 0) return done(MUB_map_shape_error_to_vyr(krc));
  // The writer reports its own size, so the buffer is cut to that.
  out->resize(size_t(size));
  return done(0);
}

}  // namespace vyr::hana
