// Tile codecs and band statistics. Every codec works on memory only; a library failure
// is a code, never a jump out of the caller (libjpeg's error exit returns through
// setjmp here), and a tile's decoded size must be the band's tile size exactly.
#include "vyr/core/raster_tile.h"

#include <csetjmp>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <jpeglib.h>
#include <openjpeg.h>
#include <zlib.h>

#include "vyr/errors.h"

namespace {

// ---- DEFLATE ----

int32_t deflate_encode(const unsigned char* pixels, size_t n, std::vector<unsigned char>* out) {
  uLongf room = compressBound(uLong(n));
  out->resize(room);
  if (compress2(out->data(), &room, pixels, uLong(n), Z_DEFAULT_COMPRESSION) != Z_OK) return QO_FAILURE;
  out->resize(room);
  return 0;
}

int32_t deflate_decode(const unsigned char* data, size_t length, size_t expected, std::vector<unsigned char>* out) {
  out->resize(expected);
  uLongf got = uLongf(expected);
  if (uncompress(out->data(), &got, data, uLong(length)) != Z_OK || got != expected) return QO_TILE_LENGTH_MISMATCH;
  return 0;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}

int32_t jpeg_encode(const RasterTileShape& s, const unsigned char* pixels, int32_t quality,
                    std::vector<unsigned char>* out) {
  jpeg_compress_struct c{};
  JpegError err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return QO_FAILURE;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(s.width);
  c.image_height = JDIMENSION(s.height);
  c.input_components = s.channels;
  c.in_color_space = s.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality > 0 && quality <= 100 ? quality : 75, TRUE);
  // Every channel at full resolution: a tile's colours stay where its pixels are.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  const size_t stride = size_t(s.width) * size_t(s.channels);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels + stride * c.next_scanline);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  out->assign(buffer, buffer + size);
  std::free(buffer);
  return 0;
}

int32_t jpeg_decode(const RasterTileShape& s, const unsigned char* data, size_t length,
                    std::vector<unsigned char>* out) {
  jpeg_decompress_struct d{};
  JpegError err{};
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return QO_TILE_LENGTH_MISMATCH;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, static_cast<unsigned long>(length));
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || int32_t(d.image_width) != s.width ||
      int32_t(d.image_height) != s.height || d.num_components != s.channels) {
    jpeg_destroy_decompress(&d);
    return QO_TILE_LENGTH_MISMATCH;
  }
  d.out_color_space = s.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  out->resize(s.pixelBytes());
  const size_t stride = size_t(s.width) * size_t(s.channels);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->data() + stride * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return 0;
}

// ---- JPEG 2000 (J2K codestream in memory) ----

struct MemStream {
  std::vector<unsigned char>* out = nullptr;  // writing
  const unsigned char* in = nullptr;          // reading
  size_t length = 0;
  size_t at = 0;
};

OPJ_SIZE_T mem_read(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemStream*>(user);
  if (m->at >= m->length) return OPJ_SIZE_T(-1);
  size_t take = std::min(size_t(n), m->length - m->at);
  std::memcpy(buffer, m->in + m->at, take);
  m->at += take;
  return take;
}
OPJ_SIZE_T mem_write(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemStream*>(user);
  if (m->out->size() < m->at + n) m->out->resize(m->at + n);
  std::memcpy(m->out->data() + m->at, buffer, n);
  m->at += n;
  return n;
}
OPJ_OFF_T mem_skip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemStream*>(user);
  size_t limit = m->out ? std::numeric_limits<size_t>::max() : m->length;
  if (n < 0 && size_t(-n) > m->at) return -1;
  if (n > 0 && m->at + size_t(n) > limit) n = OPJ_OFF_T(limit - m->at);
  m->at += n;
  return n;
}
OPJ_BOOL mem_seek(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemStream*>(user);
  if (n < 0 || (!m->out && size_t(n) > m->length)) return OPJ_FALSE;
  m->at = size_t(n);
  return OPJ_TRUE;
}

opj_stream_t* mem_stream(MemStream* m, bool input) {
  opj_stream_t* s = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
  if (!s) return nullptr;
  opj_stream_set_user_data(s, m, nullptr);
  opj_stream_set_read_function(s, mem_read);
  opj_stream_set_write_function(s, mem_write);
  opj_stream_set_skip_function(s, mem_skip);
  opj_stream_set_seek_function(s, mem_seek);
  if (input) opj_stream_set_user_data_length(s, m->length);
  return s;
}

