// Small UTF-16 helpers shared by the common caches.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/types.h"

namespace vyr::common {

inline char16_t ascii_upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Equal ignoring ASCII case.
inline bool ascii_iequal(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// malloc'd copy with terminator, or null.
inline VYRWCHAR* wide_dup(std::u16string_view s) {
  auto* p = static_cast<VYRWCHAR*>(std::malloc((s.size() + 1) * sizeof(VYRWCHAR)));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size() * sizeof(VYRWCHAR));
  p[s.size()] = 0;
  return p;
}

// ASCII text of a wide one ('?' for anything else).
inline std::string ascii_of(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace vyr::common
