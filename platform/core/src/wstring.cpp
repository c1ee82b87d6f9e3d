// UTF-16 string primitives with C meaning, wide-against-narrow forms and conversions.
#include "vyr/core/wstring.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "utf_internal.h"
#include "vyr/errors.h"

using namespace vyr::core::detail;

namespace {

// Reduces a unit difference to -1, 0 or 1, so callers may test for exact values.
int32_t sign_of(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares up to n units (n == 0: no limit) of two unit sources.
template <class A, class B>
int32_t compare_units(A next_a, B next_b, size_t n, bool fold) {
  // Because 0 stands for no limit, a caller whose count of 0 means "compare nothing" has to return
  // before it gets here.
  for (size_t i = 0; n == 0 || i < n; ++i) {
    char16_t a = next_a();
    char16_t b = next_b();
    if (fold) {
      a = ascii_lower(a);
      b = ascii_lower(b);
    }
    // The order is by code unit, not by code point: U+1F600 starts with 0xD83D and so sorts before
    // U+FF01.
    if (a != b) return sign_of(int(a) - int(b));
    // Both units are equal here, so a zero means both strings end together. Stopping now keeps
    // either source from being read past its terminator.
    if (a == 0) return 0;
  }
  return 0;
}

int32_t wcompare(const VYRWCHAR* a, const VYRWCHAR* b, size_t n, bool fold) {
  // Two null pointers are equal, and a null sorts before any string, even an empty one.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  size_t ia = 0, ib = 0;
  return compare_units([&] { return a[ia++]; }, [&] { return b[ib++]; }, n, fold);
}

// Compares without building a converted copy: the narrow side is decoded unit by unit as the loop
// asks for it. The limit n counts UTF-16 units, not bytes, and n <= 0 compares the strings whole.
int32_t wacompare(const VYRWCHAR* w, const char* a, int32_t n, bool fold) {
  if (!w || !a) return (!w && !a) ? 0 : (w ? 1 : -1);
  if (n < 0) n = 0;
  Utf8Units units(a, a + std::strlen(a));
  size_t iw = 0;
  return compare_units([&] { return w[iw++]; }, [&] { return units.next(); }, size_t(n), fold);
}

// Tries each start position in turn. The test of h[i] ends a partial match at the terminator, so a
// needle longer than the remaining text is not read past it. The result points into hay.
VYRWCHAR* wsearch(const VYRWCHAR* hay, const std::u16string& needle, bool fold) {
  if (needle.empty()) return const_cast<VYRWCHAR*>(hay);
  for (const VYRWCHAR* h = hay; *h; ++h) {
    size_t i = 0;
    while (i < needle.size() && h[i] &&
           (fold ? ascii_lower(h[i]) == ascii_lower(needle[i]) : h[i] == needle[i]))
      ++i;
    if (i == needle.size()) return const_cast<VYRWCHAR*>(h);
  }
  return nullptr;
}

// Covers just these four characters; vertical tab and form feed are not blanks here, unlike in
// MUB_wtoi.
bool is_blank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Converts UTF-8 [in, in+n) into out (room for cap units with the terminator).
int32_t to_utf16(VYRWCHAR* out, size_t cap, const char* in, size_t n) {
  // With no room even for the terminator, out is left unwritten.
  if (cap == 0) return QO_ICU_CAPACITY;
  auto p = reinterpret_cast<const unsigned char*>(in);
  auto end = p + n;
  size_t o = 0;
  while (p < end) {
    char16_t buf[2];
    int k = utf16_encode(utf8_next(p, end), buf);
    // One unit stays reserved for the terminator, and a character is stored whole or not at all.
    // With cap 4 and "aa" followed by an emoji, 2 + 2 exceeds 3, so out holds "aa" and the
    // capacity error is returned.
    if (o + size_t(k) > cap - 1) {
      out[o] = 0;
      return QO_ICU_CAPACITY;
    }
    for (int i = 0; i < k; ++i) out[o++] = buf[i];
  }
  out[o] = 0;
  return 0;
}

// Converts UTF-16 [in, in+n) into UTF-8 out (room for cap bytes with the terminator).
int32_t to_utf8(char* out, size_t cap, const VYRWCHAR* in, size_t n) {
  if (cap == 0) return QO_ICU_CAPACITY;
  const char16_t* p = in;
  const char16_t* end = in + n;
  size_t o = 0;
  while (p < end) {
    char buf[4];
    int k = utf8_encode(utf16_next(p, end), buf);
    // Same rule in bytes: with cap 4, "a€" needs 1 + 3 bytes and only 3 are free, so out holds
    // "a".
    if (o + size_t(k) > cap - 1) {
      out[o] = 0;
      return QO_ICU_CAPACITY;
    }
    std::memcpy(out + o, buf, size_t(k));
    o += size_t(k);
  }
  out[o] = 0;
  return 0;
}

// A negative count means the input is terminated. Otherwise at most count bytes are looked at, and
// an earlier terminator still ends the input.
size_t narrow_len(const char* in, int32_t count) {
  return count < 0 ? std::strlen(in) : strnlen(in, size_t(count));
}
size_t wide_len(const VYRWCHAR* in, int32_t count) {
  return count < 0 ? wlen(in) : wnlen(in, size_t(count));
}

}  // namespace

extern "C" {

int32_t MUB_wstrlen(const VYRWCHAR* s) { return s ? int32_t(wlen(s)) : 0; }

VYRWCHAR* MUB_wstrcpy(VYRWCHAR* dst, const VYRWCHAR* src) {
  size_t n = wlen(src);
  // memmove allows src and dst to overlap; the extra unit copies the terminator.
  std::memmove(dst, src, (n + 1) * sizeof(VYRWCHAR));
  return dst;
}

// Follows strncpy: "abc" with n = 5 writes two zeros after the text, but with n = 3 no terminator
// is written at all.
VYRWCHAR* MUB_wstrncpy(VYRWCHAR* dst, const VYRWCHAR* src, int32_t n) {
  if (n <= 0) return dst;
  size_t len = wnlen(src, size_t(n));
  std::memmove(dst, src, len * sizeof(VYRWCHAR));
  for (size_t i = len; i < size_t(n); ++i) dst[i] = 0;
  return dst;
}

VYRWCHAR* MUB_wstrcat(VYRWCHAR* dst, const VYRWCHAR* src) {
  MUB_wstrcpy(dst + wlen(dst), src);
  return dst;
}

// Unlike MUB_wstrncpy this one terminates the result, so dst needs room for its own text, up to n
// more units and the terminator.
VYRWCHAR* MUB_wstrncat(VYRWCHAR* dst, const VYRWCHAR* src, int32_t n) {
  if (n < 0) n = 0;
  VYRWCHAR* end = dst + wlen(dst);
  size_t len = wnlen(src, size_t(n));
  std::memmove(end, src, len * sizeof(VYRWCHAR));
  end[len] = 0;
  return dst;
}

int32_t MUB_wstrcmp(const VYRWCHAR* a, const VYRWCHAR* b) { return wcompare(a, b, 0, false); }
int32_t MUB_wstrncmp(const VYRWCHAR* a, const VYRWCHAR* b, int32_t n) {
  // The early return is needed because wcompare would take a limit of 0 as "compare everything".
  return n <= 0 ? 0 : wcompare(a, b, size_t(n), false);
}
int32_t MUB_wstrcasecmp(const VYRWCHAR* a, const VYRWCHAR* b) { return wcompare(a, b, 0, true); }
int32_t MUB_wstrncasecmp(const VYRWCHAR* a, const VYRWCHAR* b, int32_t n) {
  return n <= 0 ? 0 : wcompare(a, b, size_t(n), true);
}

VYRWCHAR* MUB_wstrchr(const VYRWCHAR* s, VYRWCHAR c) {
  for (;; ++s) {
    // Tested before the end check, so searching for 0 returns the address of the terminator.
    if (*s == c) return const_cast<VYRWCHAR*>(s);
    if (!*s) return nullptr;
  }
}

VYRWCHAR* MUB_wstrrchr(const VYRWCHAR* s, VYRWCHAR c) {
  const VYRWCHAR* found = nullptr;
  for (;; ++s) {
    // The terminator takes part too: for c = 0 it is the last match.
    if (*s == c) found = s;
    if (!*s) return const_cast<VYRWCHAR*>(found);
  }
}

VYRWCHAR* MUB_wstrstr(const VYRWCHAR* haystack, const VYRWCHAR* needle) {
  if (!haystack || !needle) return nullptr;
  try {
    // Copying the needle may throw when memory runs out. The exception must not leave a C
    // function, so it is reported as not found.
    return wsearch(haystack, std::u16string(needle), false);
  } catch (...) {
    return nullptr;
  }
}

VYRWCHAR* MUB_wmemset(VYRWCHAR* dst, VYRWCHAR c, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = c;
  return dst;
}

// The copy comes from malloc, so it has to be released with free. Null input and failed allocation
// both give null.
VYRWCHAR* MUB_wstrdup(const VYRWCHAR* s) {
  if (!s) return nullptr;
  size_t n = wlen(s) + 1;
  auto* d = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  if (d) std::memcpy(d, s, n * sizeof(VYRWCHAR));
  return d;
}

int32_t MUB_wtoi(const VYRWCHAR* s) {
  if (!s) return 0;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = (*s++ == '-');
  // The magnitude is capped at 2147483648, one above INT32_MAX, so that INT32_MIN can still be
  // reached by negation. "-2147483648" comes out exact, while "99999999999" is capped and then
  // lowered to 2147483647.
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;  // saturate, never overflow
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return int32_t(v);
}

int32_t MUB_wa_strcmp(const VYRWCHAR* w, const char* a, int32_t n, int32_t ignore_case) {
  return wacompare(w, a, n, ignore_case != 0);
}
int32_t MUB_wa_strcasecmp(const VYRWCHAR* w, const char* a, int32_t n) { return wacompare(w, a, n, true); }
// A count of 0 or less compares the whole strings here, whereas MUB_wstrncmp calls them equal.
int32_t MUB_wa_strncmp(const VYRWCHAR* w, const char* a, int32_t n) { return wacompare(w, a, n, false); }
int32_t MUB_wa_strncasecmp(const VYRWCHAR* w, const char* a, int32_t n) { return wacompare(w, a, n, true); }

VYRWCHAR* MUB_wa_strstr(const VYRWCHAR* w, const char* needle, int32_t ignore_case) {
  if (!w || !needle) return nullptr;
  try {
    // The needle is converted first so that the search compares like units. The conversion
    // allocates, hence the catch.
    return wsearch(w, vyr::core::utf8_to_utf16(needle), ignore_case != 0);
  } catch (...) {
    return nullptr;
  }
}

VYRWCHAR* MUB_wa_strcasestr(const VYRWCHAR* w, const char* needle) { return MUB_wa_strstr(w, needle, 1); }

VYRWCHAR* MUB_wa_strcat(VYRWCHAR* dst, const char* src) {
  VYRWCHAR* end = dst + wlen(dst);
  size_t n = std::strlen(src);
  // The capacity always suffices, so the result needs no check: a three-byte character becomes one
  // unit and a four-byte one becomes two. The caller has to provide the room in dst.
  to_utf16(end, n + 1, src, n);  // UTF-8 never needs more units than bytes
  return dst;
}

// Finds the first c that is not between open and close. In a'.'b.c with a quote as both
// delimiters, searching for a dot skips index 2 and returns index 5. An opener without a closer
// hides the rest of the string.
VYRWCHAR* MUB_dstrchr(const VYRWCHAR* s, VYRWCHAR c, VYRWCHAR open, VYRWCHAR close) {
  if (!s) return nullptr;
  bool inside = false;
  for (; *s; ++s) {
    if (inside) {
      if (*s == close) inside = false;
    } else if (*s == c) {
      return const_cast<VYRWCHAR*>(s);
    } else if (*s == open) {
      inside = true;
    }
  }
  // Searching for 0 gives the terminator, even when a region is still open.
  return c == 0 ? const_cast<VYRWCHAR*>(s) : nullptr;
}

// Follows the region rules of MUB_dstrchr but has to walk the whole string, since a later match
// replaces an earlier one.
VYRWCHAR* MUB_dstrrchr(const VYRWCHAR* s, VYRWCHAR c, VYRWCHAR open, VYRWCHAR close) {
  if (!s) return nullptr;
  const VYRWCHAR* found = nullptr;
  bool inside = false;
  for (; *s; ++s) {
    if (inside) {
      if (*s == close) inside = false;
    } else if (*s == c) {
      found = s;
    } else if (*s == open) {
      inside = true;
    }
  }
  return const_cast<VYRWCHAR*>(c == 0 ? s : found);
}

// Compacts in place: o cannot overtake i, so no unit is overwritten before it has been read.
// Returns the new length.
int32_t MUB_RemoveSpaces(VYRWCHAR* s) {
  if (!s) return 0;
  size_t o = 0;
  for (size_t i = 0; s[i]; ++i)
    if (!is_blank(s[i])) s[o++] = s[i];
  s[o] = 0;
  return int32_t(o);
}

// Bytes of multi-byte UTF-8 characters are 0x80 or above and cannot equal a blank, so such
// characters stay whole.
int32_t MUB_RemoveSpacesA(char* s) {
  if (!s) return 0;
  size_t o = 0;
  for (size_t i = 0; s[i]; ++i)
    if (!is_blank(static_cast<unsigned char>(s[i]))) s[o++] = s[i];
  s[o] = 0;
  return int32_t(o);
}

// No capacity is passed, so out must have room for one unit per input byte plus the terminator.
int32_t MUB_WCharsFromAChars(VYRWCHAR* out, const char* in, int32_t count) {
  if (!out || !in) return QO_INVALID_POINTER;
  size_t n = narrow_len(in, count);
  return to_utf16(out, n + 1, in, n);
}

int32_t MUB_ACharsFromWChars(char* out, const VYRWCHAR* in, int32_t count) {
  if (!out || !in) return QO_INVALID_POINTER;
  size_t n = wide_len(in, count);
  // A surrogate pair takes 4 bytes for its two units, which is also within 3 per unit.
  return to_utf8(out, n * 3 + 1, in, n);  // a UTF-16 unit never needs more than 3 bytes
}

// The capacity includes the terminator. If the text does not fit, out holds the whole characters
// that did, terminated, and the capacity error is returned.
int32_t MUB_wstrtoUTF8(char* out, int32_t capacity, const VYRWCHAR* in, int32_t count) {
  if (!out || !in) return QO_INVALID_POINTER;
  if (capacity <= 0) return QO_ICU_CAPACITY;
  return to_utf8(out, size_t(capacity), in, wide_len(in, count));
}

int32_t MUB_wstrfromUTF8(VYRWCHAR* out, int32_t capacity, const char* in, int32_t count) {
  if (!out || !in) return QO_INVALID_POINTER;
  if (capacity <= 0) return QO_ICU_CAPACITY;
  return to_utf16(out, size_t(capacity), in, narrow_len(in, count));
}

int32_t MUB_fromWChars(char* out, int32_t capacity, const VYRWCHAR* in, int32_t count) {
  return MUB_wstrtoUTF8(out, capacity, in, count);
}

// Measures by encoding into a scratch buffer. The terminator is not counted, so a buffer for
// MUB_wstrtoUTF8 needs one byte more than this.
int32_t MUB_utf8_size(const VYRWCHAR* in, int32_t count) {
  if (!in) return 0;
  const char16_t* p = in;
  const char16_t* end = in + wide_len(in, count);
  // Summed in 64 bits because three bytes per unit can exceed the int32_t range; the result is
  // then capped at INT32_MAX.
  int64_t total = 0;
  char buf[4];
  while (p < end) total += utf8_encode(utf16_next(p, end), buf);
  return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

int32_t MUB_utf16_size(const char* in, int32_t count) {
  if (!in) return 0;
  auto p = reinterpret_cast<const unsigned char*>(in);
  auto end = p + narrow_len(in, count);
  int64_t total = 0;
  while (p < end) total += utf8_next(p, end) >= 0x10000 ? 2 : 1;
  return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

// Storage order is little-endian, so only a big-endian host swaps: 0x0041 becomes 0x4100.
// Elsewhere the text is left as it is.
void MUB_wstr_to_storage(VYRWCHAR* s, int32_t count) {
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
    for (int32_t i = 0; s && i < count; ++i) s[i] = char16_t((s[i] >> 8) | (s[i] << 8));
  } else {
    (void)s;
    (void)count;
  }
}

// Swapping bytes is its own inverse, so the same function serves both directions.
void MUB_wstr_from_storage(VYRWCHAR* s, int32_t count) { MUB_wstr_to_storage(s, count); }

void MUB_wstr_cleanup(void) {}

}  // extern "C"

namespace vyr::core {

std::u16string utf8_to_utf16(std::string_view in) {
  std::u16string out;
  // The byte count is an upper bound for the units, so one allocation is enough.
  out.reserve(in.size());
  append_utf16(out, in.data(), in.size());
  return out;
}

std::string utf16_to_utf8(std::u16string_view in) {
  std::string out;
  // Only a starting size: text outside ASCII needs more bytes than units, and the string then
  // grows.
  out.reserve(in.size());
  append_utf8(out, in.data(), in.size());
  return out;
}

size_t wlen(const VYRWCHAR* s) { return s ? detail::wlen(s) : 0; }

std::u16string wstr(const VYRWCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// Null counts as an empty string here, while MUB_wstrcasecmp would sort a null before an empty
// one.
int wcasecmp(const VYRWCHAR* a, const VYRWCHAR* b) { return MUB_wstrcasecmp(a ? a : u"", b ? b : u""); }

// Compares by length and not up to a terminator, so embedded zeros take part.
bool wequal_nocase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

void wcopy(VYRWCHAR* dst, size_t cap, std::u16string_view src) {
  if (!dst || cap == 0) return;
  size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  // A cut between the halves of a pair would leave a lone high surrogate.
  if (n > 0 && n < src.size() && src[n - 1] >= 0xD800 && src[n - 1] <= 0xDBFF) --n;
  // An empty view may have a null data pointer, which must not reach memcpy.
  if (n) std::memcpy(dst, src.data(), n * sizeof(VYRWCHAR));
  dst[n] = 0;
}

void wcopy(VYRWCHAR* dst, size_t cap, const VYRWCHAR* src) {
  // Reads at most cap units, so src need not be terminated within a longer buffer. The limit is
  // cap and not cap - 1 so that the other overload still sees a cut: with cap 3 and "a" plus a
  // pair, the view holds 3 units, n starts at 2, and the lone high surrogate is dropped.
  wcopy(dst, cap, src ? std::u16string_view(src, detail::wnlen(src, cap)) : std::u16string_view());
}

// Copies all or nothing, and dst stays unchanged on false. A size equal to cap is refused because
// the terminator needs a place, and an embedded zero is refused because it would make the stored
// string end early.
bool wcopy_fit(VYRWCHAR* dst, size_t cap, std::u16string_view src) {
  if (!dst || src.size() >= cap || src.find(u'\0') != std::u16string_view::npos) return false;
  if (!src.empty()) std::memcpy(dst, src.data(), src.size() * sizeof(VYRWCHAR));
  dst[src.size()] = 0;
  return true;
}

// Converts first and cuts afterwards, so cap counts UTF-16 units and the cut respects pairs.
void wcopy_utf8(VYRWCHAR* dst, size_t cap, std::string_view src) { wcopy(dst, cap, utf8_to_utf16(src)); }

void wcopy_utf8(VYRWCHAR* dst, size_t cap, const char* src) {
  wcopy_utf8(dst, cap, src ? std::string_view(src) : std::string_view());
}

// The copy keeps embedded zeros and comes from malloc, so the caller releases it with free.
VYRWCHAR* wdup(std::u16string_view s) {
  auto* p = static_cast<VYRWCHAR*>(std::malloc((s.size() + 1) * sizeof(VYRWCHAR)));
  if (!p) return nullptr;
  if (!s.empty()) std::memcpy(p, s.data(), s.size() * sizeof(VYRWCHAR));
  p[s.size()] = 0;
  return p;
}

std::u16string widen(std::string_view utf8) { return utf8_to_utf16(utf8); }
std::u16string widen(const char* utf8) { return utf8 ? utf8_to_utf16(utf8) : std::u16string(); }
std::string narrow(std::u16string_view s) { return utf16_to_utf8(s); }
std::string narrow(const VYRWCHAR* s) { return s ? utf16_to_utf8(s) : std::string(); }

std::string ascii_of(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  // Gives one character per unit, so the length is kept and a surrogate pair turns into two
  // question marks.
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

std::string ascii_of(const VYRWCHAR* s) { return s ? ascii_of(std::u16string_view(s)) : std::string(); }

}  // namespace vyr::core
