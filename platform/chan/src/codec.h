// Wire encoding shared by the channel, the record codecs and the stream buffers:
// big-endian values, int16 widened to 4 bytes, strings as a 32-bit count (all ones =
// null) followed by UTF-16 units or UTF-8 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <vyr/types.h>

namespace vyr::chan {

constexpr uint32_t kNullCount = 0xFFFFFFFFu;

// Appends encoded values to a byte vector.
struct Sink {
  std::vector<uint8_t>& out;
  void u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
  }
  void u64(uint64_t v) {
    u32(uint32_t(v >> 32));
    u32(uint32_t(v));
  }
  void i16(int16_t v) { u32(uint32_t(int32_t(v))); }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void i64(int64_t v) { u64(uint64_t(v)); }
  void f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u32(u);
  }
  void f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    u64(u);
  }
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void date(const struct tm& t) {
    const int f[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon,
                      t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    for (int v : f) i32(v);
  }
  // `s` null -> null string; `n` units.
  void wstr(const VYRWCHAR* s, size_t n) {
    if (!s) return u32(kNullCount);
    u32(uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
      uint8_t b[2] = {uint8_t(s[i] >> 8), uint8_t(s[i])};
      out.insert(out.end(), b, b + 2);
    }
  }
  void nstr(const char* s, size_t n) {
    if (!s) return u32(kNullCount);
    u32(uint32_t(n));
    bytes(s, n);
  }
};

// Length up to `cap` units; `cap` itself when no terminator lies within.
inline size_t wnlen(const VYRWCHAR* s, size_t cap) {
  size_t n = 0;
  while (n < cap && s[n]) ++n;
  return n;
}

// Decoding over any source with `bool get(void*, size_t)` (exactly n bytes or failure)
// and `bool skip(size_t)`.
template <class Src>
bool get_u32(Src& s, uint32_t& v) {
  uint8_t b[4];
  if (!s.get(b, 4)) return false;
  v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return true;
}
template <class Src>
bool get_u64(Src& s, uint64_t& v) {
  uint32_t hi, lo;
  if (!get_u32(s, hi) || !get_u32(s, lo)) return false;
  v = (uint64_t(hi) << 32) | lo;
  return true;
}
template <class Src>
bool get_i32(Src& s, int32_t& v) {
  uint32_t u;
  if (!get_u32(s, u)) return false;
  v = int32_t(u);
  return true;
}
// A 16-bit value carried as 4 bytes must fit 16 bits.
template <class Src>
bool get_i16(Src& s, int16_t& v) {
  int32_t w;
  if (!get_i32(s, w) || w < INT16_MIN || w > INT16_MAX) return false;
  v = int16_t(w);
  return true;
}
template <class Src>
bool get_i64(Src& s, int64_t& v) {
  uint64_t u;
  if (!get_u64(s, u)) return false;
  v = int64_t(u);
  return true;
}
template <class Src>
bool get_f32(Src& s, float& v) {
  uint32_t u;
  if (!get_u32(s, u)) return false;
  std::memcpy(&v, &u, 4);
  return true;
}
template <class Src>
bool get_f64(Src& s, double& v) {
  uint64_t u;
  if (!get_u64(s, u)) return false;
  std::memcpy(&v, &u, 8);
  return true;
}
template <class Src>
bool get_date(Src& s, struct tm& t) {
  int32_t f[9];
  for (int32_t& v : f)
    if (!get_i32(s, v)) return false;
  std::memset(&t, 0, sizeof t);
  t.tm_sec = f[0];
  t.tm_min = f[1];
  t.tm_hour = f[2];
  t.tm_mday = f[3];
  t.tm_mon = f[4];
  t.tm_year = f[5];
  t.tm_wday = f[6];
  t.tm_yday = f[7];
  t.tm_isdst = f[8];
  return true;
}
template <class Src>
bool get_units(Src& s, VYRWCHAR* dst, size_t n) {
  uint8_t b[512];
  while (n > 0) {
    size_t take = n < 256 ? n : 256;
    if (!s.get(b, take * 2)) return false;
    for (size_t i = 0; i < take; ++i) dst[i] = VYRWCHAR((b[2 * i] << 8) | b[2 * i + 1]);
    dst += take;
    n -= take;
  }
  return true;
}
// Wide string into a fixed area of `cap` units (terminator included). A longer string
// fails; null reads as empty.
template <class Src>
bool get_wstr_fixed(Src& s, VYRWCHAR* dst, size_t cap, bool* was_null = nullptr) {
  uint32_t n;
  if (cap == 0 || !get_u32(s, n)) return false;
  if (was_null) *was_null = (n == kNullCount);
  if (n == kNullCount) {
    dst[0] = 0;
    return true;
  }
  if (n >= cap || !get_units(s, dst, n)) return false;
  dst[n] = 0;
  return true;
}
template <class Src>
bool get_nstr_fixed(Src& s, char* dst, size_t cap) {
  uint32_t n;
  if (cap == 0 || !get_u32(s, n)) return false;
  if (n == kNullCount) {
    dst[0] = 0;
    return true;
  }
  if (n >= cap || !s.get(dst, n)) return false;
  dst[n] = 0;
  return true;
}

// A source over bytes already in memory; never reads past its end.
struct SpanSource {
  const uint8_t* p;
  size_t left;
  bool get(void* dst, size_t n) {
    if (n > left) return false;
    std::memcpy(dst, p, n);
    p += n;
    left -= n;
    return true;
  }
  bool skip(size_t n) {
    if (n > left) return false;
    p += n;
    left -= n;
    return true;
  }
};

}  // namespace vyr::chan
