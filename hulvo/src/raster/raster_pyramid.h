// The pyramids a raster operation builds: ImagePyramid over a whole band, and
// PartialImagePyramid, which rebuilds only the tiles whose area meets a changed region
// and takes the stored tile everywhere else.
#pragma once

#include <cstdint>
#include <vector>

#include <vyr/core/raster_pyramid.h>

// Where an operation's pyramid tiles come from and go.
class PyramidTileStore {
 public:
  virtual ~PyramidTileStore() = default;
  // The decoded stored tiles of a 2 x 2 window, child (row - ymin) x 2 + (column - xmin).
  virtual int32_t readPyramidChildren(const IntEnvelope& window, int32_t level, RasterTileData children[4]) = 0;
  // One stored tile, left empty when there is none.
  virtual int32_t readTile(int32_t row, int32_t column, int32_t level, RasterTileData* tile) = 0;
  virtual int32_t writePyramidTile(const RasterTileData& tile, int32_t row, int32_t column, int32_t level) = 0;
  // 0 when a tile of that level is stored inside the window, -4 when none is, else the
  // query's code.
  virtual int32_t probeTiles(const IntEnvelope& window, int32_t level) = 0;
};

class ImagePyramid : public Pyramid {
 public:
  ImagePyramid(const QO_RASTERBAND& band, PyramidTileStore* store) : Pyramid(band), store_(store) {}
  // 0 when the band has a stored tile of that level inside the window, -4 when none.
  int32_t hasTiles(const IntEnvelope& window, int32_t level) { return store_->probeTiles(window, level); }

 protected:
  int32_t getChildTiles(const IntEnvelope& window, int32_t level, RasterTileData children[4]) override {
    return store_->readPyramidChildren(window, level, children);
  }
  // An empty tile is not written.
  int32_t writeTile(const RasterTileData& tile, int32_t row, int32_t column, int32_t level) override {
    return tile.empty() ? 0 : store_->writePyramidTile(tile, row, column, level);
  }

  PyramidTileStore* store_;
};

class PartialImagePyramid : public ImagePyramid {
 public:
  // changed: the tiles of level 0 the update wrote.
  PartialImagePyramid(const QO_RASTERBAND& band, PyramidTileStore* store, const IntEnvelope& changed);
  // Rebuilds levels 1 up to top (at most the highest level); 0 builds nothing.
  int32_t build(int32_t top) override;

 protected:
  using ImagePyramid::build;
  bool useStored(const IntEnvelope& w, int32_t s, int32_t e, RasterTileData* out) override;

 private:
  std::vector<IntEnvelope> changedArea_;  // per level
};
