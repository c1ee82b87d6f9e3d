// Pyramids over a tile store kept in memory: a full build writes each tile of every level
// once, each the shrunk image of its children; a partial rebuild writes only the tiles
// whose area meets the changed region and takes stored tiles elsewhere; a band that
// skips level 1 builds level 2 through it without keeping it.
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <vyr/core/raster_tile.h>
#include <vyr/errors.h>

#include "raster/raster_pyramid.h"

namespace {

constexpr int32_t kBlock = 4;

QO_RASTERBAND band_of(int32_t tiles_per_side, int32_t levels, bool skip_level_one = false) {
  QO_RASTERBAND b{};
  b.band_width = b.band_height = tiles_per_side * kBlock;
  b.block_width = b.block_height = kBlock;
  b.band_types = 64 << 16;  // 8-bit
  b.band_flags = levels << QO_RASTERBAND_MAX_LEVEL_SHIFT | 1 | (skip_level_one ? QO_RASTERBAND_SKIP_LEVEL_ONE : 0);
  return b;
}

RasterTileData constant(unsigned char v) {
  RasterTileData t;
  t.pixels.assign(kBlock * kBlock, v);
  return t;
}

using Key = std::tuple<int32_t, int32_t, int32_t>;  // level, row, column

struct MemoryStore : PyramidTileStore {
  std::map<Key, RasterTileData> tiles;
  std::vector<Key> written;
  int32_t fail_read = 0;

  int32_t readPyramidChildren(const IntEnvelope& w, int32_t level, RasterTileData children[4]) override {
    if (fail_read) return fail_read;
    for (int32_t r = w.ymin; r <= w.ymax; ++r)
      for (int32_t c = w.xmin; c <= w.xmax; ++c) {
        auto it = tiles.find({level, r, c});
        children[(r - w.ymin) * 2 + (c - w.xmin)] = it == tiles.end() ? RasterTileData{} : it->second;
      }
    return 0;
  }
  int32_t readTile(int32_t row, int32_t column, int32_t level, RasterTileData* tile) override {
    auto it = tiles.find({level, row, column});
    *tile = it == tiles.end() ? RasterTileData{} : it->second;
    return 0;
  }
  int32_t probeTiles(const IntEnvelope& w, int32_t level) override {
    for (const auto& [key, tile] : tiles)
      if (std::get<0>(key) == level && std::get<1>(key) >= w.ymin && std::get<1>(key) <= w.ymax &&
          std::get<2>(key) >= w.xmin && std::get<2>(key) <= w.xmax)
        return 0;
    return QO_NO_MORE_ROWS;
  }
  int32_t writePyramidTile(const RasterTileData& tile, int32_t row, int32_t column, int32_t level) override {
    tiles[{level, row, column}] = tile;
    written.push_back({level, row, column});
    return 0;
  }
  std::set<Key> writtenSet() const { return std::set<Key>(written.begin(), written.end()); }
  // The quadrant means of a stored tile: upper left, upper right, lower left, lower right.
  std::vector<int> quadrants(int32_t level, int32_t row, int32_t col) const {
    const RasterTileData& t = tiles.at({level, row, col});
    std::vector<int> q;
    for (int32_t r : {0, kBlock / 2})
      for (int32_t c : {0, kBlock / 2}) q.push_back(t.pixels[size_t(r * kBlock + c)]);
    return q;
  }
};

// Level 0 of an n x n band: tile (r, c) holds the value 10 r + c everywhere.
void fill_level0(MemoryStore& s, int32_t n) {
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) s.tiles[{0, r, c}] = constant(static_cast<unsigned char>(10 * r + c));
}

TEST(RasterPyramid, FullBuildWritesEveryTileOnceFromItsChildren) {
  MemoryStore s;
  fill_level0(s, 8);
  ImagePyramid p(band_of(8, 3), &s);
  ASSERT_EQ(0, p.build(0));
  EXPECT_EQ(size_t(16 + 4 + 1), s.written.size());
  EXPECT_EQ(s.written.size(), s.writtenSet().size()) << "no tile written twice";
  // Level 1 tile (1, 2) shrinks level-0 tiles (2..3, 4..5): one quadrant each.
  EXPECT_EQ((std::vector<int>{24, 25, 34, 35}), s.quadrants(1, 1, 2));
  // Level 3: the means of the four level-2 tiles' areas.
  const std::vector<int> top = s.quadrants(3, 0, 0);
  EXPECT_EQ(4, int(top.size()));
  EXPECT_LT(top[0], top[1]);
  EXPECT_LT(top[1], top[2]);
}

