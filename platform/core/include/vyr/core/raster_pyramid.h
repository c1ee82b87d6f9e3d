// Image pyramids of a band: level L+1 holds each 2 x 2 tiles of level L shrunk into one.
// The base class walks the levels; where child tiles come from and where built tiles go
// is the derived class's.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/core/raster_tile.h"
#include "vyr/raster_records.h"
#include "vyr/types.h"

// A window of tiles of one level: columns xmin..xmax, rows ymin..ymax.
struct VYR_EXPORT IntEnvelope {
  int32_t xmin = 0, ymin = 0, xmax = -1, ymax = -1;

  bool meets(const IntEnvelope& o) const {
    return xmin <= o.xmax && o.xmin <= xmax && ymin <= o.ymax && o.ymin <= ymax;
  }
  // The same area `levels` levels up (each level halves the tile numbers).
  // 31 levels up every tile number of 32 bits is 0 (or -1): a higher level shifts no further.
  IntEnvelope getByLevel(int32_t levels) const {
    const int32_t k = levels < 31 ? levels : 31;
    return {xmin >> k, ymin >> k, xmax >> k, ymax >> k};
  }
  bool operator==(const IntEnvelope& o) const {
    return xmin == o.xmin && ymin == o.ymin && xmax == o.xmax && ymax == o.ymax;
  }
};

// A decoded tile; empty when it holds no pixels.
struct VYR_EXPORT RasterTileData {
  std::vector<unsigned char> pixels;
  bool empty() const { return pixels.empty(); }
  void clear() { pixels.clear(); }
};

class VYR_EXPORT RasterTile {
 public:
  explicit RasterTile(const RasterTileShape& shape, int32_t resampling = 1) : shape_(shape), resampling_(resampling) {}
  // Four child tiles (quadrants 0 upper left, 1 upper right, 2 lower left, 3 lower right;
  // an empty one counts as no data, and so do the pixels a child's mask leaves clear) into
  // one of the same size without a mask: resampling 0 takes the upper-left pixel of each
  // 2 x 2, any other kind their mean over the pixels with data; a pixel with none is 0.
  void interpolate(const RasterTileData* const children[4], RasterTileData* out) const;
  // A decoded tile of a client (pixels, pixels and mask: raster_tile.h, or no bytes: no
  // pixel with data) merged into the
  // decoded stored tile at its place (the same forms, or empty when none is stored): each
  // pixel takes the client's where its mask is set (everywhere without a mask), else the
  // stored one where that carries data. *stored becomes the merged tile: its pixels alone
  // when every pixel carries data, with the mask when only some do, empty when none does;
  // pixels without data are 0. `bits` is scratch for the masks. -295 for a length of
  // neither form, *stored then unchanged.
  int32_t merge(const unsigned char* tile, size_t length, std::vector<unsigned char>* stored, RasterBitmap* bits) const;

 private:
  RasterTileShape shape_;
  int32_t resampling_;
};

class VYR_EXPORT Pyramid {
 public:
  // Over a band record: its tile size, highest level (band flags bits 16-23) and whether
  // it skips level 1 (0x4000, level-1 tiles built but not kept).
  explicit Pyramid(const QO_RASTERBAND& band);
  virtual ~Pyramid() = default;
  Pyramid(const Pyramid&) = delete;
  Pyramid& operator=(const Pyramid&) = delete;

  // Builds every level above `base` from the tiles of `base` up to the highest level;
  // 0 or the first code a hook answered.
  virtual int32_t build(int32_t base);
  int32_t getMaxLevel() const { return maxLevel_; }
  bool skipsLevelOne() const { return skipLevelOne_; }
  // The band's tiles at a level (level 0 from its size, each level up halved, rounding up).
  IntEnvelope extentAt(int32_t level) const;

 protected:
  // The tile of level e over window w of level s, built into out (step by step through
  // the level buffers, every intermediate tile written). A hook's code in error_ stops
  // the walk.
  virtual void build(const IntEnvelope& w, int32_t s, int32_t e, RasterTileData* out);
  // The stored tiles of a 2 x 2 window at the base level, child (row - ymin) x 2 +
  // (column - xmin); an empty child has no data.
  virtual int32_t getChildTiles(const IntEnvelope& window, int32_t level, RasterTileData children[4]) = 0;
  virtual int32_t writeTile(const RasterTileData& tile, int32_t row, int32_t column, int32_t level) = 0;
  // Used instead of building when the derived class already has the tile (partial builds).
  virtual bool useStored(const IntEnvelope&, int32_t, int32_t, RasterTileData*) { return false; }

  const QO_RASTERBAND band_;
  RasterTileShape shape_;
  int32_t maxLevel_;
  bool skipLevelOne_;
  int32_t baseLevel_ = 0;
  int32_t topLevel_ = 0;  // the highest level the walk writes
  int32_t error_ = 0;
  std::vector<RasterTileData> levelBuffers_;  // 4 per level, level x 4 + quadrant

 private:
  void step(const IntEnvelope& w, int32_t s, RasterTileData* out);
};
