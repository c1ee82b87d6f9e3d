#include "pg_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pg_instance.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"

namespace vyr::pg {

size_t wlen(const VYRWCHAR* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

static VYRWCHAR fold(VYRWCHAR c) { return (c >= u'A' && c <= u'Z') ? VYRWCHAR(c + 32) : c; }

int wcasecmp(const VYRWCHAR* a, const VYRWCHAR* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    VYRWCHAR x = fold(*a), y = fold(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

void wcopy(VYRWCHAR* dst, size_t cap, const VYRWCHAR* src) {
  if (!dst || cap == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < cap && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
}

void wcopy_ascii(VYRWCHAR* dst, size_t cap, const char* src) {
  if (!dst || cap == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < cap && src[i]; ++i) dst[i] = (unsigned char)src[i];
  dst[i] = 0;
}

int to_utf8(const VYRWCHAR* s, long n, std::string& out) {
  out.clear();
  if (!s) return 0;
  size_t len = n < 0 ? wlen(s) : size_t(n);
  out = vyr::core::utf16_to_utf8(std::u16string_view(s, len));
  return 0;
}

std::u16string from_utf8(const std::string& s) { return vyr::core::utf8_to_utf16(s); }

int from_utf8(const char* s, long nbytes, VYRWCHAR* out, size_t cap) {
  if (!out || cap == 0) return 0;
  if (!s) {
    out[0] = 0;
    return 0;
  }
  std::u16string w = vyr::core::utf8_to_utf16(nbytes < 0 ? std::string_view(s)
                                                         : std::string_view(s, size_t(nbytes)));
  size_t k = w.size() < cap - 1 ? w.size() : cap - 1;
  // Never end on the first half of a surrogate pair.
  if (k > 0 && k < w.size() && w[k - 1] >= 0xD800 && w[k - 1] <= 0xDBFF) --k;
  for (size_t i = 0; i < k; ++i) out[i] = w[i];
  out[k] = 0;
  return 0;
}

std::u16string widen(const char* ascii) {
  std::u16string w;
  if (ascii)
    for (; *ascii; ++ascii) w += char16_t((unsigned char)*ascii);
  return w;
}

std::string narrow_ascii(const VYRWCHAR* s) {
  std::string out;
  if (s)
    for (; *s; ++s) out += *s < 0x80 ? char(*s) : '?';
  return out;
}

void log_print(DB_INSTANCE* inst, int level, const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  MUB_print_vyrerr(inst ? inst->common.log : nullptr, level, "%s", buf);
}

const char* env_value(const char* name) { return MUB_getenv(name); }

}  // namespace vyr::pg
