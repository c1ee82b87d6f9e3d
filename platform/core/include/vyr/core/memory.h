// Blocks and arrays handed between the runtime, the server and the back-ends. Every
// block here is one malloc'd allocation: free it with MUB_buffer_free or free().
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/types.h"

extern "C" {

// A zero-filled block of size bytes, or null (also for size 0).
VYR_EXPORT void* MUB_buffer_alloc(size_t size);
// Frees a block from MUB_buffer_alloc; size is the size it was asked with (not needed here).
VYR_EXPORT void MUB_buffer_free(void* block, size_t size);

// One block holding count pointers followed by count zeroed texts of width units each
// (width includes the terminator); *out points at the pointer array. 0, QO_FAILURE (-1)
// when memory runs out or a size overflows, QO_INVALID_PARAM_VALUE (-66) for negative
// sizes. count 0 gives a null array and 0.
VYR_EXPORT int32_t MUB_allocate_wstring_array(VYRWCHAR*** out, int32_t count, int32_t width);
// The same for narrow texts of width bytes.
VYR_EXPORT int32_t MUB_allocate_string_array(char*** out, int32_t count, int32_t width);
// A new array holding count 32-bit values widened to 64 bits, or null (count 0 or no memory).
VYR_EXPORT int64_t* MUB_alloc_copy_i32array_to_i64(const int32_t* values, int32_t count);

}  // extern "C"
