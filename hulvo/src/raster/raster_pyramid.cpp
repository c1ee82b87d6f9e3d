// The partial rebuild: a window whose area at the target level misses the changed region
// takes the stored tile of that level (level 1 excepted when the band skips it: there
// is no stored level-1 tile).
#include "raster/raster_pyramid.h"

PartialImagePyramid::PartialImagePyramid(const QO_RASTERBAND& band, PyramidTileStore* store,
                                         const IntEnvelope& changed)
    : ImagePyramid(band, store) {
  for (int32_t level = 0; level <= getMaxLevel(); ++level) changedArea_.push_back(changed.getByLevel(level));
}

int32_t PartialImagePyramid::build(int32_t top) {
  if (top <= 0 || getMaxLevel() <= 0) return 0;
  topLevel_ = top < getMaxLevel() ? top : getMaxLevel();
  return Pyramid::build(0);
}

bool PartialImagePyramid::useStored(const IntEnvelope& w, int32_t s, int32_t e, RasterTileData* out) {
  const IntEnvelope at_e = w.getByLevel(e - s);
  if (at_e.meets(changedArea_[size_t(e)]) || (skipLevelOne_ && e == 1)) return false;
  if (e > topLevel_) return true;
  error_ = store_->readTile(at_e.ymin, at_e.xmin, e, out);
  return true;
}
