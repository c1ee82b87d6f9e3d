// Raster tiles: the pixel layout a band's type gives, the tile codecs (none, DEFLATE
// through zlib, JPEG through libjpeg-turbo, JPEG 2000 through OpenJPEG) and the band
// statistics that decoded tiles add up to.
//
// A decoded tile is its pixels (pixelBytes()), or its pixels followed by a mask
// (maskBytes()): one bit per pixel, row-major, pixel i in bit 0x80 >> (i % 8) of byte
// i / 8; a set bit says the pixel carries data, bits past the last pixel are 0. A tile
// without a mask carries data in every pixel. The mask travels inside the coded bytes
// where the codec codes bytes (none, DEFLATE); JPEG and JPEG 2000 tiles carry none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vyr/core/raster.h"
#include "vyr/raster_records.h"
#include "vyr/types.h"

// Compression kinds of band_types bits 10-15.
#define QO_RASTER_COMPRESSION_NONE 0
#define QO_RASTER_COMPRESSION_DEFLATE 1
#define QO_RASTER_COMPRESSION_JPEG 2
#define QO_RASTER_COMPRESSION_JPEG2000 3
// Cell type of band_types bits 16-31: the bit depth times 8; 258 is 32-bit floating point.
#define QO_RASTER_CELL_FLOAT32 258

// A band's pixel layout: width x height pixels of `channels` interleaved samples of
// `bytes_per_sample` (little-endian) each.
struct VYR_EXPORT RasterTileShape {
  int32_t width = 0, height = 0, channels = 1, bytes_per_sample = 1;
  int32_t depth = 8;     // bits of one pixel of one channel (24-bit pixels: 8 each)
  bool floating = false;

  // From a band record: block size, compression-free layout of its cell type.
  static RasterTileShape ofBand(const QO_RASTERBAND& band);
  size_t pixelBytes() const { return size_t(width) * size_t(height) * size_t(channels) * size_t(bytes_per_sample); }
  size_t pixelCount() const { return size_t(width) * size_t(height); }
  // The mask of a tile that carries one, and such a tile's decoded length.
  size_t maskBytes() const { return (pixelCount() + 7) / 8; }
  size_t maskedBytes() const { return pixelBytes() + maskBytes(); }
  int32_t bitsPerPixel() const { return depth * channels; }
};

class VYR_EXPORT RasterCodec {
 public:
  static int32_t compressionOf(const QO_RASTERBAND& band) { return (band.band_types >> 10) & 0x3f; }
  // The kind can code tiles of this shape.
  static bool checkCompression(int32_t kind, const RasterTileShape& shape);
  // Pixels (shape.pixelBytes() of them) to one encoded tile. Quality 1-100 for JPEG;
  // DEFLATE and JPEG 2000 (its reversible wavelet) are lossless.
  // -316 for a kind that cannot code the shape, -12 without memory, -1 when the codec fails.
  static int32_t encode(int32_t kind, const RasterTileShape& shape, const unsigned char* pixels, int32_t quality,
                        std::vector<unsigned char>* out);
  // An encoded tile back to shape.pixelBytes() bytes; -295 when the bytes are no tile of that shape.
  static int32_t decode(int32_t kind, const RasterTileShape& shape, const unsigned char* data, size_t length,
                        std::vector<unsigned char>* pixels);
  // The kind codes a tile's mask with its pixels.
  static bool carriesMask(int32_t kind) {
    return kind == QO_RASTER_COMPRESSION_NONE || kind == QO_RASTER_COMPRESSION_DEFLATE;
  }
  // A tile with its mask (shape.maskedBytes() bytes) to one encoded tile; -316 for a kind
  // that carries no mask, else as encode.
  static int32_t encodeMasked(int32_t kind, const RasterTileShape& shape, const unsigned char* tile, int32_t quality,
                              std::vector<unsigned char>* out);
  // An encoded tile with or without its mask: shape.pixelBytes() or shape.maskedBytes()
  // bytes; -295 for bytes that are neither.
  static int32_t decodeTile(int32_t kind, const RasterTileShape& shape, const unsigned char* data, size_t length,
                            std::vector<unsigned char>* tile);
};

