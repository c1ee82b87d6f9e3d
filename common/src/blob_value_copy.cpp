#include "vyr/common/blob_value_copy.h"

#include <cstdlib>
#include <cstring>

#include "vyr/errors.h"

namespace vyr::common {

int db_blob_value_copy(DB_BLOB_VALUE* value, const uint8_t* bytes, size_t n) {
  if (n > size_t(INT32_MAX)) return QO_OUT_OF_MEMORY;
  // No bytes is an empty value: a length over bytes never written would hand the caller
  // whatever the buffer held.
  if (!bytes) n = 0;
  if (!value->data || int64_t(n) > value->capacity) {
    void* p = std::realloc(value->data, n > 0 ? n : 1);
    if (!p) return QO_OUT_OF_MEMORY;
    value->data = static_cast<uint8_t*>(p);
    value->capacity = int32_t(n > 0 ? n : 1);
  }
  if (n > 0) std::memcpy(value->data, bytes, n);
  value->length = int32_t(n);
  return 0;
}

}  // namespace vyr::common
