// A UUID column's registry row after the column is added to a registered table.
#pragma once

#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"

namespace vyr::common {

// A UUID column is a 38-character text to a DBMS without a UUID type: its registry row
// takes the caller's type, or the table's next description would register it as a
// string. `name` is the column's name as the back-end's registry repair matches it.
// Any other column: 0, nothing written.
int db_uuid_column_register(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column,
                            std::u16string_view name);

}  // namespace vyr::common
