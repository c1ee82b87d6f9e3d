/*
 * Turns a comma-separated text into a malloc'ed array of 64-bit ids, which the caller releases
 * with free.
 */
#include "vyr/common/id_lists.h"

namespace vyr::common {

int db_parse_id_list(const char* text, int32_t* count, int64_t** values) {
  if (!text) return QO_FAILURE;
  *count = 0;
  *values = nullptr;
  // One more value than commas: "7,8,9" has two commas and needs room for three.
  size_t n = 1;
  for (const char* p = text; *p; ++p)
    if (*p == ',') ++n;
  auto* v = static_cast<int64_t*>(std::malloc(n * sizeof(int64_t)));
  if (!v) return QO_OUT_OF_MEMORY;
  int32_t k = 0;
  for (const char* p = text;; ++p) {
    v[k++] = std::strtoll(p, nullptr, 10);
    p = std::strchr(p, ',');
    if (!p) break;
  }
  *count = k;
  *values = v;
  return 0;
}

}  // namespace vyr::common
