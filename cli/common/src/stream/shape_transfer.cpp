#include "vyr/cli/stream/shape_transfer.h"

#include <cstring>
#include <new>

#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::cli {

int db_shape_parameter_encode(const COMPRESSED_FEATURE* shape, std::vector<unsigned char>* out) {
  if (!shape || !out || !shape->data) return QO_INVALID_POINTER;
  const int32_t size = MUB_get_compressed_buffer_size(shape);
  if (size <= 0 || size > shape->data_size) return QO_INVALID_SHAPE;
  try {
    out->assign(kShapePrefixSize + size_t(size), 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  uint8_t* at = out->data();
  at = MUB_encode_varLONG(shape->numofpts, at, out->data() + kShapePrefixSize);
  if (at) at = MUB_encode_varLONG(shape->entity, at, out->data() + kShapePrefixSize);
  if (!at) return QO_INVALID_SHAPE;
  std::memcpy(out->data() + kShapePrefixSize, shape->data, size_t(size));
  return 0;
}

int db_shape_parameter_decode(const unsigned char* bytes, size_t length, COMPRESSED_FEATURE* feature,
                              size_t* used) {
  if (!feature) return QO_INVALID_POINTER;
  if (!bytes || length < kShapePrefixSize) return QO_INVALID_SHAPE;
  int32_t points = 0, kind = 0;
  const uint8_t* at = MUB_decode_varLONG(bytes, bytes + kShapePrefixSize, &points);
  if (at) at = MUB_decode_varLONG(at, bytes + kShapePrefixSize, &kind);
  if (!at || points < 0) return QO_INVALID_SHAPE;
  const size_t rest = length - kShapePrefixSize;
  const int32_t size = MUB_compressed_size_from_bytes(bytes + kShapePrefixSize, int32_t(rest));
  if (size <= 0 || size_t(size) > rest) return QO_INVALID_SHAPE;
  if (MUB_comp_feature_alloc_by_size(feature, 0, size) != 0) return QO_OUT_OF_MEMORY;
  std::memcpy(feature->data, bytes + kShapePrefixSize, size_t(size));
  feature->data_size = size;
  feature->numofpts = points;
  feature->entity = int16_t(kind);
  feature->flags &= ~KX_SF_ACTIVE;  // the arrays no longer hold this shape
  if (used) *used = kShapePrefixSize + size_t(size);
  return 0;
}

}  // namespace vyr::cli
