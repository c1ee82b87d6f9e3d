// The codec library is opened by the first JPEG or JPEG 2000 tile, not when a program
// starts: libjpeg and OpenJPEG are not loaded before it.
#include "vyr/core/raster_codec_library.h"
#include "vyr/core/raster_tile.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyr/errors.h"

namespace {

bool codec_test_loaded(const char* part) {
  struct Search {
    const char* part;
    bool found;
  } s{part, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* x = static_cast<Search*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, x->part)) x->found = true;
        return 0;
      },
      &s);
  return s.found;
}

// What a new start of the program sees: 0 when a DEFLATE tile leaves the libraries
// unloaded, the first JPEG tile loads them, and that tile codes both ways through them.
int first_tile_opens_the_library() {
  auto loaded = [] {
    return codec_test_loaded(VYR_RASTER_CODEC_LIBRARY) || codec_test_loaded("libjpeg") ||
           codec_test_loaded("libopenjp2");
  };
  if (loaded()) return 1;
  RasterTileShape s;
  s.width = s.height = 16;
  const std::vector<unsigned char> px(s.pixelBytes(), 100);
  std::vector<unsigned char> coded;
  std::vector<unsigned char> back;
  if (RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, s, px.data(), 0, &coded) != 0 || loaded()) return 2;
  if (RasterCodec::encode(QO_RASTER_COMPRESSION_JPEG, s, px.data(), 90, &coded) != 0 ||
      RasterCodec::decode(QO_RASTER_COMPRESSION_JPEG, s, coded.data(), coded.size(), &back) != 0 ||
      back.size() != px.size())
    return 3;
  const bool all = codec_test_loaded(VYR_RASTER_CODEC_LIBRARY) && codec_test_loaded("libjpeg") &&
                   codec_test_loaded("libopenjp2");
  return all ? 0 : 4;
}

}  // namespace

// Checked in a new start of this program (no earlier case has coded a tile there).
TEST(RasterCodecLibrary, OpenedByTheFirstTileThatNeedsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_tile_opens_the_library()), ::testing::ExitedWithCode(0), "");
}
