// printf-style formatting into UTF-16 text (MUB_wsprintf and friends). Numbers go through
// the C library's own conversions under the "C" locale of the calling thread, so that a
// process locale set for messages never changes a decimal point in SQL text.
#include "vyr/core/format.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>

#include "format_internal.h"
#include "utf_internal.h"
#include "vyr/errors.h"

using namespace vyr::core::detail;

namespace {

locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

// Switches the calling thread to the "C" locale for the lifetime of the guard.
class CLocaleScope {
 public:
  CLocaleScope() : old_(c_locale() ? uselocale(c_locale()) : locale_t(0)) {}
  ~CLocaleScope() {
    if (old_) uselocale(old_);
  }

 private:
  locale_t old_;
};

void append_ascii(std::u16string& out, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) out += char16_t(static_cast<unsigned char>(s[i]));
}

// Appends text padded to width units (left-aligned with the '-' flag).
void append_padded(std::u16string& out, const char16_t* s, size_t n, int width, bool left) {
  size_t pad = (width > 0 && size_t(width) > n) ? size_t(width) - n : 0;
  if (!left) out.append(pad, u' ');
  out.append(s, n);
  if (left) out.append(pad, u' ');
}

// Runs snprintf with one already-fetched value and appends the ASCII result.
template <class T>
void append_number(std::u16string& out, const std::string& spec, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    append_ascii(out, small, size_t(n));
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  append_ascii(out, big.data(), size_t(n));
}

int64_t fetch_signed(Len len, va_list& ap) {
  switch (len) {
    case Len::HH: return static_cast<signed char>(va_arg(ap, int));
    case Len::H: return static_cast<short>(va_arg(ap, int));
    case Len::LL: return va_arg(ap, long long);
    case Len::Z: return static_cast<int64_t>(va_arg(ap, ssize_t));
    case Len::J: return static_cast<int64_t>(va_arg(ap, intmax_t));
    case Len::T: return static_cast<int64_t>(va_arg(ap, ptrdiff_t));
    default: return va_arg(ap, int32_t);  // none, l and I32: 32-bit (a Windows long)
  }
}

uint64_t fetch_unsigned(Len len, va_list& ap) {
  switch (len) {
    case Len::HH: return static_cast<unsigned char>(va_arg(ap, unsigned));
    case Len::H: return static_cast<unsigned short>(va_arg(ap, unsigned));
    case Len::LL: return va_arg(ap, unsigned long long);
    case Len::Z: return va_arg(ap, size_t);
    case Len::J: return static_cast<uint64_t>(va_arg(ap, uintmax_t));
    case Len::T: return static_cast<uint64_t>(va_arg(ap, ptrdiff_t));
    default: return va_arg(ap, uint32_t);
  }
}

// Length of the longest prefix of [s, s+n) that ends on a UTF-8 character boundary.
size_t utf8_boundary(const char* s, size_t n) {
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

int32_t format_into(std::u16string& out, const char* fmt, va_list& ap) {
  const char* p = fmt;
  while (*p) {
    if (*p != '%') {
      const char* q = p;
      while (*q && *q != '%') ++q;
      append_utf16(out, p, size_t(q - p));
      p = q;
      continue;
    }
    ++p;
    if (*p == '%') {
      out += u'%';
      ++p;
      continue;
    }
    std::string flags;
    while (*p && std::strchr("-+ #0", *p)) flags += *p++;
    int width = -1, prec = -1;
    if (*p == '*') {
      width = va_arg(ap, int);
      if (width < 0) {
        flags += '-';
        width = width == INT32_MIN ? INT32_MAX : -width;
      }
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = 0;
      while (*p >= '0' && *p <= '9') {
        width = width * 10 + (*p++ - '0');
        if (width > 100000000) return QO_INVALID_PARAM_VALUE;
      }
    }
    if (*p == '.') {
      ++p;
      prec = 0;
      if (*p == '*') {
        prec = va_arg(ap, int);
        if (prec < 0) prec = -1;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') {
          prec = prec * 10 + (*p++ - '0');
          if (prec > 100000000) return QO_INVALID_PARAM_VALUE;
        }
      }
    }
    Len len = parse_length(p);
    char conv = *p;
    if (!conv) return QO_INVALID_PARAM_VALUE;
    ++p;
    bool left = flags.find('-') != std::string::npos;
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (prec >= 0) spec += "." + std::to_string(prec);
    switch (conv) {
      case 'd':
      case 'i':
        if (len == Len::BigL) return QO_INVALID_PARAM_VALUE;
        append_number(out, spec + "lld", static_cast<long long>(fetch_signed(len, ap)));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (len == Len::BigL) return QO_INVALID_PARAM_VALUE;
        append_number(out, spec + "ll" + conv, static_cast<unsigned long long>(fetch_unsigned(len, ap)));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        CLocaleScope c_numbers;
        if (len == Len::BigL)
          append_number(out, spec + "L" + conv, va_arg(ap, long double));
        else if (len == Len::None || len == Len::L)
          append_number(out, spec + conv, va_arg(ap, double));
        else
          return QO_INVALID_PARAM_VALUE;
        break;
      }
      case 'c': {
        char16_t c = len == Len::L ? char16_t(va_arg(ap, int))
                                   : char16_t(static_cast<unsigned char>(va_arg(ap, int)));
        append_padded(out, &c, 1, width, left);
        break;
      }
      case 'C': {
        char16_t c = char16_t(va_arg(ap, int));
        append_padded(out, &c, 1, width, left);
        break;
      }
      case 's': {
        if (len != Len::None) return QO_INVALID_PARAM_VALUE;
        const char* s = va_arg(ap, const char*);
        if (!s) s = "(null)";
        size_t n = prec >= 0 ? utf8_boundary(s, strnlen(s, size_t(prec))) : std::strlen(s);
        std::u16string w;
        append_utf16(w, s, n);
        append_padded(out, w.data(), w.size(), width, left);
        break;
      }
      case 'U': {
        const VYRWCHAR* s = va_arg(ap, const VYRWCHAR*);
        if (!s) s = u"(null)";
        size_t n = prec >= 0 ? wnlen(s, size_t(prec)) : wlen(s);
        if (prec >= 0 && n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF && s[n]) --n;  // no half pair
        // The output may be this very argument: copy the piece before appending.
        std::u16string piece(s, n);
        append_padded(out, piece.data(), piece.size(), width, left);
        break;
      }
      case 'p':
        append_number(out, spec + "p", va_arg(ap, void*));
        break;
      default:
        return QO_INVALID_PARAM_VALUE;  // %n and unknown directives
    }
  }
  return 0;
}

