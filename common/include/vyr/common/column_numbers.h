// The number a bound or fetched value of a number column holds, read by the column's
// kind: row ids for log files, counts and envelopes of statistics queries.
#pragma once

#include <cstdint>

namespace vyr::common {

// A whole number: SMALLINT, INTEGER and INT64 as they are, FLOAT and DOUBLE cut toward
// zero; 0 for no value or a kind that holds no number.
int64_t db_column_int_value(int32_t type, const void* value);
// A real: FLOAT and DOUBLE as they are, the whole kinds converted; 0 likewise.
double db_column_real_value(int32_t type, const void* value);

}  // namespace vyr::common
