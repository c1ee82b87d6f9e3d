// What the edits in a version's state share.
#pragma once

#include <string>
#include <string_view>

#include "connection/mss_instance.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The condition's names qualified by the registration's table ("database.owner.table.",
// "owner.table." or "table.", without regard to case, outside literals and quoted names,
// every occurrence) qualified by `name` instead; the rest stays as written.
int db_where_replace_table_name(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view where,
                                std::u16string_view name, std::u16string* out);

}  // namespace vyr::sqlserver
