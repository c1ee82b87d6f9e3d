// A long value handed to the caller in its DB_BLOB_VALUE: the caller's buffer grown
// when it is too small, then the bytes and their count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/backend/stream_query.h"

namespace vyr::common {

// `n` bytes into *value (a buffer of at least one byte kept even for none): 0, or
// QO_OUT_OF_MEMORY when n passes 32 bits or the buffer cannot grow (the value as it
// was). Null bytes give an empty value, whatever `n` says.
int db_blob_value_copy(DB_BLOB_VALUE* value, const uint8_t* bytes, size_t n);

}  // namespace vyr::common
