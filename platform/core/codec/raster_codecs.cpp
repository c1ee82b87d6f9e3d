// The JPEG and JPEG 2000 tile codecs, a library of their own (libvyrrastercodec.so) that
// the core library opens with the first tile that needs one: libjpeg and OpenJPEG are not
// loaded by every program start. Memory only; a library failure is a code, never a jump
// out of the caller (libjpeg's error exit returns through setjmp here).
#include "vyr/core/raster_codec_library.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <openjpeg.h>

#include "vyr/errors.h"
#include "vyr/no_throw.h"

namespace {

// ---- JPEG ----

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to mgr, and jpeg_fail casts it to the
  // whole JpegError to reach jump.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return; the jump lands in the setjmp of the encode or
// decode that is running.
void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Replaces libjpeg's own handler, which would print warnings to stderr.
void jpeg_quiet(j_common_ptr, int) {}

// Takes interleaved 8-bit samples. libjpeg compresses into memory it allocates itself, which is
// then copied to out. Three channels are declared RGB, any other count grayscale.
int32_t jpeg_encode(const RasterTileShape& s, const unsigned char* pixels, int32_t quality,
                    std::vector<unsigned char>* out) {
  jpeg_compress_struct c{};
  JpegError err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Set before jpeg_create_compress, which can already fail through error_exit. c starts zeroed,
  // so destroying it is valid even then.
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
  // Needs in_color_space, and resets quality and sampling, so those two are set after it.
  jpeg_set_defaults(&c);
  // A quality outside 1 to 100 falls back to 75: both 0 and 101 give 75.
  jpeg_set_quality(&c, quality > 0 && quality <= 100 ? quality : 75, TRUE);
  // Every channel at full resolution: a tile's colours stay where its pixels are.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  // One byte per sample: 256 RGB pixels make a row of 768 bytes.
  const size_t stride = size_t(s.width) * size_t(s.channels);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels + stride * c.next_scanline);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // jpeg_finish_compress has stored the final buffer and size. The memory is not part of c, so it
  // outlives the destroy and is freed here.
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
  // Checked before any pixel is written: the rows below are placed by the width and channels of s,
  // so a larger image would run past out.
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || int32_t(d.image_width) != s.width ||
      int32_t(d.image_height) != s.height || d.num_components != s.channels) {
    jpeg_destroy_decompress(&d);
    return QO_TILE_LENGTH_MISMATCH;
  }
  // jpeg_read_header picks a default colour space, so the override has to come after it and before
  // decoding starts.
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
  // Non-null only when encoding; mem_skip and mem_seek take that as the sign that the data may
  // grow.
  std::vector<unsigned char>* out = nullptr;  // writing
  const unsigned char* in = nullptr;          // reading
  size_t length = 0;
  size_t at = 0;
};

// At the end of the data OpenJPEG expects -1, not 0. Just before it the read is short: with 10
// bytes left, a request for 16 returns 10.
OPJ_SIZE_T mem_read(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemStream*>(user);
  if (m->at >= m->length) return OPJ_SIZE_T(-1);
  size_t take = std::min(size_t(n), m->length - m->at);
  std::memcpy(buffer, m->in + m->at, take);
  m->at += take;
  return take;
}
// Writes at the current position, not at the end, because the encoder may seek back to fill in
// earlier bytes: with 100 bytes stored, 4 bytes written at 20 leave the size at 100.
OPJ_SIZE_T mem_write(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemStream*>(user);
  if (m->out->size() < m->at + n) m->out->resize(m->at + n);
  std::memcpy(m->out->data() + m->at, buffer, n);
  m->at += n;
  return n;
}
// Returns the distance really moved. When reading, a skip is cut at the end: at 90 of 100,
// skipping 20 moves 10. A step back beyond the start returns -1 and moves nothing.
OPJ_OFF_T mem_skip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemStream*>(user);
  size_t limit = m->out ? std::numeric_limits<size_t>::max() : m->length;
  if (n < 0 && size_t(-n) > m->at) return -1;
  if (n > 0 && m->at + size_t(n) > limit) n = OPJ_OFF_T(limit - m->at);
  m->at += n;
  return n;
}
// When writing, a position past the end is accepted; the next mem_write grows the vector to reach
// it.
OPJ_BOOL mem_seek(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemStream*>(user);
  if (n < 0 || (!m->out && size_t(n) > m->length)) return OPJ_FALSE;
  m->at = size_t(n);
  return OPJ_TRUE;
}

