// The identity column of a table, as Oracle's catalogue names it (12.1 on).
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The identity column of owner.table (names as the catalogue keeps them): 0 with
// *found 1 and its name, or *found 0; -51 for a failed read.
int db_table_get_identity_column(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                 std::u16string* column, int32_t* found);

}  // namespace vyr::ora