TEST(RasterPyramid, PartialRebuildWritesOnlyTilesMeetingTheChangedRegion) {
  struct Case {
    const char* what;
    IntEnvelope changed;  // level-0 tiles
    int32_t top;
    std::set<Key> expected;
  } cases[] = {
      {"one corner tile", {0, 0, 0, 0}, 3, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
      {"a tile in the middle", {5, 2, 5, 2}, 3, {{1, 1, 2}, {2, 0, 1}, {3, 0, 0}}},
      {"up to level 1 only", {0, 0, 1, 1}, 1, {{1, 0, 0}}},
      {"a top above the highest level stops there", {7, 7, 7, 7}, 9, {{1, 3, 3}, {2, 1, 1}, {3, 0, 0}}},
  };
  for (const Case& k : cases) {
    MemoryStore s;
    fill_level0(s, 8);
    ImagePyramid full(band_of(8, 3), &s);
    ASSERT_EQ(0, full.build(0));
    const auto before = s.tiles;
    // The update changed the level-0 tiles of the region.
    for (int32_t r = k.changed.ymin; r <= k.changed.ymax; ++r)
      for (int32_t c = k.changed.xmin; c <= k.changed.xmax; ++c) s.tiles[{0, r, c}] = constant(200);
    s.written.clear();
    PartialImagePyramid partial(band_of(8, 3), &s, k.changed);
    ASSERT_EQ(0, partial.build(k.top)) << k.what;
    EXPECT_EQ(k.expected, s.writtenSet()) << k.what;
    EXPECT_EQ(s.written.size(), s.writtenSet().size()) << k.what;
    // The rebuilt tiles are what a full build of the changed band gives.
    MemoryStore fresh;
    fresh.tiles = s.tiles;
    for (auto it = fresh.tiles.begin(); it != fresh.tiles.end();)
      it = std::get<0>(it->first) > 0 ? fresh.tiles.erase(it) : std::next(it);
    ImagePyramid again(band_of(8, 3), &fresh);
    ASSERT_EQ(0, again.build(0));
    for (const Key& key : k.expected) EXPECT_EQ(fresh.tiles[key].pixels, s.tiles[key].pixels) << k.what;
    for (const auto& [key, tile] : before) {
      if (std::get<0>(key) > 0 && !k.expected.count(key)) {
        EXPECT_EQ(tile.pixels, s.tiles[key].pixels) << k.what;
      }
    }
  }
}

TEST(RasterPyramid, SkippedLevelOneIsBuiltThroughButNotKept) {
  MemoryStore s;
  fill_level0(s, 8);
  ImagePyramid p(band_of(8, 3, true), &s);
  ASSERT_EQ(0, p.build(0));
  for (const Key& k : s.written) EXPECT_NE(1, std::get<0>(k));
  EXPECT_EQ(size_t(4 + 1), s.written.size());
  // Level-2 tile (0, 1) covers level-0 tiles (0..3, 4..7): its quadrants start with the
  // level-0 tiles (0, 4), (0, 6), (2, 4) and (2, 6).
  EXPECT_EQ((std::vector<int>{4, 6, 24, 26}), s.quadrants(2, 0, 1));
}

TEST(RasterPyramid, EmptyChildrenWriteNothingAndAReadFailureStopsTheBuild) {
  MemoryStore s;
  // Only the left half of the band holds tiles: the right half of each level stays unwritten.
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 2; ++c) s.tiles[{0, r, c}] = constant(50);
  ImagePyramid p(band_of(4, 2), &s);
  ASSERT_EQ(0, p.build(0));
  EXPECT_EQ((std::set<Key>{{1, 0, 0}, {1, 1, 0}, {2, 0, 0}}), s.writtenSet());
  MemoryStore broken;
  fill_level0(broken, 4);
  broken.fail_read = QO_TILE_LENGTH_MISMATCH;
  ImagePyramid q(band_of(4, 2), &broken);
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, q.build(0));
  EXPECT_TRUE(broken.written.empty());
}

}  // namespace
