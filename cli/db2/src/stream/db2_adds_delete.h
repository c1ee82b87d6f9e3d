// The delete of a state's own rows from the adds table, by their (row id, state) pairs:
// DB2 writes a row-value list; the z/OS build has its own file of this function.
#pragma once

#include <string>

#include "vyr/cli/versioning/state_deletes.h"

namespace vyr::db2 {

void db_state_adds_delete(const vyr::cli::StateDeleteContext& context, const std::u16string& rowid_column,
                          std::u16string* sql, std::u16string* unpin);

}  // namespace vyr::db2
