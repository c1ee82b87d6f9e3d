// Bit sets over 64-bit bit numbers (registration ids, state ids).
#pragma once

#include <cstdint>

#include "vyr/types.h"

typedef struct MUB_BITMAP MUB_BITMAP;

extern "C" {

// A set of `bits` bits, all clear (flags must be 0); null when memory runs out or bits < 0.
VYR_EXPORT MUB_BITMAP* MUB_Bitmap_Create(int64_t bits, int32_t flags);
// Sets bit `index` to `value` (0 or 1). QO_INVALID_POINTER without a set,
// QO_INVALID_PARAM_VALUE for an index outside the set.
VYR_EXPORT int32_t MUB_Bitmap_Set(MUB_BITMAP* set, int64_t index, int32_t value);
// First bit at or after `start` whose value is `value` (0 or 1), or -1 when none.
VYR_EXPORT int64_t MUB_Bitmap_Scan(const MUB_BITMAP* set, int64_t start, int32_t value);
// Gives every bit the value `value` (0 clears the set).
VYR_EXPORT int32_t MUB_Bitmap_Clear(MUB_BITMAP* set, int32_t value);
// Grows the set to `bits` bits; new bits are clear. A smaller size keeps the set as it
// is. QO_NO_CONVERTER (-13) when memory runs out (the set is unchanged then).
VYR_EXPORT int32_t MUB_Bitmap_ReSize(MUB_BITMAP* set, int64_t bits);
VYR_EXPORT void MUB_Bitmap_Destroy(MUB_BITMAP* set);

}  // extern "C"
