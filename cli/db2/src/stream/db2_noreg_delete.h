// The target and key of a stream's deletes by ids in no-registration DML mode.
#pragma once

#include <string>

#include "vyr/backend_api.h"

namespace vyr::db2 {

// The mode's table (owner.table, as the mode split it) and its key column, delimited as
// a name needs: -113 outside the mode, -322 for a key that is no name.
int db_noreg_delete_target(const DB_STREAM* s, std::u16string* table, std::u16string* column);

}  // namespace vyr::db2
