/*
 * Reads a shape column piece by piece into a buffer and decodes it, either from WKB or from the
 * layer's compressed form. The returned shape belongs to this object: a later read may overwrite
 * it and the destructor frees it.
 */
#include "vyr/common/feature_points.h"

#include <cstring>

#include "vyr/errors.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::common {

namespace {

constexpr int32_t kPointsPiece = 60000;

int mapped(int32_t rc) {
  const int code = MUB_map_shape_error_to_vyr(rc);
  return code == -999 ? int(QO_OUT_OF_MEMORY) : code;
}

}  // namespace

FeaturePointsBuffer::~FeaturePointsBuffer() {
  MUB_comp_feature_free(&feature_);
  if (wkb_ready_) MUB_comp_feature_free(&wkb_shape_);
}

void FeaturePointsBuffer::reserve(int64_t bytes) {
  if (bytes > int64_t(buffer_.size())) buffer_.resize(size_t(bytes));
}

int FeaturePointsBuffer::read(vyr::common::Cursor& c, int column, bool wkb, const COMPRESSED_FEATURE** shape) {
  size_t used = 0;
  for (;;) {
    // Makes room for a full piece after the bytes already read. A value of 130000 bytes arrives as
    // 60000, 60000 and 10000.
    if (buffer_.size() - used < size_t(kPointsPiece)) buffer_.resize(buffer_.size() + kPointsPiece);
    int ind = 0;
    int32_t got = 0;
    if (int rc = c.getBlobSegment(column, kPointsPiece, &ind, &got, buffer_.data() + used)) return rc;
    used += size_t(got);
    if (ind != 0 || got < kPointsPiece) break;  // NULL, or the last piece
  }
  if (wkb) {
    // The WKB shape is initialised once and then reused; the flag also tells the destructor
    // whether there is one to free.
    if (!wkb_ready_) {
      if (int32_t rc = KxsShapeInit(layer_.coordref, &wkb_shape_)) return mapped(rc);
      wkb_ready_ = true;
    }
    int32_t type = 0;
    if (int32_t rc = KxShapeFromWkb(buffer_.data(), int32_t(used), &type, &wkb_shape_)) return mapped(rc);
    *shape = &wkb_shape_;
    return 0;
  }
  if (int32_t rc = MUB_comp_feature_alloc_by_size(&feature_, layer_.eflags, int32_t(used))) return mapped(rc);
  std::memcpy(feature_.data, buffer_.data(), used);
  feature_.data_size = int32_t(used);
  feature_.coordref = layer_.coordref;
  if (int32_t rc = MUB_feature_uncompress(1, &feature_, const_cast<QO_LAYER*>(&layer_))) return mapped(rc);
  *shape = &feature_;
  return 0;
}

}  // namespace vyr::common
