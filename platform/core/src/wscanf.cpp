// MUB_wsscanf: sscanf over UTF-16 text with a narrow format. Numbers are read with
// std::from_chars, so the process locale never changes what is accepted.
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdarg>
#include <cstring>
#include <string>

#include "format_internal.h"
#include "utf_internal.h"
#include "vyr/core/format.h"

using namespace vyr::core::detail;

namespace {

// ASCII blanks only: the space and the run from tab to carriage return. The terminating 0 is not a
// blank, so the loops that skip blanks stop at the end of the text.
bool is_space(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Collects the ASCII characters of a number (at most width units) from the text.
std::string take_number(const char16_t*& s, int width, bool floating, int& base) {
  std::string num;
  // A width of 0 means none was given, so the number may run on until its characters end.
  size_t limit = width > 0 ? size_t(width) : SIZE_MAX;
  // The limit counts characters already collected, and the test of s[i] keeps the scan from
  // passing the terminator.
  auto ok = [&](size_t i) { return num.size() < limit && s[i]; };
  size_t i = 0;
  // A sign uses up one character of the width.
  if (ok(i) && (s[i] == '+' || s[i] == '-')) num += char(s[i++]);
  if (!floating) {
    if (base == 0 || base == 16) {
      // The prefix is dropped and not stored, because std::from_chars does not accept "0x". It
      // counts as a prefix only when a hex digit follows: "0xg" yields "0" and leaves "xg" in the
      // text. With width 1, "0x1F" also yields just "0".
      if (ok(i) && s[i] == '0' && num.size() + 1 < limit && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
          std::isxdigit(int(s[i + 2] < 128 ? s[i + 2] : 0))) {
        i += 2;
        base = 16;
      } else if (base == 0) {
        // This settles the base for %i. "017" is collected as octal and gives 15, while "08" is
        // also octal, so the scan stops at the 8 and yields "0".
        base = (ok(i) && s[i] == '0') ? 8 : 10;
      }
    }
    while (ok(i) && s[i] < 128) {
      char c = char(s[i]);
      bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                              : (c >= '0' && c < char('0' + (base < 10 ? base : 10)));
      if (!digit) break;
      num += c;
      ++i;
    }
  } else {
    // One dot is taken, and only before the exponent, and one exponent, and only after some
    // character. Words such as "inf" stop the scan at their first letter.
    bool seen_dot = false, seen_exp = false;
    while (ok(i) && s[i] < 128) {
      char c = char(s[i]);
      if (c >= '0' && c <= '9') {
      } else if (c == '.' && !seen_dot && !seen_exp) {
        seen_dot = true;
      } else if ((c == 'e' || c == 'E') && !seen_exp && !num.empty()) {
        seen_exp = true;
        num += c;
        ++i;
        if (ok(i) && (s[i] == '+' || s[i] == '-')) num += char(s[i++]);
        continue;
      } else {
        break;
      }
      num += c;
      ++i;
    }
  }
  // The caller's position moves past all that was taken, including a skipped prefix, and base now
  // holds the radix the digits must be parsed with.
  s += i;
  return num;
}

}  // namespace

// Walks the format once. Each step handles a run of blanks, a literal character or a conversion,
// and the first step that fails leaves the loop, so later targets stay untouched. Targets are
// fetched from ap only when a value is to be stored, which keeps the argument list in step with
// the format.
extern "C" int32_t MUB_wsscanf(const VYRWCHAR* text, const char* format, ...) {
  if (!text || !format) return -1;
  va_list ap;
  va_start(ap, format);
  const char16_t* s = text;
  const char* f = format;
  int32_t assigned = 0;
  // Suppressed conversions count here but not in assigned: "%*d %d" on "5" runs out of text after
  // one conversion and returns 0, not -1.
  bool converted_any = false;
  bool input_failure = false;
  while (*f) {
    // Blanks in the format match any run of blanks in the text, including none.
    if (std::isspace(static_cast<unsigned char>(*f))) {
      while (std::isspace(static_cast<unsigned char>(*f))) ++f;
      while (is_space(*s)) ++s;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      // Literal: decode one character of the format and match it unit by unit.
      if (*f == '%') {
        ++f;
        while (is_space(*s)) ++s;
      }
      auto p = reinterpret_cast<const unsigned char*>(f);
      char16_t units[2];
      // A character above U+FFFF becomes a surrogate pair, so k is 2 and both units have to match.
      int k = utf16_encode(utf8_next(p, p + std::strlen(f)), units);
      f = reinterpret_cast<const char*>(p);
      bool match = true;
      for (int i = 0; i < k && match; ++i) {
        if (!*s) input_failure = true;
        match = *s == units[i];
        if (match) ++s;
      }
      if (!match) break;
      continue;
    }
    ++f;
    bool suppress = false;
    if (*f == '*') suppress = true, ++f;
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    Len len = parse_length(f);
    if (len == Len::Z || len == Len::J || len == Len::T) break;  // no such targets here
    char conv = *f;
    if (!conv) break;
    ++f;
    // Handled before the end-of-text test, so %n also works once all text is used up. It stores an
    // offset in UTF-16 units and does not add to the returned count.
    if (conv == 'n') {
      if (!suppress) *va_arg(ap, int32_t*) = int32_t(s - text);
      continue;
    }
    // %c reads blanks as data; the other conversions skip them first.
    if (conv != 'c') {
      while (is_space(*s)) ++s;
    }
    if (!*s) {
      input_failure = true;
      break;
    }
    // A break inside the switch leaves only the switch, so ok carries the failure out to the loop.
    bool ok = true;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        if (len == Len::BigL) {
          ok = false;
          break;
        }
        int base = conv == 'i' ? 0 : (conv == 'x' || conv == 'X') ? 16 : conv == 'o' ? 8 : 10;
        const char16_t* start = s;
        std::string num = take_number(s, width, false, base);
        const char* b = num.data();
        const char* e = b + num.size();
        bool neg = false;
        // std::from_chars takes no plus sign, and no minus for an unsigned type, so the sign is
        // removed here and applied to the magnitude later.
        if (b < e && (*b == '+' || *b == '-')) neg = *b++ == '-';
        unsigned long long mag = 0;
        // Uses the base that take_number settled on. A magnitude beyond 64 bits makes the
        // conversion fail.
        auto r = std::from_chars(b, e, mag, base);
        if (b == e || r.ec != std::errc() || r.ptr != e) {
          if (base == 8 && num == "0") mag = 0;  // a lone "0" read as octal
          else {
            s = start;
            ok = false;
            break;
          }
        }
        // Negation wraps modulo 2^64, so "-1" becomes all one bits and is still -1 after narrowing
        // to a smaller type.
        unsigned long long v = neg ? 0ULL - mag : mag;
        if (!suppress) {
          // Narrowing keeps the low bits: 300 read with %hhd stores 44. %ld takes the default
          // branch, so its target is an int32_t.
          switch (len) {
            case Len::HH: *va_arg(ap, signed char*) = static_cast<signed char>(v); break;
            case Len::H: *va_arg(ap, int16_t*) = static_cast<int16_t>(v); break;
            case Len::LL: *va_arg(ap, int64_t*) = static_cast<int64_t>(v); break;
            default: *va_arg(ap, int32_t*) = static_cast<int32_t>(v); break;
          }
          ++assigned;
        }
        break;
      }
      case 'f':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        if (len != Len::None && len != Len::L && len != Len::BigL) {
          ok = false;
          break;
        }
        int base = 10;
        const char16_t* start = s;
        std::string num = take_number(s, width, true, base);
        const char* b = num.data();
        if (!num.empty() && num[0] == '+') ++b;
        double v = 0;
        auto r = std::from_chars(b, num.data() + num.size(), v);
        // The whole collected text has to be used. For "1e" the parser stops after the 1, and the
        // conversion fails.
        if (num.empty() || r.ec == std::errc::invalid_argument || r.ptr != num.data() + num.size()) {
          s = start;
          ok = false;
          break;
        }
        if (!suppress) {
          if (len == Len::L) *va_arg(ap, double*) = v;
          else if (len == Len::BigL) *va_arg(ap, long double*) = v;
          else *va_arg(ap, float*) = float(v);
          ++assigned;
        }
        break;
      }
      case 'c': {
        // Without a width one unit is read. No terminator is written, and the conversion counts
        // only when all n units were there.
        int n = width > 0 ? width : 1;
        VYRWCHAR* out = suppress ? nullptr : va_arg(ap, VYRWCHAR*);
        int i = 0;
        for (; i < n && *s; ++i, ++s)
          if (out) out[i] = *s;
        if (i < n) {
          ok = false;
          break;
        }
        if (out) ++assigned;
        break;
      }
      case 'U': {
        if (width <= 0) {  // an unbounded word could overrun the caller's buffer
          ok = false;
          break;
        }
        VYRWCHAR* out = suppress ? nullptr : va_arg(ap, VYRWCHAR*);
        int i = 0;
        // The buffer needs width + 1 units, as the terminator comes on top of the width.
        for (; i < width && *s && !is_space(*s); ++i, ++s)
          if (out) out[i] = *s;
        if (out) {
          out[i] = 0;
          ++assigned;
        }
        break;
      }
      case 's': {
        if (width <= 0) {
          ok = false;
          break;
        }
        char* out = suppress ? nullptr : va_arg(ap, char*);
        size_t o = 0;
        // The end pointer stops utf16_next from looking for a second half beyond the terminator.
        const char16_t* text_end = s + wlen(s);
        while (*s && !is_space(*s)) {
          const char16_t* next = s;
          char buf[4];
          int k = utf8_encode(utf16_next(next, text_end), buf);
          // The width counts UTF-8 bytes, and a character that does not fit whole stays in the
          // text. With width 4, "aéé" stores "aé" in 3 bytes, since the next é would make 5.
          if (o + size_t(k) > size_t(width)) break;
          if (out) std::memcpy(out + o, buf, size_t(k));
          o += size_t(k);
          s = next;
        }
        if (out) {
          out[o] = 0;
          ++assigned;
        }
        break;
      }
      default:
        ok = false;
    }
    if (!ok) break;
    converted_any = true;
  }
  va_end(ap);
  // -1 means the text ended before the first conversion was done. Text that merely does not match,
  // such as "abc" for %d, gives 0.
  if (input_failure && !converted_any && assigned == 0) return -1;
  return assigned;
}
