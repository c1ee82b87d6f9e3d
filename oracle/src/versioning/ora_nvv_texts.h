// The texts of the edit view of a table archived in place and of its three INSTEAD OF
// triggers: the view shows the current versions without the archive columns; the
// triggers turn its inserts, updates and deletes into versions kept in the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "registry/ora_nv_view_drop.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// The open end of a current version as the triggers and the view compare it.
inline constexpr char16_t kNvvOpenEnd[] = u"to_timestamp('12.31.9999 23:59:59.000','mm.dd.yyyy HH24:MI:SS.FF3')";

// CREATE OR REPLACE VIEW owner.<imv_view_name> over the table's columns (in column
// order; the archive columns left out). Every name is checked as written; 0, or the
// name check's code with no text.
int db_nvv_view_generate_sql(DB_INSTANCE* inst, const DB_REGINFO& registration,
                             const std::vector<std::u16string>& columns, std::u16string* out);
// The trigger text of a kind (kNvvInsert, kNvvDelete, kNvvUpdate); another kind gives no
// text and 0.
int db_nvv_trigger_generate_sql(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                const std::vector<std::u16string>& columns, int kind, std::u16string* out);

}  // namespace vyr::ora
