// Chosen rows restored from a lineage on Informix
// (DB_registered_table_restore_rows_from_lineage_by_rowid).
#pragma once

#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The restore's statements in order over the temporary table `temporary` (its view is
// "<temporary>_v"), the chosen rows' ids selected by `ids` and the lineage's states by
// `lineage`: the temporary table made, the view of each row's newest adds and delete
// states in the lineage, the table filled from it, and the adds rows and delete entries
// of each row's newest change deleted.
// Each chosen row's newest change in the lineage, as "rowid-state", from the temporary
// table.
std::u16string db_restore_newest_changes(const DB_REGINFO& registration, const std::u16string& temporary);
std::vector<std::u16string> db_restore_statements(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                                  const std::u16string& temporary, const std::u16string& ids,
                                                  const std::u16string& lineage);

}  // namespace vyr::informix
