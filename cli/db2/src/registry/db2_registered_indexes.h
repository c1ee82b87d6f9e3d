// DB2's side of the indexes of registered tables (vyr/cli/registry/registered_indexes.h):
// the business table under its owner, the adds table A<n>, the history table the
// server's archive record names, the copies "<index>_a" (its first 126 characters) and
// "H<history registration>_<index>".
#pragma once

#include <string>

#include "tables/db2_history_table_name.h"
#include "vyr/cli/registry/registered_indexes.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

const vyr::cli::RegisteredIndexPolicy& db2_registered_index_policy();

}  // namespace vyr::db2
