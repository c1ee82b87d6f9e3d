// Lists as the exports hand them out: the ids of a comma-separated text, and a list of
// ids or records found as an array the caller frees with free().
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "vyr/errors.h"

namespace vyr::common {

// One 64-bit number per comma-separated item; -1 for a null text, -12 out of memory.
// The caller frees *values.
int db_parse_id_list(const char* text, int32_t* count, int64_t** values);

// `found` (ids, or records that copy as bytes) copied into an array the caller frees,
// with its count (of the export's own width); an empty list hands out nothing and leaves
// both as they are. 0, or -12 with nothing handed out.
template <typename T, typename Count>
int db_hand_out_list(const std::vector<T>& found, T** out, Count* count) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (found.empty()) return 0;
  auto* list = static_cast<T*>(std::malloc(found.size() * sizeof(T)));
  if (!list) return QO_OUT_OF_MEMORY;
  std::memcpy(list, found.data(), found.size() * sizeof(T));
  *out = list;
  *count = Count(found.size());
  return 0;
}

}  // namespace vyr::common
