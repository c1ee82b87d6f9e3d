/*
 * Releases an array of index descriptions together with the column name and sort order buffers
 * that each entry owns.
 */
#include "vyr/common/index_descriptions.h"

#include <cstdlib>

namespace vyr::common {

void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* list) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) {
    std::free(list[i].column_names);
    std::free(list[i].sort_orders);
  }
  std::free(list);
}

}  // namespace vyr::common