// The stream only borrows m, as the null free function shows, so m must outlive it.
opj_stream_t* mem_stream(MemStream* m, bool input) {
  opj_stream_t* s = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
  if (!s) return nullptr;
  opj_stream_set_user_data(s, m, nullptr);
  opj_stream_set_read_function(s, mem_read);
  opj_stream_set_write_function(s, mem_write);
  opj_stream_set_skip_function(s, mem_skip);
  opj_stream_set_seek_function(s, mem_seek);
  // The decoder works out from this how many bytes are left.
  if (input) opj_stream_set_user_data_length(s, m->length);
  return s;
}

// index counts samples, not bytes. Two-byte samples have the low byte first: 0x34, 0x12 gives
// 0x1234.
uint32_t sample_at(const RasterTileShape& s, const unsigned char* p, size_t index) {
  if (s.bytes_per_sample == 1) return p[index];
  return uint32_t(p[index * 2]) | uint32_t(p[index * 2 + 1]) << 8;
}

// Splits the interleaved pixels into one plane per channel, as OpenJPEG wants them: pixel 2 of
// channel 1 in an RGB tile is sample 2 * 3 + 1 = 7. After a failure out may hold part of a
// codestream, so go by the return code.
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
  // A rate of 0 sets no size target, so the single layer keeps all the data.
  parameters.tcp_rates[0] = 0;
  // Each further resolution halves the tile, up to 5 and as long as both sides keep 8 pixels: 32
  // by 32 gives 3 (32, 16, 8), 10 by 256 gives 1.
  int32_t levels = 1;
  while (levels < 5 && (s.width >> levels) >= 8 && (s.height >> levels) >= 8) ++levels;
  parameters.numresolution = levels;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  MemStream m;
  out->clear();
  m.out = out;
  opj_stream_t* stream = codec ? mem_stream(&m, false) : nullptr;
  // Each step needs the one before it. The chain stops at the first failure, and the cleanup below
  // runs either way.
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
  // The copy below reads width times height samples from each channel, so a subsampled or empty
  // one has to be refused first.
  for (int32_t c = 0; ok && c < s.channels; ++c)
    ok = int32_t(image->comps[c].w) == s.width && int32_t(image->comps[c].h) == s.height && image->comps[c].data;
  if (ok) {
    out->resize(s.pixelBytes());
    const size_t n = size_t(s.width) * size_t(s.height);
    for (int32_t c = 0; c < s.channels; ++c)
      for (size_t i = 0; i < n; ++i) {
        OPJ_INT32 v = image->comps[c].data[i];
        // Back to interleaved order: pixel 2, channel 1 of a two-byte RGB tile starts at byte (2 *
        // 3 + 1) * 2 = 14, low byte first as in sample_at.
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

}  // namespace

extern "C" {

// C linkage keeps the name plain for lookup in the opened library. A std::vector crosses the
// boundary, so both sides need the same C++ runtime. s is dereferenced unchecked and must not be
// null.
VYR_EXPORT int32_t vyr_raster_jpeg_encode(const RasterTileShape* s, const unsigned char* pixels, int32_t quality,
                                          std::vector<unsigned char>* out) {
  return vyr::no_throw(QO_OUT_OF_MEMORY, QO_FAILURE, [&] { return jpeg_encode(*s, pixels, quality, out); });
}

VYR_EXPORT int32_t vyr_raster_jpeg_decode(const RasterTileShape* s, const unsigned char* data, size_t length,
                                          std::vector<unsigned char>* pixels) {
  return vyr::no_throw(QO_OUT_OF_MEMORY, QO_FAILURE, [&] { return jpeg_decode(*s, data, length, pixels); });
}

// Takes no quality, since the encoding is always the reversible one.
VYR_EXPORT int32_t vyr_raster_j2k_encode(const RasterTileShape* s, const unsigned char* pixels,
                                         std::vector<unsigned char>* out) {
  return vyr::no_throw(QO_OUT_OF_MEMORY, QO_FAILURE, [&] { return j2k_encode(*s, pixels, out); });
}

VYR_EXPORT int32_t vyr_raster_j2k_decode(const RasterTileShape* s, const unsigned char* data, size_t length,
                                         std::vector<unsigned char>* pixels) {
  return vyr::no_throw(QO_OUT_OF_MEMORY, QO_FAILURE, [&] { return j2k_decode(*s, data, length, pixels); });
}

}  // extern "C"
