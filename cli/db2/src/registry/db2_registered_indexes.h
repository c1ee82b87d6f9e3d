// DB2's side of the indexes of registered tables (vyr/cli/registry/registered_indexes.h):
// the business table under its owner, the adds table A<n>, the history table the
// server's archive record names, the copies "<index>_a" (its first 126 characters) and
// "H<history registration>_<index>".
#pragma once

#include <string>

#include "vyr/cli/registry/registered_indexes.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

const vyr::cli::RegisteredIndexPolicy& db2_registered_index_policy();
// The history table of an archived registration as the server's archive record names it;
// -1008 without the server's archive hook.
int db_registration_get_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);

}  // namespace vyr::db2
