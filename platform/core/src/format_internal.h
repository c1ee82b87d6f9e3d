// Length modifiers shared by the formatter and the scanner.
#pragma once

namespace vyr::core::detail {

// None, l and I32 are 32-bit (a Windows long); ll and I64 64-bit; L long double.
enum class Len { None, HH, H, L, LL, BigL, Z, J, T };

// Reads an optional length modifier at p and advances past it.
inline Len parse_length(const char*& p) {
  if (p[0] == 'h' && p[1] == 'h') return p += 2, Len::HH;
  if (p[0] == 'h') return ++p, Len::H;
  if (p[0] == 'l' && p[1] == 'l') return p += 2, Len::LL;
  if (p[0] == 'l') return ++p, Len::L;
  if (p[0] == 'I' && p[1] == '6' && p[2] == '4') return p += 3, Len::LL;
  if (p[0] == 'I' && p[1] == '3' && p[2] == '2') return p += 3, Len::None;
  if (p[0] == 'L') return ++p, Len::BigL;
  if (p[0] == 'z') return ++p, Len::Z;
  if (p[0] == 'j') return ++p, Len::J;
  if (p[0] == 't') return ++p, Len::T;
  return Len::None;
}

}  // namespace vyr::core::detail
