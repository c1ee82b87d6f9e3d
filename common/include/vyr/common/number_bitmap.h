// A catalogue's numbers (layer numbers, raster column numbers) read as the bits of a
// bitmap, whatever cursor and statement the back-end reads them with.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/common/cursor.h"

struct MUB_BITMAP;

namespace vyr::common {

// Makes a bitmap of `maximum` bits, runs `execute` (the statement on `c`, its first
// row then current) and sets bit n - 1 for each number n of the first column. 0 with
// *bitmap set; else *bitmap null and: out of memory for the bitmap, `out_of_range` for
// a number below 1 or above `maximum`, or the cursor's failure (`failure` in its place
// when not 0).
int db_cursor_number_bitmap(Cursor& c, const std::function<int()>& execute, int32_t maximum, int out_of_range,
                            int failure, MUB_BITMAP** bitmap);

}  // namespace vyr::common
