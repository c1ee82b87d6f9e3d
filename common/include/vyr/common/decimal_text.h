// An integer as the decimal text a statement or a name takes: the digits and the sign
// alone, whatever the locale.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace vyr::common {

inline std::u16string db_decimal(int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::u16string(digits, end);
}

}  // namespace vyr::common