uint32_t sample_at(const RasterTileShape& s, const unsigned char* p, size_t index) {
  if (s.bytes_per_sample == 1) return p[index];
  return uint32_t(p[index * 2]) | uint32_t(p[index * 2 + 1]) << 8;
}

int32_t j2k_encode(const RasterTileShape& s, const unsigned char* pixels,
                   std::vector<unsigned char>* out) {
  std::vector<opj_image_cmptparm_t> parms(size_t(s.channels));
  for (auto& p : parms) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = OPJ_UINT32(s.width);
    p.h = OPJ_UINT32(s.height);
    p.prec = OPJ_UINT32(s.bytes_per_sample * 8);
    p.sgnd = 0;
  }
  opj_image_t* image = opj_image_create(OPJ_UINT32(s.channels), parms.data(),
                                        s.channels == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  if (!image) return QO_OUT_OF_MEMORY;
  image->x1 = OPJ_UINT32(s.width);
  image->y1 = OPJ_UINT32(s.height);
  const size_t n = size_t(s.width) * size_t(s.height);
  for (int32_t c = 0; c < s.channels; ++c)
    for (size_t i = 0; i < n; ++i) image->comps[c].data[i] = OPJ_INT32(sample_at(s, pixels, i * s.channels + c));
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  // The reversible wavelet: a tile decodes to its pixels exactly.
  parameters.irreversible = 0;
  parameters.tcp_rates[0] = 0;
  int32_t levels = 1;
  while (levels < 5 && (s.width >> levels) >= 8 && (s.height >> levels) >= 8) ++levels;
  parameters.numresolution = levels;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  MemStream m;
  out->clear();
  m.out = out;
  opj_stream_t* stream = codec ? mem_stream(&m, false) : nullptr;
  bool ok = stream && opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
            opj_encode(codec, stream) && opj_end_compress(codec, stream);
  if (stream) opj_stream_destroy(stream);
  if (codec) opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) return QO_FAILURE;
  out->resize(m.at);
  return 0;
}

