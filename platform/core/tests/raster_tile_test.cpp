#include "vyr/core/raster_tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "vyr/errors.h"

namespace {

// A tile with structure (a gradient and a seeded noise), so codecs have real work.
std::vector<unsigned char> pixels_of(const RasterTileShape& s, unsigned seed) {
  std::vector<unsigned char> p(s.pixelBytes());
  unsigned x = seed;
  const uint32_t top = s.bytes_per_sample == 1 ? 255 : 4095;
  for (int32_t row = 0; row < s.height; ++row)
    for (int32_t col = 0; col < s.width; ++col)
      for (int32_t c = 0; c < s.channels; ++c) {
        x = x * 1103515245u + 12345u;
        uint32_t v = (uint32_t(row * 2 + col + c * 20) + (x >> 28)) % (top + 1);  // no wrap in 64 x 64
        size_t at = ((size_t(row) * s.width + col) * s.channels + c) * s.bytes_per_sample;
        p[at] = static_cast<unsigned char>(v & 0xff);
        if (s.bytes_per_sample == 2) p[at + 1] = static_cast<unsigned char>(v >> 8);
      }
  return p;
}

RasterTileShape shape(int32_t w, int32_t h, int32_t channels, int32_t bytes) {
  RasterTileShape s;
  s.width = w, s.height = h, s.channels = channels, s.bytes_per_sample = bytes;
  s.depth = bytes * 8;
  return s;
}

TEST(RasterCodec, EveryKindRoundTripsItsShapesLosslessExactlyAndJpegWithinItsQuality) {
  struct Case {
    const char* what;
    int32_t kind;
    RasterTileShape s;
    int32_t quality;
    int32_t max_error;  // 0: bytes back exactly
  };
  const Case cases[] = {
      {"none gray", QO_RASTER_COMPRESSION_NONE, shape(16, 8, 1, 1), 0, 0},
      {"deflate gray", QO_RASTER_COMPRESSION_DEFLATE, shape(64, 64, 1, 1), 0, 0},
      {"deflate 16-bit", QO_RASTER_COMPRESSION_DEFLATE, shape(32, 16, 1, 2), 0, 0},
      {"deflate rgb", QO_RASTER_COMPRESSION_DEFLATE, shape(32, 32, 3, 1), 0, 0},
      {"jpeg2000 gray", QO_RASTER_COMPRESSION_JPEG2000, shape(64, 64, 1, 1), 0, 0},
      {"jpeg2000 16-bit", QO_RASTER_COMPRESSION_JPEG2000, shape(32, 32, 1, 2), 100, 0},
      {"jpeg2000 rgb", QO_RASTER_COMPRESSION_JPEG2000, shape(40, 24, 3, 1), 0, 0},
      {"jpeg gray q95", QO_RASTER_COMPRESSION_JPEG, shape(64, 64, 1, 1), 95, 12},
      {"jpeg rgb q90", QO_RASTER_COMPRESSION_JPEG, shape(64, 64, 3, 1), 90, 40},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> in = pixels_of(c.s, 7), coded, out;
    ASSERT_EQ(0, RasterCodec::encode(c.kind, c.s, in.data(), c.quality, &coded)) << c.what;
    ASSERT_EQ(0, RasterCodec::decode(c.kind, c.s, coded.data(), coded.size(), &out)) << c.what;
    ASSERT_EQ(in.size(), out.size()) << c.what;
    if (c.max_error == 0) {
      EXPECT_EQ(in, out) << c.what;
      continue;
    }
    int32_t worst = 0;
    for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(int32_t(in[i]) - int32_t(out[i])));
    EXPECT_LE(worst, c.max_error) << c.what;
    EXPECT_GT(worst, 0) << c.what << ": a lossy codec that changed nothing was not run";
  }
}

TEST(RasterCodec, RefusesShapesItCannotCodeAndBytesThatAreNoTile) {
  std::vector<unsigned char> out;
  const RasterTileShape gray = shape(16, 16, 1, 1), wide = shape(16, 16, 1, 2);
  std::vector<unsigned char> px = pixels_of(wide, 1);
  EXPECT_EQ(QO_COMPRESSION_NOT_SUPPORTED, RasterCodec::encode(QO_RASTER_COMPRESSION_JPEG, wide, px.data(), 75, &out));
  EXPECT_EQ(QO_COMPRESSION_NOT_SUPPORTED, RasterCodec::encode(9, gray, px.data(), 75, &out));
  std::vector<unsigned char> coded;
  std::vector<unsigned char> g = pixels_of(gray, 2);
  struct Case {
    const char* what;
    int32_t kind;
  } kinds[] = {{"deflate", QO_RASTER_COMPRESSION_DEFLATE},
               {"jpeg", QO_RASTER_COMPRESSION_JPEG},
               {"jpeg2000", QO_RASTER_COMPRESSION_JPEG2000}};
  for (const Case& k : kinds) {
    ASSERT_EQ(0, RasterCodec::encode(k.kind, gray, g.data(), 80, &coded)) << k.what;
    // Cut short, or decoded as a tile of another size: never a tile.
    EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, RasterCodec::decode(k.kind, gray, coded.data(), coded.size() / 3, &out))
        << k.what;
    EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, RasterCodec::decode(k.kind, shape(8, 16, 1, 1), coded.data(), coded.size(), &out))
        << k.what;
  }
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, RasterCodec::decode(QO_RASTER_COMPRESSION_NONE, gray, g.data(), 10, &out));
}

TEST(RasterStatistics, MomentsHistogramAndStoredFormAgreeWithThePixels) {
  RasterTileShape s = shape(8, 4, 1, 1);
  std::vector<unsigned char> p(s.pixelBytes());
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>(i % 5 == 0 ? 0 : 10 + i % 3);
  QoStatistics st;
  st.setIgnoreValue(true, 0);
  st.setBins(2, 256);
  st.calculateStats(s, p.data(), 0);
  int64_t n = 0;
  double sum = 0, squares = 0;
  for (unsigned char v : p)
    if (v != 0) ++n, sum += v, squares += double(v) * v;
  EXPECT_EQ(n, st.getPixelCount());
  EXPECT_EQ(10, st.getMin());
  EXPECT_EQ(12, st.getMax());
  EXPECT_DOUBLE_EQ(sum / n, st.getMean());
  EXPECT_NEAR(std::sqrt(squares / n - (sum / n) * (sum / n)), st.getStdDev(), 1e-9);
  EXPECT_EQ(0, st.histogram()[0]);  // ignored values are not counted
  EXPECT_EQ(n, st.histogram()[10] + st.histogram()[11] + st.histogram()[12]);

  std::vector<unsigned char> stored = st.serialize();
  QoStatistics back;
  ASSERT_EQ(0, back.deserialize(stored.data(), stored.size()));
  EXPECT_EQ(st.getPixelCount(), back.getPixelCount());
  EXPECT_DOUBLE_EQ(st.getMean(), back.getMean());
  EXPECT_NEAR(st.getStdDev(), back.getStdDev(), 1e-9);
  EXPECT_EQ(st.histogram(), back.histogram());
  stored.pop_back();
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, back.deserialize(stored.data(), stored.size()));
}

}  // namespace
