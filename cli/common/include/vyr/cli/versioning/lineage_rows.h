// The rows of a CLI back-end's lineages table made again from its state tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::cli {

using LineageRows = std::vector<std::pair<int64_t, int64_t>>;  // (lineage name, state)

// The lineage rows of the states table's tree, from the highest leaf down; a state whose
// parent is missing is logged and answers -4.
int db_lineage_rows_read(DB_INSTANCE* inst, const std::u16string& states_table, LineageRows* rows);
// The rows inserted in arrays, committed every few thousand rows and at the end.
int db_lineage_rows_insert(DB_INSTANCE* inst, const std::u16string& lineages, const LineageRows& rows,
                           int (*commit)(DB_INSTANCE* inst));

}  // namespace vyr::cli
