// Integer codings of stored headers and lineage lists. Frozen: see docs/core-formats.md.
#include "vyr/core/varint.h"

namespace {

// Zig-zag keeps small negative values short: 0,-1,1,-2,... -> 0,1,2,3,...
uint64_t zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t unzigzag(uint64_t z) { return static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1)); }

int64_t varint64_size(int64_t v) {
  uint64_t z = zigzag(v);
  int64_t n = 1;
  while (z >= 0x80) {
    z >>= 7;
    ++n;
  }
  return n;
}

}  // namespace

extern "C" {

uint8_t* MUB_encode_varLONG(int32_t value, uint8_t* pos, const uint8_t* end) {
  if (!pos || !end || end - pos < MUB_VARLONG_SIZE) return nullptr;
  auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < MUB_VARLONG_SIZE; ++i) pos[i] = static_cast<uint8_t>(u >> (8 * i));
  return pos + MUB_VARLONG_SIZE;
}

const uint8_t* MUB_decode_varLONG(const uint8_t* pos, const uint8_t* end, int32_t* value) {
  if (!pos || !end || !value || end - pos < MUB_VARLONG_SIZE) return nullptr;
  uint32_t u = 0;
  for (int i = 0; i < MUB_VARLONG_SIZE; ++i) u |= static_cast<uint32_t>(pos[i]) << (8 * i);
  *value = static_cast<int32_t>(u);
  return pos + MUB_VARLONG_SIZE;
}

uint8_t* MUB_encode_varINT64(int64_t value, uint8_t* pos, const uint8_t* end) {
  if (!pos || !end || end - pos < varint64_size(value)) return nullptr;
  uint64_t z = zigzag(value);
  while (z >= 0x80) {
    *pos++ = static_cast<uint8_t>(z | 0x80);
    z >>= 7;
  }
  *pos++ = static_cast<uint8_t>(z);
  return pos;
}

const uint8_t* MUB_decode_varINT64(const uint8_t* pos, const uint8_t* end, int64_t* value) {
  if (!pos || !end || !value) return nullptr;
  uint64_t z = 0;
  for (int i = 0; i < MUB_VARINT64_MAX_SIZE; ++i) {
    if (pos + i >= end) return nullptr;  // truncated
    uint8_t b = pos[i];
    // The tenth byte carries only the top bit of the 64.
    if (i == MUB_VARINT64_MAX_SIZE - 1 && b > 1) return nullptr;
    z |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) {
      // A zero final byte after a continuation is a padded (non-canonical) form.
      if (i > 0 && b == 0) return nullptr;
      *value = unzigzag(z);
      return pos + i + 1;
    }
  }
  return nullptr;
}

int64_t MUB_size_varLONG_array(const int32_t* values, int64_t count) {
  if (!values || count <= 0) return 0;
  return count * MUB_VARLONG_SIZE;
}

int64_t MUB_size_varINT64_array(const int64_t* values, int64_t count) {
  if (!values || count <= 0) return 0;
  int64_t total = 0;
  for (int64_t i = 0; i < count; ++i) total += varint64_size(values[i]);
  return total;
}

}  // extern "C"
