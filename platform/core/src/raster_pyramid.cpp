// The pyramid walk: one call builds the tile of level e over a window of level s from
// the tiles under it, each intermediate tile written on the way; a level's four tiles
// wait in its level buffers until the step above takes them.
#include "vyr/core/raster_pyramid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vyr/core/raster.h"
#include "vyr/errors.h"

namespace {

uint32_t sample_of(const unsigned char* p, int32_t bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    default: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}

void sample_put(unsigned char* p, int32_t bytes, uint32_t v) {
  for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void RasterTile::interpolate(const RasterTileData* const children[4], RasterTileData* out) const {
  const int32_t w = shape_.width, h = shape_.height, ch = shape_.channels, bytes = shape_.bytes_per_sample;
  out->pixels.assign(shape_.pixelBytes(), 0);
  const int32_t half_w = (w + 1) / 2, half_h = (h + 1) / 2;
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      const int32_t q = (row >= half_h ? 2 : 0) + (col >= half_w ? 1 : 0);
      const RasterTileData* child = children[q];
      if (!child || child->empty()) continue;
      // A child with its mask after the pixels counts only the pixels that carry data.
      const unsigned char* mask =
          child->pixels.size() == shape_.maskedBytes() ? child->pixels.data() + shape_.pixelBytes() : nullptr;
      const int32_t r0 = 2 * (row - (row >= half_h ? half_h : 0)), c0 = 2 * (col - (col >= half_w ? half_w : 0));
      for (int32_t c = 0; c < ch; ++c) {
        uint64_t sum = 0;
        int32_t n = 0;
        for (int32_t dr = 0; dr < 2; ++dr)
          for (int32_t dc = 0; dc < 2; ++dc) {
            const int32_t r = r0 + dr, k = c0 + dc;
            if (r >= h || k >= w || (resampling_ == 0 && (dr || dc))) continue;
            const size_t at = size_t(r) * w + k;
            if (mask && !(mask[at >> 3] & (0x80u >> (at & 7)))) continue;
            sum += sample_of(child->pixels.data() + ((size_t(r) * w + k) * ch + c) * bytes, bytes);
            ++n;
          }
        if (n == 0) continue;
        sample_put(out->pixels.data() + ((size_t(row) * w + col) * ch + c) * bytes, bytes,
                   uint32_t((sum + uint64_t(n) / 2) / uint64_t(n)));
      }
    }
}

int32_t RasterTile::merge(const unsigned char* tile, size_t length, std::vector<unsigned char>* stored,
                          RasterBitmap* bits) const {
  const size_t pixel_bytes = shape_.pixelBytes(), masked = shape_.maskedBytes(), n = shape_.pixelCount();
  if ((length != 0 && length != pixel_bytes && length != masked) ||
      (!stored->empty() && stored->size() != pixel_bytes && stored->size() != masked))
    return QO_TILE_LENGTH_MISMATCH;
  // An empty tile carries no data anywhere: the stored one stays.
  if (length == 0) return 0;
  // A tile without a mask covers every pixel: nothing of the stored one stays.
  if (length == pixel_bytes) {
    stored->assign(tile, tile + length);
    return 0;
  }
  // The stored tile's mask, or all set (a full stored tile) or all clear (none stored).
  if (stored->size() == masked) bits->assign(stored->data() + pixel_bytes, n);
  else bits->reset(n, !stored->empty());
  stored->resize(masked, 0);
  const size_t pixel = size_t(shape_.channels) * size_t(shape_.bytes_per_sample);
  const unsigned char* given = tile + pixel_bytes;
  for (size_t i = 0; i < n; ++i) {
    unsigned char* to = stored->data() + i * pixel;
    if (given[i >> 3] & (0x80u >> (i & 7))) {
      std::memcpy(to, tile + i * pixel, pixel);
      bits->set(i);
    } else if (!bits->get(i)) {
      std::memset(to, 0, pixel);
    }
  }
  const size_t with_data = bits->count();
  if (with_data == 0) stored->clear();
  else if (with_data == n) stored->resize(pixel_bytes);
  else std::memcpy(stored->data() + pixel_bytes, bits->bytes().data(), shape_.maskBytes());
  return 0;
}

Pyramid::Pyramid(const QO_RASTERBAND& band)
    : band_(band),
      shape_(RasterTileShape::ofBand(band)),
      maxLevel_((band.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK),
      skipLevelOne_((band.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE) != 0) {}

IntEnvelope Pyramid::extentAt(int32_t level) const {
  IntEnvelope e;
  if (RasterBand(band_.band_width, band_.band_height, band_.block_width, band_.block_height)
          .getBlockExtent(&e.xmin, &e.ymin, &e.xmax, &e.ymax) != 0)
    return IntEnvelope{};
  // Each level up numbers its tiles by halving: the last tile holds what is left over.
  return e.getByLevel(level);
}

int32_t Pyramid::build(int32_t base) {
  baseLevel_ = base;
  if (topLevel_ <= 0 || topLevel_ > maxLevel_) topLevel_ = maxLevel_;
  error_ = 0;
  levelBuffers_.assign(size_t(maxLevel_ + 1) * 4, RasterTileData{});
  if (maxLevel_ <= base) return 0;
  // A top tile covers 2^span tiles of the base a side. Past 31 levels 32-bit tile numbers
  // have nothing left to halve: a stored band that claims more is refused, not walked.
  if (maxLevel_ - base > 31) return QO_INVALID_PARAM_VALUE;
  const int32_t span = maxLevel_ - base;
  const auto first = [span](int32_t v) { return int32_t(std::min<int64_t>(int64_t(v) << span, INT32_MAX)); };
  const auto last = [span](int32_t v) {
    return int32_t(std::min<int64_t>(((int64_t(v) + 1) << span) - 1, INT32_MAX));
  };
  const IntEnvelope top = extentAt(maxLevel_);
  RasterTileData out;
  for (int32_t r = top.ymin; r <= top.ymax && !error_; ++r)
    for (int32_t c = top.xmin; c <= top.xmax && !error_; ++c) {
      IntEnvelope w{first(c), first(r), last(c), last(r)};
      build(w, base, maxLevel_, &out);
    }
  return error_;
}

void Pyramid::build(const IntEnvelope& w, int32_t s, int32_t e, RasterTileData* out) {
  out->clear();
  if (error_ || s >= e || !w.meets(extentAt(s))) return;
  if (useStored(w, s, e, out)) return;
  if (e == s + 1) {
    step(w, s, out);
    return;
  }
  const int32_t hw = int32_t((int64_t(w.xmax) - w.xmin + 1) >> 1), hh = int32_t((int64_t(w.ymax) - w.ymin + 1) >> 1);
  const int32_t mx = int32_t((int64_t(w.xmin) + w.xmax) >> 1), my = int32_t((int64_t(w.ymin) + w.ymax) >> 1);
  const IntEnvelope quadrants[4] = {{w.xmin, w.ymin, mx, my},
                                    {w.xmin + hw, w.ymin, w.xmax, my},
                                    {w.xmin, w.ymin + hh, mx, w.ymax},
                                    {w.xmin + hw, w.ymin + hh, w.xmax, w.ymax}};
  for (int32_t k = 0; k < 4; ++k) build(quadrants[k], s, e - 1, &levelBuffers_[size_t(e - 1) * 4 + size_t(k)]);
  step(w.getByLevel(e - 1 - s), e - 1, out);
}

// One level up from the 2 x 2 window w of level s: stored tiles at the base level, the
// level buffers above it. Four empty children write nothing.
void Pyramid::step(const IntEnvelope& w, int32_t s, RasterTileData* out) {
  out->clear();
  if (error_ || s + 1 > topLevel_) return;
  RasterTileData read[4];
  const RasterTileData* children[4];
  if (s == baseLevel_) {
    if ((error_ = getChildTiles(w, s, read)) != 0) return;
    for (int32_t k = 0; k < 4; ++k) children[k] = &read[k];
  } else {
    for (int32_t k = 0; k < 4; ++k) children[k] = &levelBuffers_[size_t(s) * 4 + size_t(k)];
  }
  bool any = false;
  for (const RasterTileData* c : children) any = any || !c->empty();
  if (!any) return;
  RasterTile(shape_, band_.band_flags & 7).interpolate(children, out);
  const int32_t level = s + 1;
  if (skipLevelOne_ && level == 1) return;  // built for level 2, not kept
  error_ = writeTile(*out, w.ymin >> 1, w.xmin >> 1, level);
}
