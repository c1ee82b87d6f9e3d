// A feature's points as a feature table keeps them (one long value: a compressed
// feature, or WKB for a layer that stores WKB), read in pieces from a cursor's current
// row and decoded. The buffer and the decoded shapes are kept from one feature to the
// next, so a rebuild reading every feature allocates once.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/common/cursor.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"

namespace vyr::common {

class FeaturePointsBuffer {
 public:
  explicit FeaturePointsBuffer(const QO_LAYER& layer) : layer_(layer) {}
  ~FeaturePointsBuffer();
  FeaturePointsBuffer(const FeaturePointsBuffer&) = delete;
  FeaturePointsBuffer& operator=(const FeaturePointsBuffer&) = delete;

  // Room for at least `bytes` before a read (the read grows it when the value is longer).
  void reserve(int64_t bytes);
  // The long value at `column` of the cursor's current row, read whole and decoded as
  // WKB (`wkb`) or as a compressed feature of the layer; *shape stays good until the
  // next read. A shape-library failure is mapped, -12 for its out-of-memory.
  int read(vyr::common::Cursor& cursor, int column, bool wkb, const COMPRESSED_FEATURE** shape);

 private:
  const QO_LAYER& layer_;
  std::vector<uint8_t> buffer_;
  bool wkb_ready_ = false;
  COMPRESSED_FEATURE feature_{};
  COMPRESSED_FEATURE wkb_shape_{};
};

}  // namespace vyr::common
