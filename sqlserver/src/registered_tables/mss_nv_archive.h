// Archiving in place of a registered table that is not multiversioned, turned on (from
// the history-table request without a history table) and off (from the archive delete
// without a history registration).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "schema/mss_dependents.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// 0 when the table (a name ready for the statement) has a row, -4 when it has none.
int S_table_has_rows(DB_INSTANCE* inst, const std::u16string& table);
// SQL Azure rebuilds a table's clustered index only empty: the rows must be held aside
// unless a unique clustered index holds the key column, or the table is empty.
int S_nv_archive_needs_holding_table(DB_INSTANCE* inst, const std::u16string& table,
                                     const std::vector<DEPENDENT_INDEX>& indexes, const std::u16string& key_column,
                                     bool* hold);
// archive_date: seconds since 1970, 0 for now.
int db_nv_archive_enable(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t archive_date);
int db_nv_archive_disable(DB_INSTANCE* inst, int32_t registration_id);

}  // namespace vyr::sqlserver
