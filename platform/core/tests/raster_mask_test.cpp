// Tiles that carry a mask: the layout of the mask bits, the codecs that carry it, the
// merge of a client's tile into a stored one, the pyramid step over a masked child and
// the statistics of a masked tile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/core/raster_pyramid.h"
#include "vyr/core/raster_tile.h"
#include "vyr/errors.h"

namespace {

// 3 x 3 pixels of one 16-bit sample: a pixel stride of 2 and a mask of 9 bits (two bytes).
RasterTileShape small_shape() {
  RasterTileShape s;
  s.width = s.height = 3, s.channels = 1, s.bytes_per_sample = 2, s.depth = 16;
  return s;
}

// A tile written as one character per pixel, row-major: a digit d is the value d * 257
// (both bytes used), '.' a pixel without data. masked: the pixels and their mask, else the
// pixels alone ('.' then 0). "" is no tile.
std::vector<unsigned char> tile_of(const std::string& text, bool masked) {
  const RasterTileShape s = small_shape();
  if (text.empty()) return {};
  std::vector<unsigned char> t(masked ? s.maskedBytes() : s.pixelBytes(), 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.') continue;
    const unsigned v = unsigned(text[i] - '0') * 257;
    t[i * 2] = static_cast<unsigned char>(v & 0xff), t[i * 2 + 1] = static_cast<unsigned char>(v >> 8);
    if (masked) t[s.pixelBytes() + i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
  }
  return t;
}

// The tile back as text, "+mask" behind it when it carries a mask; a pixel without data
// whose bytes are not 0 shows as '?'.
std::string text_of(const std::vector<unsigned char>& t) {
  const RasterTileShape s = small_shape();
  if (t.empty()) return "";
  if (t.size() != s.pixelBytes() && t.size() != s.maskedBytes()) return "length " + std::to_string(t.size());
  const bool masked = t.size() == s.maskedBytes();
  std::string out;
  for (size_t i = 0; i < s.pixelCount(); ++i) {
    const unsigned v = unsigned(t[i * 2]) | unsigned(t[i * 2 + 1]) << 8;
    const bool data = !masked || (t[s.pixelBytes() + i / 8] & (0x80 >> (i % 8)));
    out += !data ? (v ? '?' : '.') : v % 257 == 0 && v / 257 < 10 ? char('0' + v / 257) : '#';
  }
  return masked ? out + "+mask" : out;
}

TEST(RasterMask, BitsArePixelsRowMajorFromTheHighBitAndTheTailStaysClear) {
  const RasterTileShape s = small_shape();
  EXPECT_EQ(size_t(18), s.pixelBytes());
  EXPECT_EQ(size_t(2), s.maskBytes());
  EXPECT_EQ(size_t(20), s.maskedBytes());
  // Pixels 0, 2 and 8 carry data.
  const std::vector<unsigned char> t = tile_of("4.4.....4", true);
  EXPECT_EQ(0xa0, t[18]);
  EXPECT_EQ(0x80, t[19]);

  RasterBitmap bits;
  bits.reset(9, true);
  EXPECT_EQ((std::vector<unsigned char>{0xff, 0x80}), bits.bytes());
  EXPECT_EQ(size_t(9), bits.count());
  bits.reset(9, false);
  EXPECT_EQ(size_t(0), bits.count());
  bits.set(8);
  bits.set(1);
  EXPECT_EQ((std::vector<unsigned char>{0x40, 0x80}), bits.bytes());
  EXPECT_TRUE(bits.get(8));
  EXPECT_FALSE(bits.get(7));
  bits.assign(t.data() + 18, 9);
  EXPECT_EQ(size_t(3), bits.count());
  EXPECT_TRUE(bits.get(2));
}

TEST(RasterMask, NoneAndDeflateCarryTheMaskAndTheImageCodecsRefuseIt) {
  const RasterTileShape s = small_shape();
  const std::vector<unsigned char> masked = tile_of("12.45..89", true), full = tile_of("123456789", false);
  for (int32_t kind : {QO_RASTER_COMPRESSION_NONE, QO_RASTER_COMPRESSION_DEFLATE}) {
    SCOPED_TRACE(kind);
    std::vector<unsigned char> coded, back;
    ASSERT_EQ(0, RasterCodec::encodeMasked(kind, s, masked.data(), 0, &coded));
    ASSERT_EQ(0, RasterCodec::decodeTile(kind, s, coded.data(), coded.size(), &back));
    EXPECT_EQ("12.45..89+mask", text_of(back));
    // The strict decode takes pixels alone: a masked tile is no tile to it.
    EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, RasterCodec::decode(kind, s, coded.data(), coded.size(), &back));
    ASSERT_EQ(0, RasterCodec::encode(kind, s, full.data(), 0, &coded));
    ASSERT_EQ(0, RasterCodec::decodeTile(kind, s, coded.data(), coded.size(), &back));
    EXPECT_EQ("123456789", text_of(back));
  }
  // A byte more or less than either form.
  std::vector<unsigned char> odd(s.maskedBytes() + 1, 1), coded, back;
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, RasterCodec::decodeTile(QO_RASTER_COMPRESSION_NONE, s, odd.data(), odd.size(), &back));
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH,
            RasterCodec::decodeTile(QO_RASTER_COMPRESSION_NONE, s, odd.data(), s.pixelBytes() - 1, &back));
  RasterTileShape longer = s;
  longer.width = 4;  // 24 + 2 bytes: more than the 3 x 3 tile's masked form
  std::vector<unsigned char> wide(longer.maskedBytes(), 3);
  ASSERT_EQ(0, RasterCodec::encodeMasked(QO_RASTER_COMPRESSION_DEFLATE, longer, wide.data(), 0, &coded));
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH,
            RasterCodec::decodeTile(QO_RASTER_COMPRESSION_DEFLATE, s, coded.data(), coded.size(), &back));

  RasterTileShape eight = s;
  eight.bytes_per_sample = 1, eight.depth = 8;
  std::vector<unsigned char> px(eight.maskedBytes(), 100);
  for (int32_t kind : {QO_RASTER_COMPRESSION_JPEG, QO_RASTER_COMPRESSION_JPEG2000})
    EXPECT_EQ(QO_COMPRESSION_NOT_SUPPORTED, RasterCodec::encodeMasked(kind, eight, px.data(), 90, &coded)) << kind;
}

