#include "statement/ora_number.h"

#include <cstring>

namespace vyr::ora {

namespace {

constexpr uint8_t kNumberZeroExponent = 128;
constexpr uint8_t kNumberNegativeEnd = 102;
constexpr int kNumberMaxPairs = 10;  // base-100 digits of the widest 64-bit magnitude

}  // namespace

int db_int64_to_oracle_number(int64_t value, uint8_t out[kOraNumberBytes]) {
  std::memset(out, 0, kOraNumberBytes);
  if (value == 0) {
    out[0] = 1;
    out[1] = kNumberZeroExponent;
    return 1;
  }
  const bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  uint8_t pairs[kNumberMaxPairs];
  int n = 0;
  for (; magnitude; magnitude /= 100) pairs[n++] = uint8_t(magnitude % 100);  // least significant first
  // n pairs before the point: the exponent counts them, trailing zero pairs are not kept.
  out[1] = negative ? uint8_t(63 - n) : uint8_t(192 + n);
  int first_kept = 0;
  while (pairs[first_kept] == 0) ++first_kept;
  int at = 2;
  for (int k = n - 1; k >= first_kept; --k) out[at++] = negative ? uint8_t(101 - pairs[k]) : uint8_t(pairs[k] + 1);
  if (negative) out[at++] = kNumberNegativeEnd;
  out[0] = uint8_t(at - 1);
  return 1;
}

int db_oracle_number_to_int64(const uint8_t* bytes, int64_t* value) {
  *value = 0;
  if (!bytes || bytes[0] < 1 || bytes[0] >= kOraNumberBytes) return 0;
  const int length = bytes[0];
  const uint8_t exponent = bytes[1];
  if (exponent == kNumberZeroExponent) return length == 1 ? 1 : 0;
  const bool negative = exponent < kNumberZeroExponent;
  const int power = negative ? 62 - int(exponent) : int(exponent) - 193;
  int digits = length - 1;
  if (negative && digits > 0 && bytes[1 + digits] == kNumberNegativeEnd) --digits;
  if (digits < 1) return 0;
  if (power < 0) return 1;  // below 1 in magnitude
  if (power >= kNumberMaxPairs) return 0;
  // The magnitude of the integer part; digits after the point are left out.
  unsigned __int128 magnitude = 0;
  for (int i = 0; i <= power; ++i) {
    int digit = 0;
    if (i < digits) {
      const uint8_t b = bytes[2 + i];
      digit = negative ? 101 - int(b) : int(b) - 1;
      if (digit < 0 || digit > 99) return 0;
    }
    magnitude = magnitude * 100 + unsigned(digit);
  }
  const unsigned __int128 limit = negative ? (unsigned __int128)1 << 63 : ((unsigned __int128)1 << 63) - 1;
  if (magnitude > limit) return 0;
  *value = negative ? int64_t(uint64_t(0) - uint64_t(magnitude)) : int64_t(uint64_t(magnitude));
  return 1;
}

}  // namespace vyr::ora
