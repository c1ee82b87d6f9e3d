// A table's index descriptions as DB_table_describe_indexes hands them out: a malloc'ed
// array whose entries own their malloc'ed column names and sort orders.
#pragma once

#include <cstdint>

#include "vyr/backend/tables.h"

namespace vyr::common {

// Frees the descriptions and their column arrays (nothing for a null list).
void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* list);

}  // namespace vyr::common