// The mask of one tile (layout above), as bits to test and set.
class VYR_EXPORT RasterBitmap {
 public:
  // `pixels` bits, all set (every pixel carries data) or all clear.
  void reset(size_t pixels, bool set);
  // A copy of a tile's mask bytes.
  void assign(const unsigned char* bits, size_t pixels);
  bool get(size_t pixel) const { return (bits_[pixel >> 3] & (0x80u >> (pixel & 7))) != 0; }
  void set(size_t pixel) { bits_[pixel >> 3] = static_cast<unsigned char>(bits_[pixel >> 3] | (0x80u >> (pixel & 7))); }
  // The pixels whose bit is set.
  size_t count() const;
  size_t size() const { return pixels_; }
  const std::vector<unsigned char>& bytes() const { return bits_; }

 private:
  std::vector<unsigned char> bits_;
  size_t pixels_ = 0;
};

// Statistics of one channel: pixel count, extremes, mean and deviation, and a histogram
// whose bin type says how values fall into bins (2: one bin per value from the minimum,
// 3: 256 equal bins over the range).
class VYR_EXPORT QoStatistics : public Serialize {
 public:
  void setIgnoreValue(bool set, double value) {
    hasIgnore_ = set;
    ignore_ = value;
  }
  // Bin type 2 counts value v in bin v - base; bin type 3 spreads minimum to maximum.
  void setBins(int32_t bin_type, int32_t bins, double base = 0) {
    binType_ = bin_type;
    binBase_ = base;
    histogram_.assign(size_t(bins > 0 ? bins : 0), 0);
  }
  void clearHistogram() { histogram_.assign(histogram_.size(), 0); }
  void clearCounts() {
    count_ = 0;
    min_ = max_ = sum_ = sumSquares_ = 0;
    clearHistogram();
  }
  // Adds the decoded pixels of one channel (values at `channel` of each pixel); with a
  // tile's mask (the bytes after its pixels) only the pixels that carry data.
  void calculateStats(const RasterTileShape& shape, const unsigned char* pixels, int32_t channel,
                      const unsigned char* mask = nullptr);
  // Adds the channel's values to the histogram (bin type 3 needs the extremes first).
  void getHistogram(const RasterTileShape& shape, const unsigned char* pixels, int32_t channel,
                    const unsigned char* mask = nullptr);
  // Merges another object's counts and moments; histograms of equal size add up.
  void add(const QoStatistics& other);
  void addHistogram(const std::vector<int64_t>& bins);
  // Counts and moments as a stored summary gives them (a mean and a deviation).
  void setMoments(int64_t count, double min, double max, double mean, double dev) {
    count_ = count;
    min_ = min;
    max_ = max;
    sum_ = mean * double(count);
    sumSquares_ = (dev * dev + mean * mean) * double(count);
  }

  int64_t getPixelCount() const { return count_; }
  double getMin() const { return min_; }
  double getMax() const { return max_; }
  double getMean() const { return count_ ? sum_ / double(count_) : 0; }
  double getStdDev() const;
  int32_t getBinType() const { return binType_; }
  int32_t getNumBins() const { return int32_t(histogram_.size()); }
  const std::vector<int64_t>& histogram() const { return histogram_; }
  std::vector<int64_t>& histogram() { return histogram_; }

  // The stored form: a 4-byte total length, then bin type, bin count, pixel count,
  // minimum, maximum, mean, deviation and the bins, little-endian.
  std::vector<unsigned char> serialize() const;
  // -295 for bytes of another form.
  int32_t deserialize(const unsigned char* data, size_t length);

  // A channel value of a pixel.
  static double sample(const RasterTileShape& shape, const unsigned char* pixels, size_t pixel, int32_t channel);

 private:
  int32_t binOf(double v) const;

  bool hasIgnore_ = false;
  double ignore_ = 0;
  int64_t count_ = 0;
  double min_ = 0, max_ = 0, sum_ = 0, sumSquares_ = 0;
  int32_t binType_ = 1;
  double binBase_ = 0;
  std::vector<int64_t> histogram_;
};
