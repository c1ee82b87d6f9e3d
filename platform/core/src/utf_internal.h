// UTF-8 / UTF-16 decoding and encoding shared by the string, formatting and conversion
// code of the runtime. Invalid input decodes to U+FFFD, one bad unit at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr::core::detail {

constexpr char32_t kReplacement = 0xFFFD;

inline size_t wlen(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

inline size_t wnlen(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// Decodes one code point at p (p < end) and advances p past it.
inline char32_t utf8_next(const unsigned char*& p, const unsigned char* end) {
  unsigned char b = *p++;
  if (b < 0x80) return b;
  int extra;
  char32_t cp, min;
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1; cp = b & 0x1F; min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2; cp = b & 0x0F; min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3; cp = b & 0x07; min = 0x10000;
  } else {
    return kReplacement;
  }
  const unsigned char* q = p;
  for (int i = 0; i < extra; ++i) {
    if (q >= end || (*q & 0xC0) != 0x80) return kReplacement;  // p stays after the lead byte
    cp = (cp << 6) | (*q++ & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  p = q;
  return cp;
}

// Decodes one code point at p (p < end); a lone surrogate gives U+FFFD.
inline char32_t utf16_next(const char16_t*& p, const char16_t* end) {
  char16_t u = *p++;
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
    char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(*p) - 0xDC00);
    ++p;
    return cp;
  }
  return kReplacement;
}

inline int utf8_encode(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

inline int utf16_encode(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    out[0] = char16_t(cp);
    return 1;
  }
  cp -= 0x10000;
  out[0] = char16_t(0xD800 + (cp >> 10));
  out[1] = char16_t(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Appends the UTF-16 form of UTF-8 [s, s+n) to out.
template <class Str>
void append_utf16(Str& out, const char* s, size_t n) {
  auto p = reinterpret_cast<const unsigned char*>(s);
  auto end = p + n;
  char16_t buf[2];
  while (p < end) out.append(buf, size_t(utf16_encode(utf8_next(p, end), buf)));
}

// Appends the UTF-8 form of UTF-16 [s, s+n) to out.
template <class Str>
void append_utf8(Str& out, const char16_t* s, size_t n) {
  const char16_t* end = s + n;
  char buf[4];
  while (s < end) out.append(buf, size_t(utf8_encode(utf16_next(s, end), buf)));
}

inline char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// Reads a UTF-8 text as a sequence of UTF-16 units (for wide-against-narrow work).
class Utf8Units {
 public:
  Utf8Units(const char* s, const char* end)
      : p_(reinterpret_cast<const unsigned char*>(s)), end_(reinterpret_cast<const unsigned char*>(end)) {}
  // Next unit, or 0 at the end.
  char16_t next() {
    if (pending_) {
      char16_t u = pending_;
      pending_ = 0;
      return u;
    }
    if (p_ >= end_) return 0;
    char16_t buf[2];
    int n = utf16_encode(utf8_next(p_, end_), buf);
    if (n == 2) pending_ = buf[1];
    return buf[0];
  }
  bool done() const { return !pending_ && p_ >= end_; }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
  char16_t pending_ = 0;
};

}  // namespace vyr::core::detail
