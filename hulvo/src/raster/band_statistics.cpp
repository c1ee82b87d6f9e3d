// Band statistics from the stored tiles of one pyramid level, read through a stream of
// the connection's own and counted by worker threads (band_statistics_pass.cpp). The
// result is the band's statistics object (kind 2). Only the band record the request
// carries receives one: the other channels of a three-channel band have no record here.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/core/raster.h>
#include <vyr/core/raster_tile.h>
#include <vyr/errors.h>

#include "raster/band_statistics_pass.h"
#include "raster/svr_raster.h"

namespace {

constexpr int32_t kQueueCapacity = 8;
constexpr int32_t kStatisticsKind = 2;

// A stream of the connection for reading one band's tiles; closed and freed with it.
class BandPixelReader {
 public:
  BandPixelReader(SVR_HANDLE* h, const QO_RASTERBAND& band, int32_t level, int32_t tile_size)
      : h_(h), band_(band), level_(level), tileSize_(tile_size) {}
  ~BandPixelReader() {
    if (!stream_) return;
    DB_stream_close(stream_, 1, 1);
    DB_stream_free(stream_);
    std::free(stream_);
  }
  BandPixelReader(const BandPixelReader&) = delete;
  BandPixelReader& operator=(const BandPixelReader&) = delete;

  // (Re)starts the read of the level's block extent.
  int32_t start() {
    if (!stream_) {
      std::string name = std::to_string(h_->connection_id) + "_stats";
      DB_STREAM_CALLER caller{h_->user_name, name.c_str()};
      if (int32_t rc = DB_stream_init(&stream_, h_->instance, &caller, &h_->options)) return rc;
      if (int32_t rc = DB_stream_set_rastercolumn_id(stream_, band_.rastercolumn_id)) return rc;
    }
    QO_TILE_WINDOW w{};
    int32_t min_col = 0, min_row = 0, max_col = 0, max_row = 0;
    if (int32_t rc = RasterBand(band_).getBlockExtentByLevel(level_, &min_col, &min_row, &max_col, &max_row))
      return rc;
    w.min_col = min_col, w.min_row = min_row, w.max_col = max_col, w.max_row = max_row;
    return DB_stream_query_pixel_data(stream_, nullptr, band_.rasterband_id, level_, &w, 0, 0, tileSize_, nullptr, 0);
  }
  int32_t next(std::vector<unsigned char>* tile) {
    QO_PIXELBLOCK_DATA block;
    int32_t rc = DB_stream_next_pixel_data(stream_, &block);
    if (rc == 0) tile->assign(block.data, block.data + block.length);
    return rc;
  }

 private:
  SVR_HANDLE* h_;
  const QO_RASTERBAND& band_;
  int32_t level_;
  int32_t tileSize_;
  DB_STREAM* stream_ = nullptr;
};

}  // namespace

void svrRasterBand::band_statistics_compute(const QO_RASTERBAND& band, int32_t level, int32_t workers) {
  const RasterTileShape shape = RasterTileShape::ofBand(band);
  const int32_t kind = RasterCodec::compressionOf(band);
  if (!RasterCodec::checkCompression(kind, shape)) throw int(QO_COMPRESSION_NOT_SUPPORTED);
  std::vector<QoStatistics> stats(size_t(shape.channels));
  const bool small = shape.channels == 3 || shape.depth <= 8;
  if (small)
    for (QoStatistics& s : stats) s.setBins(2, shape.channels == 3 ? 256 : 1 << shape.depth);

  BandPixelReader reader(server, band, level, int32_t(shape.pixelBytes() * 2 + 1024));
  auto next = [&](std::vector<unsigned char>* tile) { return reader.next(tile); };
  fail(reader.start());
  int32_t rc = band_statistics_pass(shape, kind, BandStatisticsPass::moments, workers, kQueueCapacity, next, &stats);
  if (rc != 0) fail(rc);
  if (stats[0].getPixelCount() == 0) throw int(QO_NO_VALID_PIXELS);
  if (!small) {
    // Values of a small range get a bin each; anything else 256 bins over the range.
    const double range = stats[0].getMax() - stats[0].getMin() + 1;
    if (shape.depth <= 32 && !shape.floating && range <= 256)
      stats[0].setBins(2, int32_t(range), stats[0].getMin());
    else
      stats[0].setBins(3, 256);
    fail(reader.start());
    rc = band_statistics_pass(shape, kind, BandStatisticsPass::histogram, workers, kQueueCapacity, next, &stats);
    if (rc != 0) fail(rc);
  }
  std::vector<unsigned char> object = stats[0].serialize();
  band_object_store(band, kStatisticsKind, object.data(), int32_t(object.size()));
}
