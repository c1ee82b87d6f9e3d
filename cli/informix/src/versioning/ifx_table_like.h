// A table shaped like a registered table: its adds table (kind 1: the state column, its
// three indexes and the table's user indexes) or its history table (kind 3: the two date
// columns named by the caller). Either takes the table's grants, defaults and checks;
// a failure after it exists drops it again, the failure's extended error kept.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The kinds of table it makes.
constexpr int32_t kTableLikeAdds = 1;
constexpr int32_t kTableLikeHistory = 3;

// `name` is the new table's bare name (in the registered table's owner's schema).
int S_create_table_like(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t kind, const std::u16string& name,
                        bool allow_unique, const std::u16string& from_column = {},
                        const std::u16string& to_column = {});

}  // namespace vyr::informix
