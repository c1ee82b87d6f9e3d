// Whole-document compression over zlib (zlib format, RFC 1950, default level).
#include "vyr/core/deflate.h"

#include <zlib.h>

#include <climits>
#include <new>

#include "vyr/errors.h"

struct MUB_ZSTREAM {
  z_stream z{};
  bool compress = false;
};

namespace {

int32_t make_stream(MUB_ZSTREAM** out, bool compress) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* s = new (std::nothrow) MUB_ZSTREAM;
  if (!s) return QO_CORE_OUT_OF_MEMORY;
  s->compress = compress;
  int rc = compress ? deflateInit(&s->z, Z_DEFAULT_COMPRESSION) : inflateInit(&s->z);
  if (rc != Z_OK) {
    delete s;
    return QO_CORE_OUT_OF_MEMORY;
  }
  *out = s;
  return QO_SUCCESS;
}

// zlib counts in uInt; documents are far below 4 GiB, larger inputs are refused.
bool fits_uint(int64_t n) { return n >= 0 && static_cast<uint64_t>(n) <= UINT_MAX; }

}  // namespace

extern "C" {

int32_t MUB_deflate_init(MUB_ZSTREAM** out) { return make_stream(out, true); }
int32_t MUB_inflate_init(MUB_ZSTREAM** out) { return make_stream(out, false); }

int32_t MUB_deflate(MUB_ZSTREAM* s, const uint8_t* in, int64_t in_len, uint8_t* out,
                    int64_t out_capacity, int64_t* out_len) {
  if (!s || !s->compress || !out || !out_len || (!in && in_len > 0)) return QO_INVALID_POINTER;
  *out_len = 0;
  if (!fits_uint(in_len) || out_capacity < 0) return QO_INVALID_PARAM_VALUE;
  if (out_capacity > UINT_MAX) out_capacity = UINT_MAX;
  deflateReset(&s->z);
  static const Bytef none = 0;
  s->z.next_in = const_cast<Bytef*>(in ? in : &none);
  s->z.avail_in = static_cast<uInt>(in_len);
  s->z.next_out = out;
  s->z.avail_out = static_cast<uInt>(out_capacity);
  int rc = deflate(&s->z, Z_FINISH);
  if (rc != Z_STREAM_END) return rc == Z_OK || rc == Z_BUF_ERROR ? QO_INTEGRITY_VIOLATION : QO_FAILURE;
  *out_len = static_cast<int64_t>(s->z.total_out);
  return QO_SUCCESS;
}

int32_t MUB_inflate(MUB_ZSTREAM* s, const uint8_t* in, int64_t in_len, uint8_t* out,
                    int64_t out_capacity, int64_t* out_len) {
  if (!s || s->compress || !out_len || (!in && in_len > 0) || (!out && out_capacity > 0))
    return QO_INVALID_POINTER;
  *out_len = 0;
  if (!fits_uint(in_len) || out_capacity < 0) return QO_INVALID_PARAM_VALUE;
  if (out_capacity > UINT_MAX) out_capacity = UINT_MAX;  // no document is that long
  inflateReset(&s->z);
  static const Bytef none = 0;
  s->z.next_in = const_cast<Bytef*>(in ? in : &none);
  s->z.avail_in = static_cast<uInt>(in_len);
  // One spare byte tells "exactly full" from "would be longer".
  Bytef spare = 0;
  s->z.next_out = out_capacity > 0 ? out : &spare;
  s->z.avail_out = static_cast<uInt>(out_capacity > 0 ? out_capacity : 1);
  int rc = inflate(&s->z, Z_FINISH);
  if (rc == Z_BUF_ERROR && s->z.avail_out == 0 && out_capacity > 0) {
    s->z.next_out = &spare;
    s->z.avail_out = 1;
    rc = inflate(&s->z, Z_FINISH);
  }
  if (static_cast<int64_t>(s->z.total_out) > out_capacity) return QO_INTEGRITY_VIOLATION;
  if (rc != Z_STREAM_END || s->z.avail_in != 0) {
    return rc == Z_MEM_ERROR ? QO_CORE_OUT_OF_MEMORY : QO_INVALID_PARAM_VALUE;
  }
  *out_len = static_cast<int64_t>(s->z.total_out);
  return QO_SUCCESS;
}

void MUB_deflate_end(MUB_ZSTREAM* s) {
  if (!s) return;
  if (s->compress)
    deflateEnd(&s->z);
  else
    inflateEnd(&s->z);
  delete s;
}

void MUB_inflate_end(MUB_ZSTREAM* s) { MUB_deflate_end(s); }

}  // extern "C"
