// The release of a described index list (DB_table_describe_indexes), for every folder
// that reads one.
#pragma once

#include <cstdint>

#include "vyr/backend/tables.h"
#include "vyr/common/index_descriptions.h"

namespace vyr::ora {

// Frees what DB_table_describe_indexes handed out, entries with their columns and orders.
inline void db_index_list_free(DB_INDEX_DESC* list, int32_t count) {
  vyr::common::db_free_index_descriptions(count, list);
}

}  // namespace vyr::ora