int32_t j2k_decode(const RasterTileShape& s, const unsigned char* data, size_t length,
                   std::vector<unsigned char>* out) {
  MemStream m;
  m.in = data;
  m.length = length;
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_stream_t* stream = codec ? mem_stream(&m, true) : nullptr;
  opj_image_t* image = nullptr;
  bool ok = stream && opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
            opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
  ok = ok && image && int32_t(image->numcomps) == s.channels;
  for (int32_t c = 0; ok && c < s.channels; ++c)
    ok = int32_t(image->comps[c].w) == s.width && int32_t(image->comps[c].h) == s.height && image->comps[c].data;
  if (ok) {
    out->resize(s.pixelBytes());
    const size_t n = size_t(s.width) * size_t(s.height);
    for (int32_t c = 0; c < s.channels; ++c)
      for (size_t i = 0; i < n; ++i) {
        OPJ_INT32 v = image->comps[c].data[i];
        size_t at = (i * s.channels + c) * size_t(s.bytes_per_sample);
        (*out)[at] = static_cast<unsigned char>(v & 0xff);
        if (s.bytes_per_sample == 2) (*out)[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
      }
  }
  if (image) opj_image_destroy(image);
  if (stream) opj_stream_destroy(stream);
  if (codec) opj_destroy_codec(codec);
  return ok ? 0 : QO_TILE_LENGTH_MISMATCH;
}

void put32(std::vector<unsigned char>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put64(std::vector<unsigned char>& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void putd(std::vector<unsigned char>& b, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  put64(b, v);
}
uint64_t get64(const unsigned char* p) {
  uint64_t v = 0;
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
  const int32_t cell = int32_t(uint32_t(band.band_types) >> 16);
  s.floating = cell == QO_RASTER_CELL_FLOAT32;
  const int32_t bits = cell / 8;
  if (bits == 24) {
    s.channels = 3;
    s.depth = 8;
    s.bytes_per_sample = 1;
  } else {
    s.depth = bits > 0 ? bits : 8;
    s.bytes_per_sample = s.depth <= 8 ? 1 : s.depth <= 16 ? 2 : 4;
  }
  return s;
}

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
      default:
        return j2k_encode(s, pixels, out);
    }
  } catch (const std::bad_alloc&) {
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

int32_t RasterCodec::encodeMasked(int32_t kind, const RasterTileShape& s, const unsigned char* tile, int32_t,
                                  std::vector<unsigned char>* out) {
  if (!checkCompression(kind, s) || !carriesMask(kind)) return QO_COMPRESSION_NOT_SUPPORTED;
  try {
    if (kind == QO_RASTER_COMPRESSION_NONE) {
      out->assign(tile, tile + s.maskedBytes());
      return 0;
    }
    return deflate_encode(tile, s.maskedBytes(), out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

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
  bits_.assign((pixels + 7) / 8, set ? 0xff : 0);
  // Bits past the last pixel stay 0.
  if (set && pixels % 8) bits_.back() = static_cast<unsigned char>(0xff << (8 - pixels % 8));
}

void RasterBitmap::assign(const unsigned char* bits, size_t pixels) {
  pixels_ = pixels;
  bits_.assign(bits, bits + (pixels + 7) / 8);
}

size_t RasterBitmap::count() const {
  size_t n = 0;
  for (size_t i = 0; i < pixels_; ++i) n += get(i) ? 1 : 0;
  return n;
}

// ---- statistics ----

double QoStatistics::sample(const RasterTileShape& s, const unsigned char* p, size_t pixel, int32_t channel) {
  const unsigned char* at = p + (pixel * size_t(s.channels) + size_t(channel)) * size_t(s.bytes_per_sample);
  switch (s.bytes_per_sample) {
    case 1:
      return at[0];
    case 2:
      return double(uint32_t(at[0]) | uint32_t(at[1]) << 8);
    default: {
      uint32_t v = get32(at);
      if (!s.floating) return double(v);
      float f;
      std::memcpy(&f, &v, 4);
      return double(f);
    }
  }
}

void QoStatistics::calculateStats(const RasterTileShape& s, const unsigned char* pixels, int32_t channel,
                                  const unsigned char* mask) {
  const size_t n = size_t(s.width) * size_t(s.height);
  for (size_t i = 0; i < n; ++i) {
    if (mask && !(mask[i >> 3] & (0x80u >> (i & 7)))) continue;
    double v = sample(s, pixels, i, channel);
    if ((hasIgnore_ && v == ignore_) || std::isnan(v)) continue;
    if (count_ == 0 || v < min_) min_ = v;
    if (count_ == 0 || v > max_) max_ = v;
    ++count_;
    sum_ += v;
    sumSquares_ += v * v;
    int32_t bin = binOf(v);
    if (bin >= 0) ++histogram_[size_t(bin)];
  }
}

int32_t QoStatistics::binOf(double v) const {
  if (histogram_.empty()) return -1;
  const int32_t bins = int32_t(histogram_.size());
  int32_t bin;
  if (binType_ == 3) {
    double range = max_ - min_;
    bin = range > 0 ? int32_t((v - min_) / range * bins) : 0;
  } else {
    bin = int32_t(v - binBase_);
  }
  if (bin < 0) return -1;
  return bin >= bins ? bins - 1 : bin;
}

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
  if (o.count_ == 0) return;
  if (count_ == 0 || o.min_ < min_) min_ = o.min_;
  if (count_ == 0 || o.max_ > max_) max_ = o.max_;
  count_ += o.count_;
  sum_ += o.sum_;
  sumSquares_ += o.sumSquares_;
}

void QoStatistics::addHistogram(const std::vector<int64_t>& bins) {
  if (bins.size() != histogram_.size()) return;
  for (size_t i = 0; i < bins.size(); ++i) histogram_[i] += bins[i];
}

double QoStatistics::getStdDev() const {
  if (count_ == 0) return 0;
  double mean = sum_ / double(count_);
  double var = sumSquares_ / double(count_) - mean * mean;
  return var > 0 ? std::sqrt(var) : 0;
}

std::vector<unsigned char> QoStatistics::serialize() const {
  std::vector<unsigned char> b;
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
  if (!d || length < kFixed || get32(d) != length) return QO_TILE_LENGTH_MISMATCH;
  const uint32_t bins = get32(d + 8);
  if (length != kFixed + size_t(bins) * 8) return QO_TILE_LENGTH_MISMATCH;
  binType_ = int32_t(get32(d + 4));
  count_ = int64_t(get64(d + 12));
  min_ = getd(d + 20);
  max_ = getd(d + 28);
  const double mean = getd(d + 36), dev = getd(d + 44);
  sum_ = mean * double(count_);
  sumSquares_ = (dev * dev + mean * mean) * double(count_);
  histogram_.resize(bins);
  for (uint32_t i = 0; i < bins; ++i) histogram_[i] = int64_t(get64(d + kFixed + size_t(i) * 8));
  return 0;
}
