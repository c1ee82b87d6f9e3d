// A table's indexes as the CLI builds hand them out: the rows of an index query (index
// name, column name, unique, descending, index type; ordered by index and key position)
// folded into one description per index with its columns and sort orders.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/backend/tables.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/common/index_descriptions.h"

namespace vyr::cli {

// Over an executed statement (rc its first result): the descriptions in a malloc'ed
// array (none for no row); *clustered, when given, gets 1 per index of type 1.
int db_index_rows_read(const PrimaryCalls& calls, vyr::odbc::CliCursor& st, int rc, int32_t* count,
                       DB_INDEX_DESC** out, std::vector<int32_t>* clustered);
// Frees descriptions and their column arrays.
using vyr::common::db_free_index_descriptions;

}  // namespace vyr::cli
