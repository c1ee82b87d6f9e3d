// Oracle's NUMBER as a define or bind of the raw external type VARNUM carries it: a
// length byte, an exponent byte and base-100 digits (negative numbers complemented and
// closed by 102).
#pragma once

#include <cstdint>

namespace vyr::ora {

// The length byte and up to 21 bytes after it.
constexpr int kOraNumberBytes = 22;

// 1 on success (every 64-bit value fits).
int db_int64_to_oracle_number(int64_t value, uint8_t out[kOraNumberBytes]);
// 1 with the integer part of the number; 0 when it does not fit in 64 bits or the bytes
// are no NUMBER (the output is then 0).
int db_oracle_number_to_int64(const uint8_t* bytes, int64_t* value);

}  // namespace vyr::ora
