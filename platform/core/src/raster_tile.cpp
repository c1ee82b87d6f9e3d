// Tile codecs and band statistics. Every codec works on memory only; a library failure
// is a code, and a tile's decoded size must be the band's tile size exactly. JPEG and
// JPEG 2000 are coded by the codec library (vyr/core/raster_codec_library.h).
#include "vyr/core/raster_tile.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <zlib.h>

#include "vyr/core/beside.h"
#include "vyr/core/raster_codec_library.h"
#include "vyr/errors.h"

namespace {

// ---- DEFLATE ----

int32_t deflate_encode(const unsigned char* pixels, size_t n, std::vector<unsigned char>* out) {
  // compressBound gives the worst-case size, so compress2 cannot run out of room; the second
  // resize trims to the bytes really written.
  uLongf room = compressBound(uLong(n));
  out->resize(room);
  if (compress2(out->data(), &room, pixels, uLong(n), Z_DEFAULT_COMPRESSION) != Z_OK) return QO_FAILURE;
  out->resize(room);
  return 0;
}

int32_t deflate_decode(const unsigned char* data, size_t length, size_t expected, std::vector<unsigned char>* out) {
  out->resize(expected);
  uLongf got = uLongf(expected);
  // A stream that expands beyond expected does not fit and makes uncompress fail; one that ends
  // early succeeds with a smaller got, which the second test catches.
  if (uncompress(out->data(), &got, data, uLong(length)) != Z_OK || got != expected) return QO_TILE_LENGTH_MISMATCH;
  return 0;
}

// ---- JPEG and JPEG 2000, in the codec library ----

// The codec library's calls, opened with the first tile that needs one and kept.
struct CodecLibrary {
  // All four pointers are set together or all stay null, and null is what the wrappers below turn
  // into an unsupported-compression code.
  decltype(&vyr_raster_jpeg_encode) jpeg_encode = nullptr;
  decltype(&vyr_raster_jpeg_decode) jpeg_decode = nullptr;
  decltype(&vyr_raster_j2k_encode) j2k_encode = nullptr;
  decltype(&vyr_raster_j2k_decode) j2k_decode = nullptr;
};

const CodecLibrary& codecs() {
  // The static is initialized once, even when several threads arrive together. A failed open is
  // remembered as well: later tiles get the same empty table without another try.
  static const CodecLibrary found = [] {
    CodecLibrary l;
    std::string why;
    // The handle is never closed, since the kept function pointers need the library to stay
    // loaded.
    void* h = vyr::core::open_beside(VYR_RASTER_CODEC_LIBRARY, &why);
    if (!h) return l;
    l.jpeg_encode = reinterpret_cast<decltype(l.jpeg_encode)>(dlsym(h, "vyr_raster_jpeg_encode"));
    l.jpeg_decode = reinterpret_cast<decltype(l.jpeg_decode)>(dlsym(h, "vyr_raster_jpeg_decode"));
    l.j2k_encode = reinterpret_cast<decltype(l.j2k_encode)>(dlsym(h, "vyr_raster_j2k_encode"));
    l.j2k_decode = reinterpret_cast<decltype(l.j2k_decode)>(dlsym(h, "vyr_raster_j2k_decode"));
    if (!l.jpeg_encode || !l.jpeg_decode || !l.j2k_encode || !l.j2k_decode) l = CodecLibrary{};  // another build's
    return l;
  }();
  return found;
}

// Without the codec library these compressions cannot be coded here.
int32_t jpeg_encode(const RasterTileShape& s, const unsigned char* pixels, int32_t quality,
                    std::vector<unsigned char>* out) {
  return codecs().jpeg_encode ? codecs().jpeg_encode(&s, pixels, quality, out) : QO_COMPRESSION_NOT_SUPPORTED;
}
int32_t jpeg_decode(const RasterTileShape& s, const unsigned char* data, size_t length,
                    std::vector<unsigned char>* pixels) {
  return codecs().jpeg_decode ? codecs().jpeg_decode(&s, data, length, pixels) : QO_COMPRESSION_NOT_SUPPORTED;
}
int32_t j2k_encode(const RasterTileShape& s, const unsigned char* pixels, std::vector<unsigned char>* out) {
  return codecs().j2k_encode ? codecs().j2k_encode(&s, pixels, out) : QO_COMPRESSION_NOT_SUPPORTED;
}
int32_t j2k_decode(const RasterTileShape& s, const unsigned char* data, size_t length,
                   std::vector<unsigned char>* pixels) {
  return codecs().j2k_decode ? codecs().j2k_decode(&s, data, length, pixels) : QO_COMPRESSION_NOT_SUPPORTED;
}

void put32(std::vector<unsigned char>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put64(std::vector<unsigned char>& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void putd(std::vector<unsigned char>& b, double d) {
  // Copying the bits through an integer keeps the double exact and fixes its byte order in the
  // stream, whatever the host's order.
  uint64_t v;
  std::memcpy(&v, &d, 8);
  put64(b, v);
}
uint64_t get64(const unsigned char* p) {
  uint64_t v = 0;
  // Starts at the highest byte so that p[0] ends up lowest, the reverse of put64.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t get32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
double getd(const unsigned char* p) {
  uint64_t v = get64(p);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

}  // namespace

RasterTileShape RasterTileShape::ofBand(const QO_RASTERBAND& band) {
  RasterTileShape s;
  s.width = band.block_width;
  s.height = band.block_height;
  // The cell type sits in the upper 16 bits of band_types; going through unsigned keeps a set top
  // bit from smearing into the shifted value.
  const int32_t cell = int32_t(uint32_t(band.band_types) >> 16);
  s.floating = cell == QO_RASTER_CELL_FLOAT32;
  const int32_t bits = cell / 8;
  // A 24-bit cell is three 8-bit channels, not one 24-bit sample. Other cells keep the default
  // channel count of the shape.
  if (bits == 24) {
    s.channels = 3;
    s.depth = 8;
    s.bytes_per_sample = 1;
  } else {
    s.depth = bits > 0 ? bits : 8;
    // Samples take whole bytes: a depth of 1 still uses one byte per sample, 12 uses two, and
    // anything above 16 uses four.
    s.bytes_per_sample = s.depth <= 8 ? 1 : s.depth <= 16 ? 2 : 4;
  }
  return s;
}

// Every encode and decode path here passes this gate before touching pixels. DEFLATE and
// uncompressed tiles take any shape with positive sides, while the two image codecs limit sample
// width and channel count.
bool RasterCodec::checkCompression(int32_t kind, const RasterTileShape& s) {
  if (s.width <= 0 || s.height <= 0) return false;
  switch (kind) {
    case QO_RASTER_COMPRESSION_NONE:
    case QO_RASTER_COMPRESSION_DEFLATE:
      return true;
    case QO_RASTER_COMPRESSION_JPEG:
      return s.bytes_per_sample == 1 && (s.channels == 1 || s.channels == 3);
    case QO_RASTER_COMPRESSION_JPEG2000:
      return !s.floating && s.bytes_per_sample <= 2 && (s.channels == 1 || s.channels == 3);
    default:
      return false;
  }
}

int32_t RasterCodec::encode(int32_t kind, const RasterTileShape& s, const unsigned char* pixels, int32_t quality,
                            std::vector<unsigned char>* out) {
  if (!checkCompression(kind, s)) return QO_COMPRESSION_NOT_SUPPORTED;
  try {
    switch (kind) {
      case QO_RASTER_COMPRESSION_NONE:
        out->assign(pixels, pixels + s.pixelBytes());
        return 0;
      case QO_RASTER_COMPRESSION_DEFLATE:
        return deflate_encode(pixels, s.pixelBytes(), out);
      case QO_RASTER_COMPRESSION_JPEG:
        return jpeg_encode(s, pixels, quality, out);
      // checkCompression has already refused unknown kinds, so only JPEG 2000 can arrive here. A
      // kind added there needs its own case in both switches, or it would be coded as JPEG 2000.
      default:
        return j2k_encode(s, pixels, out);
    }
  } catch (const std::bad_alloc&) {
    // Growing the output vector may throw; the exception is turned into a code here so callers
    // deal with codes only.
    return QO_OUT_OF_MEMORY;
  }
}

int32_t RasterCodec::decode(int32_t kind, const RasterTileShape& s, const unsigned char* data, size_t length,
                            std::vector<unsigned char>* pixels) {
  if (!checkCompression(kind, s)) return QO_COMPRESSION_NOT_SUPPORTED;
  if (!data || length == 0) return QO_TILE_LENGTH_MISMATCH;
  try {
    switch (kind) {
      case QO_RASTER_COMPRESSION_NONE:
        // Uncompressed data has no header to check, so its length is the only evidence that it
        // fits the band's shape.
        if (length != s.pixelBytes()) return QO_TILE_LENGTH_MISMATCH;
        pixels->assign(data, data + length);
        return 0;
      case QO_RASTER_COMPRESSION_DEFLATE:
        return deflate_decode(data, length, s.pixelBytes(), pixels);
      case QO_RASTER_COMPRESSION_JPEG:
        return jpeg_decode(s, data, length, pixels);
      default:
        return j2k_decode(s, data, length, pixels);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The tile must hold maskedBytes() bytes, the pixels followed by one mask bit per pixel. The
// quality argument is ignored.
int32_t RasterCodec::encodeMasked(int32_t kind, const RasterTileShape& s, const unsigned char* tile, int32_t,
                                  std::vector<unsigned char>* out) {
  if (!checkCompression(kind, s) || !carriesMask(kind)) return QO_COMPRESSION_NOT_SUPPORTED;
  try {
    if (kind == QO_RASTER_COMPRESSION_NONE) {
      out->assign(tile, tile + s.maskedBytes());
      return 0;
    }
    // Any mask-carrying kind other than NONE is coded as DEFLATE, so carriesMask must not admit a
    // kind that needs a different codec.
    return deflate_encode(tile, s.maskedBytes(), out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The size of the result tells the caller what was stored: pixelBytes() means every pixel has
// data, maskedBytes() means a mask follows the pixels. Kinds without a mask go through decode and
// yield pixels alone.
int32_t RasterCodec::decodeTile(int32_t kind, const RasterTileShape& s, const unsigned char* data, size_t length,
                                std::vector<unsigned char>* tile) {
  if (!carriesMask(kind)) return decode(kind, s, data, length, tile);
  if (!checkCompression(kind, s)) return QO_COMPRESSION_NOT_SUPPORTED;
  if (!data || length == 0) return QO_TILE_LENGTH_MISMATCH;
  try {
    if (kind == QO_RASTER_COMPRESSION_NONE) {
      if (length != s.pixelBytes() && length != s.maskedBytes()) return QO_TILE_LENGTH_MISMATCH;
      tile->assign(data, data + length);
      return 0;
    }
    // Room for the mask, one byte more: a longer stream does not fit and is refused.
    tile->resize(s.maskedBytes() + 1);
    // On input got is the room available and on return the bytes produced; only the two valid tile
    // sizes pass. The spare byte is trimmed by the resize below.
    uLongf got = uLongf(tile->size());
    if (uncompress(tile->data(), &got, data, uLong(length)) != Z_OK || (got != s.pixelBytes() && got != s.maskedBytes()))
      return QO_TILE_LENGTH_MISMATCH;
    tile->resize(got);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void RasterBitmap::reset(size_t pixels, bool set) {
  pixels_ = pixels;
  // One bit per pixel, highest bit first. Ten pixels take two bytes, and when set the last one
  // becomes 0xC0, with only its top two bits on.
  bits_.assign((pixels + 7) / 8, set ? 0xff : 0);
  // Bits past the last pixel stay 0.
  if (set && pixels % 8) bits_.back() = static_cast<unsigned char>(0xff << (8 - pixels % 8));
}

void RasterBitmap::assign(const unsigned char* bits, size_t pixels) {
  pixels_ = pixels;
  // Copies the bytes as given, including any bits past the last pixel.
  bits_.assign(bits, bits + (pixels + 7) / 8);
}

size_t RasterBitmap::count() const {
  size_t n = 0;
  // Counts up to pixels_ instead of whole bytes, so padding bits never add to the result.
  for (size_t i = 0; i < pixels_; ++i) n += get(i) ? 1 : 0;
  return n;
}

// ---- statistics ----

double QoStatistics::sample(const RasterTileShape& s, const unsigned char* p, size_t pixel, int32_t channel) {
  // Channels are interleaved within a pixel. With three one-byte channels, channel 1 of pixel 2 is
  // at (2 * 3 + 1) * 1 = 7.
  const unsigned char* at = p + (pixel * size_t(s.channels) + size_t(channel)) * size_t(s.bytes_per_sample);
  switch (s.bytes_per_sample) {
    case 1:
      return at[0];
    case 2:
      return double(uint32_t(at[0]) | uint32_t(at[1]) << 8);
    default: {
      uint32_t v = get32(at);
      if (!s.floating) return double(v);
      // The four bytes are a float's bit pattern, so they are copied, not converted as a number.
      float f;
      std::memcpy(&f, &v, 4);
      return double(f);
    }
  }
}

// Adds one tile's channel to the running totals, so it can be called tile after tile. Pixels
// masked out, equal to the ignore value or NaN count nowhere, not even in the histogram.
void QoStatistics::calculateStats(const RasterTileShape& s, const unsigned char* pixels, int32_t channel,
                                  const unsigned char* mask) {
  const size_t n = size_t(s.width) * size_t(s.height);
  for (size_t i = 0; i < n; ++i) {
    // The mask runs from the high bit down: pixel 10 is tested in byte 1 with 0x80 >> 2 = 0x20.
    if (mask && !(mask[i >> 3] & (0x80u >> (i & 7)))) continue;
    double v = sample(s, pixels, i, channel);
    // NaN must be dropped explicitly: it never equals the ignore value, and a single one would
    // turn both sums into NaN.
    if ((hasIgnore_ && v == ignore_) || std::isnan(v)) continue;
    // The first counted value seeds both extremes, so whatever min_ and max_ held before does not
    // matter. This needs count_ to be raised only afterwards.
    if (count_ == 0 || v < min_) min_ = v;
    if (count_ == 0 || v > max_) max_ = v;
    ++count_;
    sum_ += v;
    sumSquares_ += v * v;
    int32_t bin = binOf(v);
    if (bin >= 0) ++histogram_[size_t(bin)];
  }
}

// Returns -1 for a value that belongs to no bin, or when no histogram is kept; callers must test
// for it before indexing.
int32_t QoStatistics::binOf(double v) const {
  if (histogram_.empty()) return -1;
  const int32_t bins = int32_t(histogram_.size());
  int32_t bin;
  if (binType_ == 3) {
    double range = max_ - min_;
    // Spreads the bins evenly over min_ to max_. With a range of 0 to 100 and ten bins, 55 falls
    // in bin 5, while 100 computes to 10 and is pulled back to 9 below. A range of zero puts
    // everything in bin 0 and avoids the division.
    bin = range > 0 ? int32_t((v - min_) / range * bins) : 0;
  } else {
    // Bins are one unit wide from binBase_: with base 10, the value 13 goes to bin 3.
    bin = int32_t(v - binBase_);
  }
  if (bin < 0) return -1;
  // Values beyond the end are collected in the last bin, not dropped.
  return bin >= bins ? bins - 1 : bin;
}

// Fills only the histogram and leaves count, extremes and sums alone. Bin type 3 divides the range
// between min_ and max_, so these must be known before this pass. The same pixels are skipped as
// in calculateStats.
void QoStatistics::getHistogram(const RasterTileShape& s, const unsigned char* pixels, int32_t channel,
                                const unsigned char* mask) {
  const size_t n = size_t(s.width) * size_t(s.height);
  for (size_t i = 0; i < n; ++i) {
    if (mask && !(mask[i >> 3] & (0x80u >> (i & 7)))) continue;
    double v = sample(s, pixels, i, channel);
    if ((hasIgnore_ && v == ignore_) || std::isnan(v)) continue;
    int32_t bin = binOf(v);
    if (bin >= 0) ++histogram_[size_t(bin)];
  }
}

void QoStatistics::add(const QoStatistics& o) {
  // An empty operand has no meaningful extremes, so it must not reach the comparisons. Histograms
  // are not merged here; addHistogram does that.
  if (o.count_ == 0) return;
  if (count_ == 0 || o.min_ < min_) min_ = o.min_;
  if (count_ == 0 || o.max_ > max_) max_ = o.max_;
  count_ += o.count_;
  sum_ += o.sum_;
  sumSquares_ += o.sumSquares_;
}

void QoStatistics::addHistogram(const std::vector<int64_t>& bins) {
  // Bins of a different number cannot be matched one to one, so nothing is added.
  if (bins.size() != histogram_.size()) return;
  for (size_t i = 0; i < bins.size(); ++i) histogram_[i] += bins[i];
}

double QoStatistics::getStdDev() const {
  if (count_ == 0) return 0;
  double mean = sum_ / double(count_);
  // Mean of squares minus square of the mean: for the values 2 and 4 that is 20 / 2 - 9 = 1.
  // Rounding can push a near-zero variance below 0, hence the test before the root.
  double var = sumSquares_ / double(count_) - mean * mean;
  return var > 0 ? std::sqrt(var) : 0;
}

std::vector<unsigned char> QoStatistics::serialize() const {
  std::vector<unsigned char> b;
  // Placeholder for the total length, filled in at the end. The fixed part is 52 bytes and each
  // bin adds 8, so two bins make 68.
  put32(b, 0);
  put32(b, uint32_t(binType_));
  put32(b, uint32_t(histogram_.size()));
  put64(b, uint64_t(count_));
  putd(b, min_);
  putd(b, max_);
  putd(b, getMean());
  putd(b, getStdDev());
  for (int64_t v : histogram_) put64(b, uint64_t(v));
  const uint32_t total = uint32_t(b.size());
  for (int i = 0; i < 4; ++i) b[size_t(i)] = static_cast<unsigned char>(total >> (8 * i));
  return b;
}

int32_t QoStatistics::deserialize(const unsigned char* d, size_t length) {
  constexpr size_t kFixed = 4 + 4 + 4 + 8 + 4 * 8;
  // Both the stored total and the length implied by the bin count must match the real length
  // before any member changes; the second test also bounds the later resize.
  if (!d || length < kFixed || get32(d) != length) return QO_TILE_LENGTH_MISMATCH;
  const uint32_t bins = get32(d + 8);
  if (length != kFixed + size_t(bins) * 8) return QO_TILE_LENGTH_MISMATCH;
  binType_ = int32_t(get32(d + 4));
  count_ = int64_t(get64(d + 12));
  min_ = getd(d + 20);
  max_ = getd(d + 28);
  const double mean = getd(d + 36), dev = getd(d + 44);
  // The stream holds mean and deviation, not the sums, so the sums are rebuilt for add and
  // getStdDev to go on from. Mean 3, deviation 1 and count 2 give 6 and (1 + 9) * 2 = 20, exact
  // only up to rounding.
  sum_ = mean * double(count_);
  sumSquares_ = (dev * dev + mean * mean) * double(count_);
  histogram_.resize(bins);
  for (uint32_t i = 0; i < bins; ++i) histogram_[i] = int64_t(get64(d + kFixed + size_t(i) * 8));
  return 0;
}
