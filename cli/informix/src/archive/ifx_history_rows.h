// Rows copied into a history table on Informix: every row the caller's FROM text selects
// becomes an open version from the archive time (local time, as the history keeps it) to
// "9999-12-31 23:59:59", under a history row id of its own (the CLI family's copy with
// Informix's texts: the shape read through QO_AsVyr and written through its
// constructor). On the primary connection, inside the caller's unit of work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// A registered table's name as the archive texts write it: "owner.table".
std::u16string db_history_qualified_name(const DB_REGINFO& registration);

// `from_text` starts with " FROM " and holds one marker for each of `values` (the
// versioned reads write six), bound as BIGINT. Every name is a plain name (-66 before any
// statement); no row selected is 0.
int S_history_table_insert(DB_INSTANCE* inst, int32_t column_count, const VYRWCHAR* const* columns,
                           const std::u16string& from_column, const std::u16string& to_column,
                           const std::u16string& from_text, const DB_REGINFO& business, const DB_REGINFO& history,
                           int64_t archive_time, const std::vector<int64_t>& values);

}  // namespace vyr::informix
