// Packing of the password a parent hands to a server it starts. The packed text is
// bound to the server's release and carries a check value, so a text packed for
// another release, or damaged on the way, is refused instead of giving a wrong
// password. The key comes from the setting VYRPACKKEY (read once); parent and server
// must share it. Layout: docs/core-formats.md, "Password packing".
#include "vyr/core/unpack.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/random.h>

#include "vyr/errors.h"

namespace {

constexpr const char* kDefaultKey = "vyr-parent-channel";
constexpr unsigned char kVersion = 1;
constexpr size_t kNonce = 8;
constexpr size_t kTag = 8;
constexpr size_t kMaxPassword = 255;

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of data under the 128-bit key (k0, k1).
uint64_t siphash(uint64_t k0, uint64_t k1, const unsigned char* data, size_t n) {
  uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
  uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  size_t full = n & ~size_t(7);
  for (size_t i = 0; i < full; i += 8) {
    uint64_t m = 0;
    for (int j = 7; j >= 0; --j) m = (m << 8) | data[i + size_t(j)];
    v3 ^= m; round(); round(); v0 ^= m;
  }
  uint64_t last = uint64_t(n & 0xFF) << 56;
  for (size_t j = 0; j < (n & 7); ++j) last |= uint64_t(data[full + j]) << (8 * j);
  v3 ^= last; round(); round(); v0 ^= last;
  v2 ^= 0xFF;
  round(); round(); round(); round();
  return v0 ^ v1 ^ v2 ^ v3;
}

struct Key {
  uint64_t k0, k1;
};

const Key& pack_key() {
  static Key key;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* text = std::getenv("VYRPACKKEY");
    if (!text || !*text) text = kDefaultKey;
    auto p = reinterpret_cast<const unsigned char*>(text);
    size_t n = std::strlen(text);
    key.k0 = siphash(0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL, p, n);
    key.k1 = siphash(0x1716151413121110ULL, 0x1F1E1D1C1B1A1918ULL, p, n);
  });
  return key;
}

void put_le(unsigned char* out, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

// XORs data with the key stream of (release, nonce): block i is SipHash of
// "S" | release (4 bytes LE) | nonce | i (4 bytes LE).
void apply_stream(const Key& k, int32_t release, const unsigned char* nonce, unsigned char* data, size_t n) {
  unsigned char in[1 + 4 + kNonce + 4];
  in[0] = 'S';
  put_le(in + 1, uint32_t(release), 4);
  std::memcpy(in + 5, nonce, kNonce);
  for (size_t i = 0; i * 8 < n; ++i) {
    put_le(in + 5 + kNonce, uint32_t(i), 4);
    unsigned char block[8];
    put_le(block, siphash(k.k0, k.k1, in, sizeof in), 8);
    for (size_t j = 0; j < 8 && i * 8 + j < n; ++j) data[i * 8 + j] ^= block[j];
  }
}

// Check value: SipHash of "T" | release (4 bytes LE) | version | nonce | packed bytes.
uint64_t check_value(const Key& k, int32_t release, const unsigned char* body, size_t n) {
  std::string in(1 + 4, '\0');
  in[0] = 'T';
  put_le(reinterpret_cast<unsigned char*>(in.data()) + 1, uint32_t(release), 4);
  in.append(reinterpret_cast<const char*>(body), n);
  return siphash(k.k0, k.k1, reinterpret_cast<const unsigned char*>(in.data()), in.size());
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode64(const unsigned char* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = uint32_t(p[i]) << 16;
    if (i + 1 < n) v |= uint32_t(p[i + 1]) << 8;
    if (i + 2 < n) v |= p[i + 2];
    size_t chars = n - i >= 3 ? 4 : n - i + 1;
    for (size_t j = 0; j < chars; ++j) out += kAlphabet[(v >> (18 - 6 * j)) & 63];
  }
  return out;
}

bool decode64(const char* s, std::string& out) {
  size_t n = std::strlen(s);
  if (n % 4 == 1) return false;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < n; ++i) {
    const char* hit = std::strchr(kAlphabet, s[i]);
    if (!hit || !s[i]) return false;
    acc = (acc << 6) | uint32_t(hit - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return (acc & ((1u << bits) - 1)) == 0;  // unused low bits must be zero
}

}  // namespace

extern "C" {

int32_t MUB_string_pack(const char* password, int32_t release, char* out, int32_t capacity) {
  if (!password || !out) return QO_INVALID_POINTER;
  size_t n = std::strlen(password);
  if (n > kMaxPassword) return QO_INVALID_PARAM_VALUE;
  try {
    std::string body(1 + kNonce + n + kTag, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    b[0] = kVersion;
    if (getrandom(b + 1, kNonce, 0) != ssize_t(kNonce)) return QO_FAILURE;
    std::memcpy(b + 1 + kNonce, password, n);
    const Key& k = pack_key();
    apply_stream(k, release, b + 1, b + 1 + kNonce, n);
    put_le(b + 1 + kNonce + n, check_value(k, release, b, 1 + kNonce + n), kTag);
    std::string text = encode64(b, body.size());
    std::memset(b, 0, body.size());
    if (capacity <= 0 || text.size() + 1 > size_t(capacity)) return QO_ICU_CAPACITY;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t MUB_string_unpack(const char* packed, int32_t release, char* out, int32_t capacity) {
  if (!packed || !out) return QO_INVALID_POINTER;
  if (capacity > 0) out[0] = 0;
  try {
    std::string body;
    if (std::strlen(packed) > MUB_PACKED_MAX || !decode64(packed, body)) return QO_INVALID_USER;
    if (body.size() < 1 + kNonce + kTag) return QO_INVALID_USER;
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    if (b[0] != kVersion) return QO_INVALID_USER;
    size_t n = body.size() - 1 - kNonce - kTag;
    const Key& k = pack_key();
    unsigned char want[kTag];
    put_le(want, check_value(k, release, b, 1 + kNonce + n), kTag);
    unsigned diff = 0;
    for (size_t i = 0; i < kTag; ++i) diff |= unsigned(want[i] ^ b[1 + kNonce + n + i]);
    if (diff != 0) return QO_INVALID_USER;
    if (capacity <= 0 || n + 1 > size_t(capacity)) return QO_ICU_CAPACITY;
    apply_stream(k, release, b + 1, b + 1 + kNonce, n);
    if (std::memchr(b + 1 + kNonce, 0, n)) {
      std::memset(b, 0, body.size());
      return QO_INVALID_USER;
    }
    std::memcpy(out, b + 1 + kNonce, n);
    out[n] = 0;
    std::memset(b, 0, body.size());
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