// Copies a formatted result into a caller's buffer of cap units, cutting on a whole
// character. Answers the full length.
int32_t copy_out(VYRWCHAR* out, size_t cap, const std::u16string& s) {
  if (out && cap > 0) {
    size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    if (n < s.size() && n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    std::memmove(out, s.data(), n * sizeof(VYRWCHAR));
    out[n] = 0;
  }
  return s.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(s.size());
}

}  // namespace

namespace vyr::core {

int32_t vwformat_append(std::u16string& out, const char* format, va_list args) {
  if (!format) return QO_INVALID_POINTER;
  size_t start = out.size();
  va_list ap;
  va_copy(ap, args);
  int32_t rc;
  try {
    rc = format_into(out, format, ap);
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  } catch (...) {
    rc = QO_FAILURE;
  }
  va_end(ap);
  if (rc != 0) out.resize(start);
  return rc;
}

int32_t wformat_append(std::u16string& out, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t rc = vwformat_append(out, format, ap);
  va_end(ap);
  return rc;
}

std::u16string wformat(const char* format, ...) {
  std::u16string out;
  va_list ap;
  va_start(ap, format);
  vwformat_append(out, format, ap);
  va_end(ap);
  return out;
}

}  // namespace vyr::core

extern "C" {

int32_t MUB_vwsprintf(VYRWCHAR* out, const char* format, va_list args) {
  if (!out) return QO_INVALID_POINTER;
  try {
    std::u16string s;
    int32_t rc = vyr::core::vwformat_append(s, format, args);
    if (rc != 0) {
      out[0] = 0;
      return rc;
    }
    return copy_out(out, s.size() + 1, s);
  } catch (...) {
    out[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
}

int32_t MUB_wsprintf(VYRWCHAR* out, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t rc = MUB_vwsprintf(out, format, ap);
  va_end(ap);
  return rc;
}

int32_t MUB_wbigsprintf(VYRWCHAR* out, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t rc = MUB_vwsprintf(out, format, ap);
  va_end(ap);
  return rc;
}

int32_t MUB_vwsnprintf(VYRWCHAR* out, int32_t capacity, const char* format, va_list args) {
  if (capacity < 0 || (capacity > 0 && !out)) return QO_INVALID_POINTER;
  try {
    std::u16string s;
    int32_t rc = vyr::core::vwformat_append(s, format, args);
    if (rc != 0) {
      if (capacity > 0) out[0] = 0;
      return rc;
    }
    return copy_out(out, size_t(capacity), s);
  } catch (...) {
    if (capacity > 0) out[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
}

int32_t MUB_wsnprintf(VYRWCHAR* out, int32_t capacity, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t rc = MUB_vwsnprintf(out, capacity, format, ap);
  va_end(ap);
  return rc;
}

}  // extern "C"
