/*
 * Releases an index description array, freeing each entry's two arrays before the block that holds
 * their pointers.
 */
#include "catalog/ora_index_list.h"

#include <cstdlib>

namespace vyr::ora {

void db_index_list_free(DB_INDEX_DESC* list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) {
    std::free(list[i].column_names);
    std::free(list[i].sort_orders);
  }
  std::free(list);
}

}  // namespace vyr::ora