TEST(RasterMask, AClientTileMergesIntoTheStoredPixelsUnderItsMask) {
  struct Case {
    const char* what;
    const char* tile;
    bool tile_masked;
    const char* stored;  // "" none stored
    bool stored_masked;
    const char* merged;
  } cases[] = {
      {"full tile over a stored one", "123456789", false, "999999999", false, "123456789"},
      {"full tile over nothing", "123456789", false, "", false, "123456789"},
      {"full tile over a stored masked one", "123456789", false, "9.9.9.9.9", true, "123456789"},
      {"masked tile over a stored one", "1.1.1.1.1", true, "222222222", false, "121212121"},
      {"masked tile with every bit set", "123456789", true, "222222222", false, "123456789"},
      {"masked tile over a stored masked one", "11.......", true, "..2.2...2", true, "112.2...2+mask"},
      {"the two masks cover every pixel", "1.1.1.1.1", true, ".2.2.2.2.", true, "121212121"},
      {"masked tile over nothing", ".3.3.....", true, "", false, ".3.3.....+mask"},
      {"an empty mask over a stored one", ".........", true, "5.5.5.5.5", true, "5.5.5.5.5+mask"},
      {"an empty mask over nothing yields no data", ".........", true, "", false, ""},
      {"an empty tile over a stored one", "", false, "5.5.5.5.5", true, "5.5.5.5.5+mask"},
      {"an empty tile over nothing", "", false, "", false, ""},
  };
  const RasterTileShape s = small_shape();
  const RasterTile tile(s);
  RasterBitmap bits;
  for (const Case& k : cases) {
    const std::vector<unsigned char> given = tile_of(k.tile, k.tile_masked);
    std::vector<unsigned char> stored = tile_of(k.stored, k.stored_masked);
    ASSERT_EQ(0, tile.merge(given.data(), given.size(), &stored, &bits)) << k.what;
    EXPECT_EQ(k.merged, text_of(stored)) << k.what;
  }
  // Lengths of neither form leave the stored tile as it was.
  std::vector<unsigned char> stored = tile_of("5.5.5.5.5", true);
  const std::vector<unsigned char> given = tile_of("123456789", false);
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, tile.merge(given.data(), given.size() - 1, &stored, &bits));
  EXPECT_EQ("5.5.5.5.5+mask", text_of(stored));
  std::vector<unsigned char> odd(s.pixelBytes() + 5, 1);
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, tile.merge(given.data(), given.size(), &odd, &bits));
  EXPECT_EQ(s.pixelBytes() + 5, odd.size());
}

// The pyramid step over a child that carries a mask averages only its pixels with data.
TEST(RasterMask, APyramidStepCountsOnlyTheChildPixelsWithData) {
  RasterTileShape s;
  s.width = s.height = 2, s.channels = 1, s.bytes_per_sample = 1, s.depth = 8;
  const RasterTile tile(s, 1);
  // Upper-left child: 10 and 30 carry data, the two others (200) do not.
  RasterTileData masked;
  masked.pixels = {10, 200, 200, 30, 0x90};
  RasterTileData full;
  full.pixels = {10, 200, 200, 30};
  const RasterTileData* with_mask[4] = {&masked, nullptr, nullptr, nullptr};
  const RasterTileData* without[4] = {&full, nullptr, nullptr, nullptr};
  RasterTileData out;
  tile.interpolate(with_mask, &out);
  EXPECT_EQ((std::vector<unsigned char>{20, 0, 0, 0}), out.pixels);
  tile.interpolate(without, &out);
  EXPECT_EQ((std::vector<unsigned char>{110, 0, 0, 0}), out.pixels);
  // No pixel with data: the built pixel is 0.
  masked.pixels.back() = 0;
  tile.interpolate(with_mask, &out);
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), out.pixels);
}

// Band statistics of a masked tile count only its pixels with data.
TEST(RasterMask, StatisticsCountOnlyThePixelsWithData) {
  const RasterTileShape s = small_shape();
  // 0xffff lies under the clear bits: it must reach neither the extremes nor the histogram.
  std::vector<unsigned char> t = tile_of("12.45..89", true);
  for (size_t i : {2, 5, 6}) t[i * 2] = t[i * 2 + 1] = 0xff;
  QoStatistics masked, all;
  masked.setBins(2, 65536);
  all.setBins(2, 65536);
  masked.calculateStats(s, t.data(), 0, t.data() + s.pixelBytes());
  all.calculateStats(s, t.data(), 0);
  EXPECT_EQ(6, masked.getPixelCount());
  EXPECT_EQ(257, masked.getMin());
  EXPECT_EQ(9 * 257, masked.getMax());
  EXPECT_DOUBLE_EQ((1 + 2 + 4 + 5 + 8 + 9) * 257 / 6.0, masked.getMean());
  EXPECT_EQ(9, all.getPixelCount());
  EXPECT_EQ(0xffff, all.getMax());
  masked.clearHistogram();
  masked.getHistogram(s, t.data(), 0, t.data() + s.pixelBytes());
  EXPECT_EQ(0, masked.histogram()[0xffff]);
  EXPECT_EQ(1, masked.histogram()[4 * 257]);
}

}  // namespace
