// Oracle's own forms of numbers and dates, as a define or bind of the raw external types
// carries them. A NUMBER is a length byte, an exponent byte and base-100 digits (negative
// numbers complemented and closed by 102); a DATE is seven bytes from the century to the
// second; a TIMESTAMP is the DATE and the nanoseconds, big-endian.
#pragma once

#include <cstdint>
#include <ctime>

namespace vyr::ora {

// The length byte and up to 21 bytes after it.
constexpr int kOraNumberBytes = 22;
constexpr int kOraDateBytes = 7;
constexpr int kOraTimestampBytes = 11;

// 1 on success (every 64-bit value fits).
int db_int64_to_oracle_number(int64_t value, uint8_t out[kOraNumberBytes]);
// 1 with the integer part of the number; 0 when it does not fit in 64 bits or the bytes
// are no NUMBER (the output is then 0).
int db_oracle_number_to_int64(const uint8_t* bytes, int64_t* value);

// 1 on success; 0 for bytes or fields outside the calendar (the output is then cleared).
int db_ora_date_to_tm(const uint8_t date[kOraDateBytes], struct tm* out);
int db_tm_to_ora_date(const struct tm* in, uint8_t date[kOraDateBytes]);
int db_ole_date_to_ora_timestamp(double ole_date, uint8_t timestamp[kOraTimestampBytes]);

}  // namespace vyr::ora
