// Zero-filled blocks and one-block arrays of fixed-width texts.
#include "vyr/core/memory.h"

#include <cstdlib>
#include <cstring>

#include "vyr/errors.h"

namespace {

// One block: count pointers, then count texts of width units of unit bytes each.
int32_t string_array(void*** out, int32_t count, int32_t width, size_t unit) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (count < 0 || width < 0) return QO_INVALID_PARAM_VALUE;
  // A count of zero succeeds with *out null, so a null array alone does not mean failure.
  if (count == 0) return 0;
  size_t n = size_t(count);
  size_t text_bytes = size_t(width) * unit;
  size_t head = n * sizeof(void*);
  // Dividing instead of multiplying keeps head + n * text_bytes from wrapping; the test for zero
  // avoids dividing by zero when width is 0.
  if (text_bytes != 0 && n > (SIZE_MAX - head) / text_bytes) return QO_FAILURE;
  auto* block = static_cast<char*>(std::calloc(1, head + n * text_bytes));
  if (!block) return QO_FAILURE;
  auto** ptrs = reinterpret_cast<void**>(block);
  // With 8-byte pointers, count 2, width 10 and unit 2, head is 16 and the texts start at bytes 16
  // and 36. Everything lies in one block, so freeing the array pointer releases the texts too.
  for (size_t i = 0; i < n; ++i) ptrs[i] = block + head + i * text_bytes;
  *out = ptrs;
  return 0;
}

}  // namespace

extern "C" {

void* MUB_buffer_alloc(size_t size) { return size ? std::calloc(1, size) : nullptr; }

// The size is not needed, and a null block is accepted.
void MUB_buffer_free(void* block, size_t) { std::free(block); }

int32_t MUB_allocate_wstring_array(VYRWCHAR*** out, int32_t count, int32_t width) {
  return string_array(reinterpret_cast<void***>(out), count, width, sizeof(VYRWCHAR));
}

int32_t MUB_allocate_string_array(char*** out, int32_t count, int32_t width) {
  return string_array(reinterpret_cast<void***>(out), count, width, 1);
}

// Null stands for missing input, a count below 1 and exhausted memory alike.
int64_t* MUB_alloc_copy_i32array_to_i64(const int32_t* values, int32_t count) {
  if (!values || count <= 0) return nullptr;
  auto* out = static_cast<int64_t*>(std::malloc(size_t(count) * sizeof(int64_t)));
  if (!out) return nullptr;
  for (int32_t i = 0; i < count; ++i) out[i] = values[i];
  return out;
}

}  // extern "C"
