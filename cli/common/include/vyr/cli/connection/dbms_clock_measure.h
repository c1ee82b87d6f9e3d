// The DBMS's clock measured once per connection against the local clock, then followed on it.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"

namespace vyr::cli {

// One reading of the DBMS's clock: its seconds on the local clock's scale and its
// milliseconds (-1 when the answer carries none); a product code when it fails.
using DbmsClockRead = int (*)(DB_INSTANCE* inst, int64_t* seconds, int32_t* ms);

// Measures the DBMS's clock minus the local one into *offset and answers the DBMS's own
// reading in *now. A reading that straddles the end of a local second without a fraction
// cannot tell which side it lies on, so it is taken again (three readings at most, the last
// counted as answered after the second's end).
int db_measure_dbms_clock(DB_INSTANCE* inst, DbmsClockRead read, int64_t* offset, int64_t* now);

// The DBMS's clock from a measured offset.
int64_t db_dbms_clock_now(int64_t offset);

}  // namespace vyr::cli
