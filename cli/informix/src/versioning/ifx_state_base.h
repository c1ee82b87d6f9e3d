// A lineage segment merged into the base table on Informix (DB_registered_table_make_state_base).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The merge's statements in order, the segment read from `merged` (this back-end's
// lineage text or an id list; -42 for anything else) and `columns` the base table's
// columns as "a.c1,a.c2": the replaced base rows deleted, the segment's surviving
// versions copied in, the segment's adds rows and delete entries deleted, the delete
// entries left for its versions given state 0; then the base, adds and deletes tables'
// names and the segment's state selection.
int db_state_base_statements(DB_INSTANCE* inst, const DB_REGINFO& registration, int64_t state,
                             const VYRWCHAR* merged, const std::u16string& columns, std::vector<std::u16string>* out);

}  // namespace vyr::informix
