// The raster threads run under ThreadSanitizer: a report ends the program with a failure
// (halt_on_error). The statistics pass's results must not depend on the number of
// workers, a reader failure must stop and join every worker, and a tile that does not
// decode must end the pass with its code. The insert's hand-over to its tile writer
// keeps one buffer in flight and stops taking buffers once the writer failed. The
// pyramid's encoder threads hand every tile, encoded, to the writer once, and stop at
// an encoder's or the writer's first failure. The decoder threads start, wait and end
// with nothing queued, decode every queued tile once, and stop at an undecodable one.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "raster/band_statistics_pass.h"
#include "raster/tile_decoder_pool.h"
#include "raster/tile_encoder_pool.h"
#include "raster/tile_hand_over.h"
#include "vyr/errors.h"

namespace {

RasterTileShape gray16() {
  RasterTileShape s;
  s.width = 16, s.height = 16, s.channels = 1, s.bytes_per_sample = 1, s.depth = 8;
  return s;
}

// `count` DEFLATE tiles, tile t holding values t .. t + 255 (mod 256) in turn.
std::vector<std::vector<unsigned char>> tiles(int count) {
  std::vector<std::vector<unsigned char>> out;
  RasterTileShape s = gray16();
  for (int t = 0; t < count; ++t) {
    std::vector<unsigned char> px(s.pixelBytes()), coded;
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>((t + i * 7) % 256);
    EXPECT_EQ(0, RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, s, px.data(), 0, &coded));
    out.push_back(coded);
  }
  return out;
}

// Runs one pass over `source`; fail_at >= 0 makes the reader fail at that tile.
int32_t run(const std::vector<std::vector<unsigned char>>& source, int32_t workers, int fail_at,
            std::vector<QoStatistics>* stats) {
  stats->assign(1, QoStatistics());
  (*stats)[0].setBins(2, 256);
  size_t next = 0;
  auto reader = [&](std::vector<unsigned char>* tile) -> int32_t {
    if (fail_at >= 0 && next == size_t(fail_at)) return QO_NET_FAILURE;
    if (next == source.size()) return QO_NO_MORE_ROWS;
    *tile = source[next++];
    return 0;
  };
  return band_statistics_pass(gray16(), QO_RASTER_COMPRESSION_DEFLATE, BandStatisticsPass::moments, workers, 8,
                              reader, stats);
}

TEST(RasterThreads, StatisticsAreTheSameForOneAndManyWorkers) {
  const auto source = tiles(120);
  std::vector<QoStatistics> one, many;
  ASSERT_EQ(0, run(source, 1, -1, &one));
  for (int32_t workers : {2, 4, 7}) {
    ASSERT_EQ(0, run(source, workers, -1, &many)) << workers;
    EXPECT_EQ(one[0].getPixelCount(), many[0].getPixelCount()) << workers;
    EXPECT_EQ(120 * 256, many[0].getPixelCount());
    EXPECT_DOUBLE_EQ(one[0].getMean(), many[0].getMean()) << workers;
    EXPECT_EQ(one[0].getMin(), many[0].getMin());
    EXPECT_EQ(one[0].getMax(), many[0].getMax());
    EXPECT_EQ(one[0].histogram(), many[0].histogram()) << workers;
  }
}

TEST(RasterThreads, AFailingReaderOrAnUndecodableTileEndsThePassWithItsCode) {
  auto source = tiles(40);
  std::vector<QoStatistics> stats;
  EXPECT_EQ(QO_NET_FAILURE, run(source, 4, 17, &stats));
  source[25].resize(5);  // no DEFLATE stream of a whole tile
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, run(source, 4, -1, &stats));
}

TEST(RasterThreads, TheTileWriterTakesEveryBufferInOrderAndStopsAtItsFirstFailure) {
  struct Case {
    const char* what;
    int fail_at;  // the buffer whose write fails, -1 none
  } cases[] = {{"every buffer written", -1}, {"the writer fails at buffer 40", 40}};
  for (const Case& k : cases) {
    std::vector<int> written;  // the writer's alone until finish() joined it
    TileHandOver<std::vector<int>> hand([&](std::vector<int>& buffer) -> int32_t {
      if (!buffer.empty() && buffer.front() == k.fail_at) return QO_DB_IO_ERROR;
      written.insert(written.end(), buffer.begin(), buffer.end());
      return 0;
    });
    int32_t refused = 0;
    int sent = 0;
    for (int b = 0; b < 200 && refused == 0; ++b) {
      std::vector<int> buffer{b, b, b};
      refused = hand.put(buffer);
      if (refused == 0) ++sent;
    }
    const int32_t rc = hand.finish();
    if (k.fail_at < 0) {
      EXPECT_EQ(0, rc) << k.what;
      EXPECT_EQ(200, sent);
      ASSERT_EQ(size_t(600), written.size());
      for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(int(i / 3), written[i]) << k.what;
    } else {
      EXPECT_EQ(QO_DB_IO_ERROR, rc) << k.what;
      EXPECT_EQ(size_t(3 * k.fail_at), written.size()) << "nothing after the failed buffer";
      EXPECT_LE(sent, k.fail_at + 2) << "at most one buffer in flight past the failure";
    }
  }
}

