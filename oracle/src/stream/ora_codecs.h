// Oracle's own forms of numbers and dates, as a define or bind of the raw external types
// carries them. A NUMBER is a length byte, an exponent byte and base-100 digits (negative
// numbers complemented and closed by 102); a DATE is seven bytes from the century to the
// second; a TIMESTAMP is the DATE and the nanoseconds, big-endian.
#pragma once

#include <cstdint>
#include <ctime>

#include "statement/ora_number.h"

namespace vyr::ora {

constexpr int kOraDateBytes = 7;
constexpr int kOraTimestampBytes = 11;

// 1 on success; 0 for bytes or fields outside the calendar (the output is then cleared).
int db_ora_date_to_tm(const uint8_t date[kOraDateBytes], struct tm* out);
int db_tm_to_ora_date(const struct tm* in, uint8_t date[kOraDateBytes]);
int db_ole_date_to_ora_timestamp(double ole_date, uint8_t timestamp[kOraTimestampBytes]);
// The open end of a current archive version, 9999-12-31 23:59:59.
void db_ora_open_end_date(uint8_t date[kOraDateBytes]);

}  // namespace vyr::ora
