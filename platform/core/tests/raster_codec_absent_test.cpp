// The core's tile code built against a codec library that is not installed: JPEG and
// JPEG 2000 tiles answer that the compression is not supported here, never a stand-in's
// bytes, and the codecs of the core itself work as before.
#include "vyr/core/raster_tile.h"

#include <gtest/gtest.h>

#include <vector>

#include "vyr/errors.h"

TEST(RasterCodecWithoutLibrary, JpegKindsAnswerNotSupportedOthersWork) {
  RasterTileShape s;
  s.width = s.height = 16;
  const std::vector<unsigned char> px(s.pixelBytes(), 7);
  for (int32_t kind : {QO_RASTER_COMPRESSION_JPEG, QO_RASTER_COMPRESSION_JPEG2000}) {
    SCOPED_TRACE(kind);
    std::vector<unsigned char> coded, back;
    EXPECT_EQ(RasterCodec::encode(kind, s, px.data(), 90, &coded), QO_COMPRESSION_NOT_SUPPORTED);
    EXPECT_TRUE(coded.empty());
    const std::vector<unsigned char> some(64, 1);
    EXPECT_EQ(RasterCodec::decode(kind, s, some.data(), some.size(), &back), QO_COMPRESSION_NOT_SUPPORTED);
    EXPECT_TRUE(back.empty());
  }
  for (int32_t kind : {QO_RASTER_COMPRESSION_NONE, QO_RASTER_COMPRESSION_DEFLATE}) {
    SCOPED_TRACE(kind);
    std::vector<unsigned char> coded, back;
    ASSERT_EQ(RasterCodec::encode(kind, s, px.data(), 0, &coded), 0);
    ASSERT_EQ(RasterCodec::decode(kind, s, coded.data(), coded.size(), &back), 0);
    EXPECT_EQ(back, px);
  }
}