TEST(RasterThreads, EncoderThreadsHandEveryTileToTheWriterOnceAndStopAtAFailure) {
  const RasterTileShape shape = gray16();
  struct Case {
    const char* what;
    int encode_fails_at, write_fails_at;  // tile rows, -1 none
    int32_t code;
  } cases[] = {
      {"every tile", -1, -1, 0},
      {"an encoder fails", 90, -1, QO_TILE_LENGTH_MISMATCH},
      {"the writer fails", -1, 60, QO_DB_IO_ERROR},
  };
  for (const Case& k : cases) {
    std::set<std::tuple<int32_t, int32_t, int32_t>> written;  // the writer's alone until finish()
    size_t wrong = 0;
    TileEncoderPool pool(
        3, 5, 4,
        [&](const PyramidTileJob& job, std::vector<unsigned char>* coded) -> int32_t {
          if (job.row == k.encode_fails_at) return QO_TILE_LENGTH_MISMATCH;
          return RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, shape, job.pixels.data(), 0, coded);
        },
        [&](std::vector<EncodedTile>& tiles) -> int32_t {
          for (EncodedTile& t : tiles) {
            if (t.row == k.write_fails_at) return QO_DB_IO_ERROR;
            std::vector<unsigned char> px;
            if (RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, shape, t.data.data() + 4, t.data.size() - 4, &px) != 0 ||
                px[0] != static_cast<unsigned char>(t.row))
              ++wrong;
            written.insert({t.level, t.row, t.column});
          }
          return 0;
        });
    int32_t refused = 0;
    int32_t put = 0;
    for (int32_t row = 0; row < 200 && refused == 0; ++row) {
      PyramidTileJob job{7, 1, row, row % 3, std::vector<unsigned char>(shape.pixelBytes(), static_cast<unsigned char>(row))};
      refused = pool.put(std::move(job));
      if (refused == 0) ++put;
    }
    EXPECT_EQ(k.code, pool.finish()) << k.what;
    EXPECT_EQ(0u, wrong) << k.what;
    if (k.code == 0) {
      EXPECT_EQ(200u, written.size()) << k.what;
    } else {
      EXPECT_EQ(k.code, refused) << k.what << ": the next put answers the failure";
      EXPECT_LT(written.size(), 200u) << k.what;
    }
  }
}

TEST(RasterThreads, DecoderThreadsStartWaitAndEndAndDecodeEveryQueuedTileOnce) {
  const RasterTileShape shape = gray16();
  auto decode = [shape](const EncodedTile& t, std::vector<unsigned char>* pixels) {
    return RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, shape, t.data.data(), t.data.size(), pixels);
  };
  {
    // A pyramid build's case: nothing is queued.
    TileDecoderPool idle(4, 4, decode);
    EXPECT_EQ(0, idle.stop());
  }
  const auto coded = tiles(20);
  TileDecoderPool pool(4, 4, decode);
  std::thread producer([&] {
    for (int t = 0; t < int(coded.size()); ++t) {
      EncodedTile tile;
      tile.row = t;
      tile.data = coded[size_t(t)];
      EXPECT_EQ(0, pool.put(std::move(tile)));
    }
  });
  std::set<int32_t> seen;
  for (size_t n = 0; n < coded.size(); ++n) {
    PyramidTileJob job;
    ASSERT_EQ(0, pool.take(&job));
    ASSERT_EQ(shape.pixelBytes(), job.pixels.size());
    EXPECT_EQ(static_cast<unsigned char>(job.row % 256), job.pixels[0]) << job.row;
    EXPECT_TRUE(seen.insert(job.row).second) << "tile " << job.row << " twice";
  }
  producer.join();
  EXPECT_EQ(0, pool.stop());

  TileDecoderPool failing(4, 4, decode);
  EncodedTile bad;
  bad.data = {1, 2, 3};
  ASSERT_EQ(0, failing.put(std::move(bad)));
  PyramidTileJob job;
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, failing.take(&job));
  EXPECT_EQ(QO_TILE_LENGTH_MISMATCH, failing.stop());
}

}  // namespace
