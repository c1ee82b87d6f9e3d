#include "vyr/core/raster.h"
#include "vyr/core/raster_tile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/errors.h"

namespace {

constexpr int32_t levels(int32_t highest) { return highest << QO_RASTERBAND_MAX_LEVEL_SHIFT; }

struct Extent {
  int32_t min_col, min_row, max_col, max_row;
  bool operator==(const Extent& o) const {
    return min_col == o.min_col && min_row == o.min_row && max_col == o.max_col && max_row == o.max_row;
  }
};

TEST(RasterBand, BlockExtentsPerLevelCountPartlyFilledEdgeBlocks) {
  struct Case {
    const char* what;
    int32_t width, height, block_width, block_height, flags, level;
    Extent expected;
  };
  const Case cases[] = {
      {"exact fit", 256, 256, 128, 128, 0, 0, {0, 0, 1, 1}},
      {"one pixel over on each side", 257, 129, 128, 128, 0, 0, {0, 0, 2, 1}},
      {"one pixel band", 1, 1, 128, 128, 0, 0, {0, 0, 0, 0}},
      {"non-square blocks", 1000, 300, 100, 64, 0, 0, {0, 0, 9, 4}},
      {"level 1 rounds the halved side up", 257, 513, 128, 128, levels(3), 1, {0, 0, 1, 2}},
      {"level 2 of an odd side", 1025, 1025, 128, 128, levels(2), 2, {0, 0, 2, 2}},
      {"level 3 fits one block", 1000, 1000, 128, 128, levels(3), 3, {0, 0, 0, 0}},
      {"level 2 after a skipped level 1", 1024, 512, 128, 128, levels(2) | QO_RASTERBAND_SKIP_LEVEL_ONE, 2,
       {0, 0, 1, 0}},
      {"deep level ends at one pixel", 1000, 70000, 16, 16, levels(40), 40, {0, 0, 0, 0}},
      {"large band", 2000000000, 3, 7, 1, levels(1), 1, {0, 0, 142857142, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RasterBand band(c.width, c.height, c.block_width, c.block_height, c.flags);
    Extent got{-9, -9, -9, -9};
    ASSERT_EQ(QO_SUCCESS, band.getBlockExtentByLevel(c.level, &got.min_col, &got.min_row, &got.max_col,
                                                     &got.max_row));
    EXPECT_TRUE(got == c.expected) << got.max_col << "," << got.max_row;
    if (c.level == 0) {
      Extent base{-9, -9, -9, -9};
      ASSERT_EQ(QO_SUCCESS, band.getBlockExtent(&base.min_col, &base.min_row, &base.max_col, &base.max_row));
      EXPECT_TRUE(base == c.expected);
    }
  }
}

TEST(RasterBand, RefusesLevelsTheBandDoesNotStoreAndBadSizesLeavingOutputsAlone) {
  struct Case {
    const char* what;
    int32_t width, height, block_width, block_height, flags, level, code;
  };
  const Case cases[] = {
      {"level above the highest", 1024, 1024, 128, 128, levels(2), 3, QO_INVALID_PARAM_VALUE},
      {"pyramid level without pyramid", 1024, 1024, 128, 128, 0, 1, QO_INVALID_PARAM_VALUE},
      {"negative level", 1024, 1024, 128, 128, levels(2), -1, QO_INVALID_PARAM_VALUE},
      {"skipped level 1", 1024, 1024, 128, 128, levels(2) | QO_RASTERBAND_SKIP_LEVEL_ONE, 1,
       QO_INVALID_PARAM_VALUE},
      {"zero block width", 1024, 1024, 0, 128, 0, 0, QO_INVALID_PARAM_VALUE},
      {"negative block height", 1024, 1024, 128, -4, 0, 0, QO_INVALID_PARAM_VALUE},
      {"empty band", 0, 1024, 128, 128, 0, 0, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RasterBand band(c.width, c.height, c.block_width, c.block_height, c.flags);
    Extent got{-9, -9, -9, -9};
    EXPECT_EQ(c.code, band.getBlockExtentByLevel(c.level, &got.min_col, &got.min_row, &got.max_col,
                                                 &got.max_row));
    EXPECT_TRUE(got == (Extent{-9, -9, -9, -9}));
  }
  RasterBand band(10, 10, 4, 4);
  int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(QO_INVALID_POINTER, band.getBlockExtent(&a, &b, &c, nullptr));
  EXPECT_EQ(QO_INVALID_POINTER, band.getBlockExtentByLevel(0, nullptr, &a, &b, &c));
}

TEST(RasterBand, ReadsSizesAndLevelsFromABandRecord) {
  QO_RASTERBAND record{};
  record.band_width = 300;
  record.band_height = 200;
  record.block_width = 64;
  record.block_height = 64;
  // Bits above the level field are other flags, not levels.
  record.band_flags = 0x3000000 | levels(2) | QO_RASTERBAND_HAS_COLORMAP;
  RasterBand band(record);
  EXPECT_EQ(2, band.getMaxLevel());
  Extent got{-9, -9, -9, -9};
  ASSERT_EQ(QO_SUCCESS, band.getBlockExtent(&got.min_col, &got.min_row, &got.max_col, &got.max_row));
  EXPECT_TRUE(got == (Extent{0, 0, 4, 3}));
  ASSERT_EQ(QO_SUCCESS, band.getBlockExtentByLevel(2, &got.min_col, &got.min_row, &got.max_col, &got.max_row));
  EXPECT_TRUE(got == (Extent{0, 0, 1, 0}));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE,
            band.getBlockExtentByLevel(3, &got.min_col, &got.min_row, &got.max_col, &got.max_row));
}

TEST(RasterConstraint, HandleFreeReleasesTheRecordAndItsBands) {
  // The leak checker of the instrumented build fails this test if anything stays.
  auto* constraint = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  ASSERT_NE(nullptr, constraint);
  constraint->band_count = 3;
  constraint->bands = static_cast<int32_t*>(std::malloc(3 * sizeof(int32_t)));
  ASSERT_NE(nullptr, constraint->bands);
  clntRasterConstraint::handleFree(constraint);

  auto* all_bands = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  ASSERT_NE(nullptr, all_bands);
  clntRasterConstraint::handleFree(all_bands);
  clntRasterConstraint::handleFree(nullptr);
}

std::string content(const SerializedObject& o) {
  return o.getObject() ? std::string(reinterpret_cast<const char*>(o.getObject()), size_t(o.getObjectLength()))
                       : std::string();
}

TEST(SerializedObject, SetObjectKeepsItsOwnCopy) {
  SerializedObject object;
  EXPECT_EQ(nullptr, object.getObject());
  EXPECT_EQ(0, object.getObjectLength());

  std::vector<unsigned char> source = {1, 0, 2, 0, 255};  // embedded zeros are data
  ASSERT_EQ(QO_SUCCESS, object.setObject(source.data(), int32_t(source.size())));
  source[0] = 9;
  source.clear();
  source.shrink_to_fit();
  ASSERT_EQ(5, object.getObjectLength());
  EXPECT_EQ(std::string("\x01\x00\x02\x00\xff", 5), content(object));

  // Its own content, shortened, is a valid source.
  ASSERT_EQ(QO_SUCCESS, object.setObject(object.getObject() + 1, 3));
  EXPECT_EQ(std::string("\x00\x02\x00", 3), content(object));

  ASSERT_EQ(QO_SUCCESS, object.setObject(nullptr, 0));
  EXPECT_EQ(nullptr, object.getObject());
  EXPECT_EQ(0, object.getObjectLength());
}

TEST(SerializedObject, RefusedContentLeavesTheOldOne) {
  SerializedObject object;
  ASSERT_EQ(QO_SUCCESS, object.setObject("abc", 3));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, object.setObject("xyz", -1));
  EXPECT_EQ(QO_INVALID_POINTER, object.setObject(nullptr, 4));
  EXPECT_EQ("abc", content(object));
}

TEST(QoPixelBlock, AllocatesAZeroFilledObjectToFill) {
  QoPixelBlock block;
  EXPECT_EQ(nullptr, block.getSerializedObject());
  ASSERT_EQ(QO_SUCCESS, block.allocSerializedObject(6));
  SerializedObject* object = block.getSerializedObject();
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(std::string(6, '\0'), content(*object));
  ASSERT_EQ(QO_SUCCESS, object->setObject("pixels", 6));
  EXPECT_EQ("pixels", content(*block.getSerializedObject()));

  // A new allocation replaces the object; a refused one keeps it.
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, block.allocSerializedObject(-4));
  EXPECT_EQ("pixels", content(*block.getSerializedObject()));
  ASSERT_EQ(QO_SUCCESS, block.allocSerializedObject(0));
  ASSERT_NE(nullptr, block.getSerializedObject());
  EXPECT_EQ(0, block.getSerializedObject()->getObjectLength());
}

TEST(QoPixelBlock, CopyIsIndependentOfItsSource) {
  QoPixelBlock source;
  ASSERT_EQ(QO_SUCCESS, source.allocSerializedObject(4));
  ASSERT_EQ(QO_SUCCESS, source.getSerializedObject()->setObject("tile", 4));

  QoPixelBlock target;
  ASSERT_EQ(QO_SUCCESS, target.allocSerializedObject(2));
  ASSERT_EQ(QO_SUCCESS, target.copy(source));
  ASSERT_NE(source.getSerializedObject(), target.getSerializedObject());
  EXPECT_EQ("tile", content(*target.getSerializedObject()));
  ASSERT_EQ(QO_SUCCESS, source.getSerializedObject()->setObject("gone", 4));
  EXPECT_EQ("tile", content(*target.getSerializedObject()));

  ASSERT_EQ(QO_SUCCESS, target.copy(target));
  EXPECT_EQ("tile", content(*target.getSerializedObject()));

  // Copying a block without an object drops the target's.
  QoPixelBlock empty;
  ASSERT_EQ(QO_SUCCESS, target.copy(empty));
  EXPECT_EQ(nullptr, target.getSerializedObject());
}

// The stored form of a colour map, byte for byte: what a stored colour map of another
// build must still read as.
TEST(RasterColormap, StoredFormGoldenAndRoundTrip) {
  struct Case {
    const char* what;
    int32_t kind, type;
    std::vector<RasterColormap::Entry> entries;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"red, green and blue of 8 bits", 1, 0, {{1, 2, 3, 0}, {255, 0, 128, 0}},
       {22, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 255, 0, 128}},
      {"with alpha, 16 bits", 2, 1, {{0x1234, 2, 0xffff, 7}},
       {24, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x34, 0x12, 2, 0, 0xff, 0xff, 7, 0}},
      {"no entries", 1, 1, {}, {16, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RasterColormap m;
    ASSERT_EQ(QO_SUCCESS, m.setEntries(c.kind, c.type, c.entries));
    EXPECT_EQ(c.bytes, m.serialize());
    RasterColormap back;
    ASSERT_EQ(QO_SUCCESS, back.deserialize(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(c.kind, back.getKind());
    EXPECT_EQ(c.type, back.getEntryType());
    ASSERT_EQ(int32_t(c.entries.size()), back.getEntryCount());
    for (int32_t i = 0; i < back.getEntryCount(); ++i) {
      const RasterColormap::Entry& e = back.getEntry(i);
      EXPECT_EQ(c.entries[size_t(i)].red, e.red);
      EXPECT_EQ(c.entries[size_t(i)].green, e.green);
      EXPECT_EQ(c.entries[size_t(i)].blue, e.blue);
      EXPECT_EQ(c.kind == 2 ? c.entries[size_t(i)].alpha : 0, e.alpha);
    }
  }
}

// Bytes of another form are refused and leave the colour map as it was; a count that
// would reach past the bytes is not read.
TEST(RasterColormap, RefusesBytesOfAnotherForm) {
  const std::vector<unsigned char> good = {19, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 8, 7};
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"too short for the header", {12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"length prefix differs", {20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 8, 7}},
      {"unknown kind", {19, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 8, 7}},
      {"unknown entry type", {19, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 9, 8, 7}},
      {"count past the bytes", {19, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 9, 8, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RasterColormap m;
    ASSERT_EQ(QO_SUCCESS, m.deserialize(good.data(), good.size()));
    EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, m.deserialize(c.bytes.data(), c.bytes.size()));
    ASSERT_EQ(1, m.getEntryCount());
    EXPECT_EQ(9, m.getEntry(0).red);
  }
  RasterColormap m;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, m.setEntries(3, 0, {}));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, m.setEntries(1, 2, {}));
}

}  // namespace

TEST(QoRasterBand, OwnsItsObjectsAndHandsThemOnWhenMoved) {
  std::vector<QoRasterBand> bands;
  {
    QoRasterBand band;
    band.record.rasterband_id = 3;
    band.record.statistics = new QoStatistics();
    band.record.colormap = new RasterColormap();
    band.record.transform = new RasterXform();
    for (SerializedObject*& o : band.record.objects) o = new SerializedObject();
    ASSERT_EQ(QO_SUCCESS, band.record.objects[4]->setObject("q", 1));
    bands.push_back(std::move(band));
    // The moved-from band holds nothing (its release would be a double free otherwise).
    EXPECT_EQ(nullptr, band.record.statistics);
    EXPECT_EQ(nullptr, band.record.objects[4]);
  }
  bands.emplace_back();  // growing the list moves the first band again
  ASSERT_NE(nullptr, bands[0].record.objects[4]);
  EXPECT_EQ("q", content(*bands[0].record.objects[4]));
  QoRasterBand other;
  other.record.colormap = new RasterColormap();
  other = std::move(bands[0]);  // its own colormap goes first (the leak check sees it)
  EXPECT_EQ(3, other.record.rasterband_id);
  QoRasterBand::freeObjects(&other.record);
  EXPECT_EQ(nullptr, other.record.transform);
}

TEST(Serialize, CopiesAreIndependentAndTheHeaderGivesTheLength) {
  QoStatistics first;
  ASSERT_EQ(QO_SUCCESS, first.getSerializedObject()->setObject("\x06\0\0\0ab", 6));
  first.setSerialized(true);
  QoStatistics copy(first);
  ASSERT_EQ(QO_SUCCESS, first.getSerializedObject()->setObject("gone", 4));
  EXPECT_TRUE(copy.isSerialized());
  const SerializedObject* o = copy.getSerializedObject();
  EXPECT_EQ(6, Serialize::getSerializedLength(o->getObject(), o->getObjectLength()));
  EXPECT_EQ(0, Serialize::getSerializedLength(o->getObject(), 3)) << "too short for a header";
  EXPECT_EQ(0, Serialize::getSerializedLength(nullptr, 8));
}
