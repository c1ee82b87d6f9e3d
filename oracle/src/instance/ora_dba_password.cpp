// A salted SHA-256 of the administration password, made at open and wiped at close.
#include "instance/ora_dba_password.h"

#include <cstring>
#include <random>
#include <vector>

namespace vyr::ora {

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void wipe_bytes(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n--) *v++ = 0;
}

// Salt, then the password's UTF-16 units, hashed.
void salted(const uint8_t salt[16], const char16_t* pw, size_t len, uint8_t out[32]) {
  std::vector<uint8_t> data(16 + len * 2);
  std::memcpy(data.data(), salt, 16);
  for (size_t i = 0; i < len; ++i) {
    data[16 + 2 * i] = uint8_t(pw[i] & 0xFF);
    data[17 + 2 * i] = uint8_t(pw[i] >> 8);
  }
  sha256(data.data(), data.size(), out);
  wipe_bytes(data.data(), data.size());
}

}  // namespace

void sha256(const uint8_t* data, size_t size, uint8_t out[32]) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<uint8_t> m(data, data + size);
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  const uint64_t bits = uint64_t(size) * 8;
  for (int i = 7; i >= 0; --i) m.push_back(uint8_t(bits >> (8 * i)));
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(m[block + 4 * i]) << 24 | uint32_t(m[block + 4 * i + 1]) << 16 |
             uint32_t(m[block + 4 * i + 2]) << 8 | uint32_t(m[block + 4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
  }
  wipe_bytes(m.data(), m.size());
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

void db_dba_password_keep(DB_INSTANCE* inst, const std::u16string& password) {
  std::random_device random;
  for (size_t i = 0; i < sizeof inst->dba_salt; i += 4) {
    const uint32_t r = random();
    std::memcpy(inst->dba_salt + i, &r, 4);
  }
  salted(inst->dba_salt, password.data(), password.size(), inst->dba_hash);
  inst->dba_hash_set = 1;
}

int db_dba_password_matches(const DB_INSTANCE* inst, const VYRWCHAR* password) {
  if (!inst->dba_hash_set || !password) return 0;
  size_t len = 0;
  while (password[len]) ++len;
  uint8_t h[32];
  salted(inst->dba_salt, password, len, h);
  uint8_t diff = 0;
  for (int i = 0; i < 32; ++i) diff |= uint8_t(h[i] ^ inst->dba_hash[i]);
  wipe_bytes(h, sizeof h);
  return diff == 0 ? 1 : 0;
}

void db_dba_password_wipe(DB_INSTANCE* inst) {
  wipe_bytes(inst->dba_salt, sizeof inst->dba_salt);
  wipe_bytes(inst->dba_hash, sizeof inst->dba_hash);
  inst->dba_hash_set = 0;
}

}  // namespace vyr::ora
